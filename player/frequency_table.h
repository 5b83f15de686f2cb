// Amiga periods to the card's frequency-control values.
#pragma once

#include <array>
#include <cstdint>

constexpr uint16_t kLowestTabledPeriod = 108;
constexpr uint16_t kHighestTabledPeriod = 908;

// Entry p: the value of voice register 0x01 for a note of period p. Entries below 108 stay 0
// (a voice that does not advance).
extern std::array<uint16_t, kHighestTabledPeriod + 1> FrequencyTable;

// Fills entries 108 to 908: 3579364 / p, times 100, over 3030 rounded half up.
void buildFrequencyTable();

// One entry from t = (3579364 / p) × 100: t / 3030, plus 1 when the remainder is 1515 or more.
uint16_t frequencyFromScaledRate(uint32_t t);

// The frequency value of a period; 0 below 108. The rules of the replay never produce a period
// above 908; if one ever did, it plays as 908.
uint16_t frequencyFor(uint16_t period);
