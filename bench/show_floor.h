// The floor of the whole show: the work its hot loops do, counted from a run of the show, done
// as plain C on plain arrays, with no emulated adapter or card in between. The show's time as a
// multiple of this says what the emulation costs.
//
// Counted (bench/whole_show.cpp counts them from a run): the glow dots' stamps (each an 8-column
// blob of 68 bytes incremented in one plane of a 320x400 planar picture, with the two plane
// selections of each column as plain stores), the point cloud's frames (3600 dots erased two
// bytes each, then plotted where brighter than the byte under them, in a 320x200 picture) and
// the card's voice-frames (an interpolated 8-bit sample at a volume and a pan added to a stereo
// mix).
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace show_floor {

struct WorkCounts {
  uint64_t stamps = 0;        // glow-dot blobs
  uint64_t cloudFrames = 0;   // erase and plot of the whole cloud
  uint64_t voiceFrames = 0;   // frames of a voice whose position or volume moves
};

// What the work writes into, so that none of it can be left out by the compiler.
struct Sink {
  std::array<std::array<uint8_t, 65536>, 4> planes{};
  std::array<uint8_t, 65536> chained{};
  std::vector<float> mix;
  volatile uint8_t mapMask = 0, readMap = 0;
  uint64_t checksum() const {
    uint64_t sum = 0;
    for (const auto& plane : planes)
      for (uint8_t b : plane) sum += b;
    for (uint8_t b : chained) sum += b;
    for (float f : mix) sum += uint64_t(f != 0);
    return sum;
  }
};

// A fixed sequence of pseudo-random numbers, the same on every run.
inline uint32_t nextRandom(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

// The points' places, made before the clock starts: the floor is the drawing, not the choice
// of where. Sixteen frames of each, used in turn.
constexpr int kFramesOfPlaces = 16;
constexpr int kDotsPerStamp = 256;
constexpr int kCloudPoints = 3600;
struct Places {
  std::vector<uint16_t> dotAddresses, cloudOffsets;
  std::vector<uint8_t> dotPlanes, cloudColours;
  Places() {
    uint32_t random = 1;
    for (int i = 0; i < kFramesOfPlaces * kDotsPerStamp; ++i) {
      const uint32_t x = 4 + nextRandom(random) % 308, y = nextRandom(random) % 387;
      dotAddresses.push_back(uint16_t(y * 80 + x / 4));
      dotPlanes.push_back(uint8_t(x % 4));
    }
    for (int i = 0; i < kFramesOfPlaces * kCloudPoints; ++i) {
      cloudOffsets.push_back(uint16_t(nextRandom(random) % 64000));
      cloudColours.push_back(uint8_t(128 + nextRandom(random) % 128));
    }
  }
};

inline void stamp(Sink& sink, const Places& places, uint64_t stamps) {
  struct Column {
    uint8_t firstRow, lastRow;
  };
  constexpr Column kBlob[8] = {{4, 7}, {2, 9}, {1, 10}, {0, 11}, {0, 11}, {1, 10}, {2, 9}, {4, 7}};
  const std::size_t kPlaces = places.dotAddresses.size();
  for (uint64_t done = 0; done < stamps; ++done) {
    uint16_t address = places.dotAddresses[done % kPlaces];
    uint8_t plane = places.dotPlanes[done % kPlaces];
    for (const Column& column : kBlob) {
      sink.readMap = plane;
      sink.mapMask = uint8_t(1u << plane);
      uint8_t* bytes = sink.planes[plane].data();
      for (int r = column.firstRow; r <= column.lastRow; ++r) {
        const uint16_t at = uint16_t(address + 80 * r);
        bytes[at] = uint8_t(bytes[at] + 1);
      }
      if (++plane == 4) {
        plane = 0;
        ++address;
      }
    }
  }
}

inline void drawCloud(Sink& sink, const Places& places, uint64_t frames) {
  uint8_t* screen = sink.chained.data();
  for (uint64_t frame = 0; frame < frames; ++frame) {
    const std::size_t current = std::size_t(frame % kFramesOfPlaces) * kCloudPoints;
    const std::size_t previous = std::size_t((frame + kFramesOfPlaces - 1) % kFramesOfPlaces) * kCloudPoints;
    const uint16_t* erase = &places.cloudOffsets[previous];
    for (int n = 0; n < kCloudPoints; ++n) {
      screen[erase[n]] = 0;
      screen[erase[n] + 1] = 0;
    }
    const uint16_t* plot = &places.cloudOffsets[current];
    const uint8_t* colours = &places.cloudColours[current];
    for (int n = 0; n < kCloudPoints; ++n) {
      if (colours[n] > screen[plot[n]]) screen[plot[n]] = colours[n];
    }
  }
}

// Eight voices at a time, as the show's module plays: each frame of each voice an interpolated
// sample of a looping 8-bit wave, at its own step, gain and pan.
inline void mixVoices(Sink& sink, uint64_t voiceFrames) {
  constexpr int kVoices = 8;
  constexpr std::size_t kBlock = 1024;
  constexpr uint32_t kWaveBytes = 1u << 16;
  static const std::vector<int8_t> wave = [] {
    std::vector<int8_t> w(kWaveBytes + 1);
    uint32_t random = 3;
    for (int8_t& b : w) b = int8_t(nextRandom(random));
    return w;
  }();
  struct Voice {
    uint32_t position;  // 16.9 fixed point
    uint32_t step;
    float left, right;
  };
  Voice voices[kVoices];
  for (int v = 0; v < kVoices; ++v) voices[v] = {0, uint32_t(300 + 97 * v), 0.3f + 0.05f * float(v), 0.7f - 0.05f * float(v)};
  sink.mix.assign(2 * kBlock, 0.0f);
  for (uint64_t done = 0; done < voiceFrames;) {
    const std::size_t frames = std::size_t(std::min<uint64_t>(kBlock, (voiceFrames - done + kVoices - 1) / kVoices));
    for (Voice& voice : voices) {
      float* out = sink.mix.data();
      for (std::size_t i = 0; i < frames; ++i) {
        const uint32_t at = (voice.position >> 9) & (kWaveBytes - 1);
        const int32_t a = wave[at], b = wave[at + 1];
        const float sample = float(a * 512 + (b - a) * int32_t(voice.position & 511)) * (1.0f / 512);
        out[2 * i] += sample * voice.left;
        out[2 * i + 1] += sample * voice.right;
        voice.position += voice.step;
      }
    }
    done += uint64_t(frames) * kVoices;
  }
}

// Each part's time in seconds, in the order above.
struct FloorTimes {
  double stamps = 0, cloud = 0, mix = 0;
  double total() const { return stamps + cloud + mix; }
};

inline FloorTimes runFloor(Sink& sink, const Places& places, const WorkCounts& counts) {
  using Clock = std::chrono::steady_clock;
  auto seconds = [](Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); };
  const auto start = Clock::now();
  stamp(sink, places, counts.stamps);
  const auto stamped = Clock::now();
  drawCloud(sink, places, counts.cloudFrames);
  const auto drawn = Clock::now();
  mixVoices(sink, counts.voiceFrames);
  const auto mixed = Clock::now();
  return {seconds(start, stamped), seconds(stamped, drawn), seconds(drawn, mixed)};
}

}  // namespace show_floor
