#include "platform/host/sound/audio_output.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>

namespace platform {

namespace {
constexpr int kRate = 48000;
constexpr int kChannels = 2;
constexpr std::size_t kFrameBytes = kChannels * sizeof(float);
constexpr int kMinDeviceFrames = 64;
constexpr int kMaxDeviceFrames = 2048;
constexpr int kFadeWaitMs = 60;

// About a third of what the latency leaves beside the converter's hold, as a power of two (the
// size every driver takes as it is); the ring ahead of it holds the rest.
int deviceFramesFor(int latencyMs) {
  int wanted = int((latencyMs / 1000.0 - AudioStream::kConverterHoldSeconds) * kRate / 3);
  int frames = kMinDeviceFrames;
  while (frames * 2 <= wanted && frames < kMaxDeviceFrames) frames *= 2;
  // The nearer of the two powers of two around the wanted size.
  if (frames < kMaxDeviceFrames && wanted - frames > frames * 2 - wanted) frames *= 2;
  return frames;
}

// Starts SDL's audio with `driver` (empty: SDL's choice), else with SDL's choice; `note` says
// why the driver was not taken.
bool startAudio(const std::string& driver, std::string& note, std::string& error) {
  // A hint of normal priority: SDL_AUDIODRIVER in the environment still wins over it.
  if (!driver.empty()) SDL_SetHint(SDL_HINT_AUDIODRIVER, driver.c_str());
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) return true;
  error = SDL_GetError();
  if (driver.empty()) return false;
  note = "audio driver " + driver + " not available (" + error + "), SDL's choice instead";
  SDL_ResetHint(SDL_HINT_AUDIODRIVER);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) return true;
  error = SDL_GetError();
  return false;
}

}  // namespace

AudioOutput::AudioOutput(int latencyMs) : latencyMs_(latencyMs), stream_(std::make_unique<AudioStream>(kRate)) {}

AudioOutput::~AudioOutput() { close(); }

void AudioOutput::choose(std::string driver, std::string device) {
  wantedDriver_ = std::move(driver);
  wantedDevice_ = std::move(device);
}

bool AudioOutput::open(std::string& error) {
  if (!startAudio(wantedDriver_, note_, error)) return false;
  SDL_AudioSpec want{}, have{};
  want.freq = kRate;
  want.format = AUDIO_F32SYS;
  want.channels = kChannels;
  want.samples = uint16_t(deviceFramesFor(latencyMs_));
  want.callback = &AudioOutput::callback;
  want.userdata = this;
  // No changes allowed: SDL converts whatever the device differs in, and the callback always
  // fills the buffer asked for here.
  if (!wantedDevice_.empty()) {
    device_ = SDL_OpenAudioDevice(wantedDevice_.c_str(), 0, &want, &have, 0);
    if (device_ == 0) {
      if (!note_.empty()) note_ += "; ";
      note_ += "no audio device \"" + wantedDevice_ + "\" (" + SDL_GetError() +
               "), the default instead (see --list-audio-devices)";
    }
  }
  if (device_ == 0) device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) {
    error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  grantedRate_ = have.freq;
  grantedFrames_ = have.samples;
  bufferBytes_ = std::size_t(have.samples) * kFrameBytes;
  const char* driver = SDL_GetCurrentAudioDriver();
  driver_ = driver ? driver : "?";
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

// Never more than the buffer the device was opened with, whatever length a driver passes.
void AudioOutput::callback(void* self, unsigned char* bytes, int length) {
  auto* out = static_cast<AudioOutput*>(self);
  std::size_t usable = std::min(std::size_t(std::max(length, 0)), out->bufferBytes_);
  out->stream_->pull(reinterpret_cast<float*>(bytes), usable / kFrameBytes);
}

void AudioOutput::fadeAndCloseDevice() {
  for (int waited = 0; waited < kFadeWaitMs && !stream_->fadedOut(); ++waited) SDL_Delay(1);
  // What the device still holds of the fade's tail plays out in the close: SDL's audio thread
  // waits two buffers for the device to drain before it closes it.
  SDL_CloseAudioDevice(device_);
}

void AudioOutput::beginClose() {
  if (device_ == 0 || closing_.joinable()) return;
  stream_->beginFadeOut();
  closing_ = std::thread([this] { fadeAndCloseDevice(); });
}

void AudioOutput::close() {
  if (device_ == 0) return;
  if (closing_.joinable()) {
    closing_.join();
  } else {
    stream_->beginFadeOut();
    fadeAndCloseDevice();
  }
  device_ = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::string AudioOutput::describe() const {
  char text[256];
  std::snprintf(text, sizeof text, "audio: driver %s, %d Hz stereo, device buffer %d frames (%.1f ms), latency target %d ms",
                driver_.c_str(), grantedRate_, grantedFrames_, grantedFrames_ * 1000.0 / std::max(1, grantedRate_),
                latencyMs_);
  return text;
}

std::string AudioOutput::describeStatistics() const {
  char text[256];
  AudioStream::Stats s = stream_->stats();
  std::snprintf(text, sizeof text,
                "audio: %llu underruns, %llu frames dropped, ring fill %.1f to %.1f ms when the device came "
                "(%.1f ms at the end)",
                static_cast<unsigned long long>(s.underruns), static_cast<unsigned long long>(s.droppedFrames),
                s.minFillSeconds * 1000.0, s.maxFillSeconds * 1000.0, s.fillSeconds * 1000.0);
  return text;
}

AudioDevices listAudioDevices(const std::string& driver) {
  AudioDevices list;
  for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) list.drivers.push_back(SDL_GetAudioDriver(i));
  std::string note;
  if (!startAudio(driver, note, list.error)) return list;
  list.error.clear();
  const char* current = SDL_GetCurrentAudioDriver();
  list.driver = current ? current : "?";
  int count = SDL_GetNumAudioDevices(0);
  list.listed = count >= 0;
  for (int i = 0; i < count; ++i) {
    if (const char* name = SDL_GetAudioDeviceName(i, 0)) list.devices.push_back(name);
  }
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return list;
}

}  // namespace platform
