#include "player/frequency_table.h"

std::array<uint16_t, kHighestTabledPeriod + 1> FrequencyTable{};

namespace {

// The Amiga's colour clock over the rate the card's value is scaled to (30.30 output samples
// per millisecond at 20 voices, in hundredths).
constexpr uint32_t kAmigaClock = 3579364;
constexpr uint32_t kScale = 100;
constexpr uint32_t kDivisor = 3030;

}  // namespace

void buildFrequencyTable() {
  for (uint32_t p = kLowestTabledPeriod; p <= kHighestTabledPeriod; ++p) {
    FrequencyTable[p] = frequencyFromScaledRate((kAmigaClock / p) * kScale);
  }
}

uint16_t frequencyFromScaledRate(uint32_t t) {
  uint32_t value = t / kDivisor;
  if (t % kDivisor >= kDivisor / 2) ++value;  // halves go up
  return uint16_t(value);
}

uint16_t frequencyFor(uint16_t period) {
  if (period < kLowestTabledPeriod) return 0;
  if (period > kHighestTabledPeriod) period = kHighestTabledPeriod;
  return FrequencyTable[period];
}
