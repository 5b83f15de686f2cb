// The loudness of a sound as EBU R128 measures it (libebur128): integrated loudness in LUFS and
// the true peak in dBTP, of 48 kHz stereo float frames.
#pragma once

#include <cstddef>

namespace platform {

class LoudnessMeter {
 public:
  explicit LoudnessMeter(int rate);
  ~LoudnessMeter();
  LoudnessMeter(const LoudnessMeter&) = delete;
  LoudnessMeter& operator=(const LoudnessMeter&) = delete;

  void add(const float* stereo, std::size_t frames);
  // -inf for silence.
  double integratedLufs() const;
  double truePeakDb() const;

 private:
  void* state_;  // libebur128's state (a typedef of an unnamed struct, which cannot be declared here)
};

}  // namespace platform
