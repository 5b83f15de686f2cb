// The level at which the card's output reaches the host.
#pragma once

namespace platform {

// The card's full scale sits far above what a four-channel module uses: the host raises its
// output by this much (+5 dB), which renders the show's music and other modules at the level a
// reference player gives them at its defaults (within a fraction of a dB on the show's music),
// the show's at about -20 dBFS RMS with its peaks near -5 dBFS, well below the limiter's ceiling.
constexpr float kHostGain = 1.778f;

}  // namespace platform
