// The level at which the card's output reaches the host.
#pragma once

namespace platform {

// The card's full scale sits far above what a four-channel module uses: the host raises its
// output by this much (+8 dB), which brings the show's music to about -16 dBFS RMS with its
// peaks below the soft limiter's knee, about as loud as a reference player renders modules.
constexpr float kHostGain = 2.5f;

}  // namespace platform
