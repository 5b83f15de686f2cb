// Bringing the card into a known state, and the period-to-frequency table.
#pragma once

#include <cstdint>

// Voices 0 to 19 run; at 20 voices the chip makes 30870 output samples per second.
constexpr uint8_t kActiveVoices = 20;
// The only ramp rate the player uses: 63 steps every output sample.
constexpr uint8_t kRampRate = 0x3F;
// The current-volume value of a silent voice (entry 0 of VolumeTable).
constexpr uint16_t kSilentLevel = 0x4E20;

// Builds FrequencyTable, resets the chip, sets 20 active voices, clears anything pending and
// leaves every voice stopped and silent. The card's presence is never tested.
void initGf1();
