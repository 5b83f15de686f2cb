/*
 * Counts and hashes the incoming frames, then gathers the audible ones into blocks for the play
 * callback. A block has a single rate, so when the rate changes the shorter block goes out first,
 * under the old rate.
 */
#include "platform/host/web/web_sound.h"

namespace platform {

WebSound::WebSound(Play play, std::function<bool()> audible, std::size_t blockFrames)
    : play_(std::move(play)), audible_(std::move(audible)), blockFrames_(blockFrames) {
  block_.reserve(2 * blockFrames_);
}

void WebSound::writeFrames(const float* stereo, std::size_t frames, double frameRate) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(stereo);
  for (std::size_t i = 0; i < frames * 2 * sizeof(float); ++i) hash_ = (hash_ ^ bytes[i]) * 1099511628211ULL;
  frames_ += frames;
  if (!audible_()) {
    flush();  // what was gathered while audible still plays
    return;
  }
  if (frameRate != blockRate_) flush();
  blockRate_ = frameRate;
  // With 512-frame blocks and 500 frames gathered, 100 more are split: 12 complete the block,
  // which is played, and 88 start the next.
  while (frames > 0) {
    std::size_t room = blockFrames_ - block_.size() / 2;
    std::size_t take = frames < room ? frames : room;
    block_.insert(block_.end(), stereo, stereo + 2 * take);
    stereo += 2 * take;
    frames -= take;
    if (block_.size() / 2 == blockFrames_) flush();
  }
}

void WebSound::flush() {
  if (!block_.empty()) play_(block_.data(), block_.size() / 2, blockRate_);
  block_.clear();
}

}  // namespace platform
