// A stand-in for the sound card in player tests: logs every port access at cardPort and
// answers current-address reads from positions the test sets per voice. `operations()` gives
// the log as the card operations the player meant ("voice 3", "w8 0D=40", "settle", ...).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc/port_bus.h"

namespace testing_support {

class RecordingCard : public platform::PortDevice {
 public:
  struct Access {
    bool write;
    int width;        // 8 or 16
    uint16_t offset;  // from cardPort
    uint16_t value;
  };

  explicit RecordingCard(uint16_t base) : base_(base) {}

  uint8_t in8(uint16_t port) override;
  void out8(uint16_t port, uint8_t value) override;
  uint16_t in16(uint16_t port) override;
  void out16(uint16_t port, uint16_t value) override;

  // The play position a current-address read (registers 0x8A, 0x8B) gives for a voice.
  std::array<uint32_t, 32> position{};
  std::vector<Access> log;
  bool recording = true;  // off: accesses are answered but not logged

  void clear() { log.clear(); }
  std::vector<std::string> operations() const;
  // Every card-memory byte poked, by address (later pokes win).
  std::vector<std::pair<uint32_t, uint8_t>> pokes() const;

 private:
  uint16_t base_;
  uint8_t voice_ = 0;
  uint8_t reg_ = 0;
};

}  // namespace testing_support
