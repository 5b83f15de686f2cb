#include "platform/host/sound/audio_output.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>

namespace platform {

namespace {
constexpr int kRate = 48000;
constexpr int kChannels = 2;
constexpr int kFramesPerMs = kRate / 1000;
constexpr int kMinDeviceMs = 2;
constexpr int kMaxDeviceMs = 40;
constexpr double kMinRingSeconds = 0.008;
constexpr int kFadeWaitMs = 60;

// A third of the latency, in whole milliseconds (drivers that pace themselves by a sleep in
// milliseconds, as SDL's disk writer does, then keep time exactly); the ring holds the rest.
int deviceFramesFor(int latencyMs) { return std::clamp(latencyMs / 3, kMinDeviceMs, kMaxDeviceMs) * kFramesPerMs; }
}  // namespace

AudioOutput::AudioOutput(int latencyMs) : latencyMs_(latencyMs) {
  double ringSeconds = std::max(kMinRingSeconds, latencyMs / 1000.0 - double(deviceFramesFor(latencyMs)) / kRate);
  stream_ = std::make_unique<AudioStream>(kRate, ringSeconds);
}

AudioOutput::~AudioOutput() { close(); }

bool AudioOutput::open(std::string& error) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = SDL_GetError();
    return false;
  }
  SDL_AudioSpec want{}, have{};
  want.freq = kRate;
  want.format = AUDIO_F32SYS;
  want.channels = kChannels;
  want.samples = uint16_t(deviceFramesFor(latencyMs_));
  want.callback = &AudioOutput::callback;
  want.userdata = this;
  // The stream delivers exactly 48 kHz float stereo; SDL converts if the device differs.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  if (device_ == 0) {
    error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  grantedRate_ = have.freq;
  grantedFrames_ = have.samples;
  const char* driver = SDL_GetCurrentAudioDriver();
  driver_ = driver ? driver : "?";
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void AudioOutput::callback(void* self, unsigned char* bytes, int length) {
  auto* out = static_cast<AudioOutput*>(self);
  out->stream_->pull(reinterpret_cast<float*>(bytes), std::size_t(length) / (kChannels * sizeof(float)));
}

void AudioOutput::close() {
  if (device_ == 0) return;
  stream_->beginFadeOut();
  for (int waited = 0; waited < kFadeWaitMs && !stream_->fadedOut(); ++waited) SDL_Delay(1);
  // The device may still hold one buffer of the fade's tail; let it play.
  SDL_Delay(Uint32(std::min(50, grantedFrames_ * 1000 / std::max(1, grantedRate_) + 1)));
  SDL_CloseAudioDevice(device_);
  device_ = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::string AudioOutput::describe() const {
  char text[256];
  AudioStream::Stats s = stream_->stats();
  std::snprintf(text, sizeof text,
                "audio: driver %s, %d Hz stereo, device buffer %d frames (%.1f ms), ring target %.1f ms, "
                "latency target %d ms",
                driver_.c_str(), grantedRate_, grantedFrames_, grantedFrames_ * 1000.0 / std::max(1, grantedRate_),
                std::max(s.targetSeconds, stream_->baseTargetSeconds()) * 1000.0, latencyMs_);
  return text;
}

}  // namespace platform

namespace platform {

std::string AudioOutput::describeStatistics() const {
  char text[256];
  AudioStream::Stats s = stream_->stats();
  std::snprintf(text, sizeof text, "audio: %llu underruns, %llu card frames dropped, ring fill %.1f ms (target %.1f ms), rate correction %+.3f %%",
                static_cast<unsigned long long>(s.underruns), static_cast<unsigned long long>(s.droppedFrames),
                s.fillSeconds * 1000.0, s.targetSeconds * 1000.0, (s.correction - 1.0) * 100.0);
  return text;
}

}  // namespace platform
