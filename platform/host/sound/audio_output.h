// The window's sound output: an SDL audio device at 48 kHz stereo that takes the card's frames
// from an AudioStream. The machine's thread writes into stream().
#pragma once

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/sound/audio_stream.h"

namespace platform {

class AudioOutput {
 public:
  explicit AudioOutput(int latencyMs);
  ~AudioOutput();
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  // Before open(): SDL's audio driver and the device by name; empty for SDL's choice and the
  // driver's default device. SDL_AUDIODRIVER in the environment outranks the driver named here.
  void choose(std::string driver, std::string device);
  // Opens and starts the device. False (with the reason) when there is none: the show then
  // runs without sound. A driver or device chosen that cannot be opened gives way to the
  // default, and note() says so.
  bool open(std::string& error);
  const std::string& note() const { return note_; }
  // For a power-off: starts the fade to silence (a few milliseconds; from here on an empty
  // ring is the end, not an underrun), and in a thread of its own waits for the fade to be
  // heard and closes the device, which takes tens of milliseconds of waiting while the rest of
  // the power-off goes on. The stream still takes frames, and drops what finds the ring full.
  void beginClose();
  // Fades out, waits for the fade to be heard, closes the device (or waits for beginClose()
  // to have done so). Safe to call twice.
  void close();
  AudioStream& stream() { return *stream_; }
  // The device's buffer as granted, in frames at the output rate.
  int deviceFrames() const { return grantedFrames_; }
  int latencyMs() const { return latencyMs_; }
  // What was asked for and what the device granted, for --verbose.
  std::string describe() const;
  // Underruns and the ring's fill, for --verbose.
  std::string describeStatistics() const;

 private:
  static void callback(void* self, unsigned char* bytes, int length);
  void fadeAndCloseDevice();

  int latencyMs_;
  unsigned device_ = 0;
  int grantedRate_ = 0;
  int grantedFrames_ = 0;
  std::size_t bufferBytes_ = 0;  // of the buffer the device was opened with
  std::string driver_;
  std::string wantedDriver_, wantedDevice_;
  std::string note_;
  std::unique_ptr<AudioStream> stream_;
  std::thread closing_;
};

// What --list-audio-devices shows: the drivers SDL has, the one it takes (`driver` if it can,
// as AudioOutput does) and the output devices it names. `listed` is false where the driver
// cannot name them (it then plays on its default device).
struct AudioDevices {
  std::vector<std::string> drivers;
  std::string driver;
  std::vector<std::string> devices;
  bool listed = false;
  std::string error;  // no driver could be started
};
AudioDevices listAudioDevices(const std::string& driver);

}  // namespace platform
