// Running one of the mode 13h scenes on the exact machine without the music: the shell's
// start-up steps that the scenes rely on, a small OBJECTS.DAT, a log of block requests and
// pictures of the mode 13h screen.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/picture/png_writer.h"
#include "platform/pc/machine.h"
#include "runtime/cues.h"
#include "runtime/data_file.h"
#include "runtime/memory.h"
#include "scenes/cloud/point_cloud.h"
#include "scenes/morph/morph_state.h"
#include "scenes/scene_state.h"
#include "tests/support/test_machine.h"
#include "video/screen.h"
#include "video/sine_table.h"

namespace testing_support {

constexpr std::size_t kObjectsFileBytes = 194336;
constexpr std::size_t kPalette1At = 64800, kPicture1At = 65568, kPalette2At = 129568, kPicture2At = 130336;

// What the shell has done before the first scene, but for opening the data file: its memory
// resized, best fit, mode 13h, sineBlock. The scenes' own words start afresh, the morph scene's
// hooks in the slots.
inline void prepareShellForScenes() {
  startResidentMemory();
  setMode13h();
  sineBlock = allocBlock(kSineBlockParagraphs);
  resetScenes();
  installMorphHooks();
}

// Three clouds on the 75 x 48 grid (a sphere, a torus, a spiral), two palettes and two
// pictures whose pixel (x, y) is picture k's formula, so a copy can be checked byte by byte.
inline uint8_t fixturePixel(int picture, int x, int y) {
  return picture == 1 ? uint8_t((x + 2 * y) / 2) : uint8_t(((x / 20 + y / 25) % 2) * 128 + (x + y) % 128);
}

inline std::vector<uint8_t> makeObjectsFile() {
  std::vector<uint8_t> file;
  auto word = [&](int v) {
    file.push_back(uint8_t(v & 0xFF));
    file.push_back(uint8_t((v >> 8) & 0xFF));
  };
  const double pi = std::acos(-1.0);
  for (int shape = 0; shape < 3; ++shape) {
    for (int r = 0; r < kCloudRows; ++r) {
      for (int c = 0; c < kCloudCells; ++c) {
        double u = (r + 0.5) / kCloudRows, v = double(c) / kCloudCells;
        double x, y, z;
        if (shape == 0) {  // sphere
          x = 1800 * std::sin(pi * u) * std::cos(2 * pi * v);
          y = 1800 * std::sin(pi * u) * std::sin(2 * pi * v);
          z = 1800 * std::cos(pi * u);
        } else if (shape == 1) {  // torus
          x = (1300 + 550 * std::cos(2 * pi * v)) * std::cos(2 * pi * u);
          y = (1300 + 550 * std::cos(2 * pi * v)) * std::sin(2 * pi * u);
          z = 550 * std::sin(2 * pi * v);
        } else {  // spiral shell
          double turn = 3 * 2 * pi * u, radius = 300 + 1500 * u;
          x = (radius + 350 * std::cos(2 * pi * v)) * std::cos(turn);
          y = (radius + 350 * std::cos(2 * pi * v)) * std::sin(turn);
          z = 1600 * u - 800 + 350 * std::sin(2 * pi * v);
        }
        word(int(std::lround(x)));
        word(int(std::lround(y)));
        word(int(std::lround(z)));
      }
    }
  }
  for (int picture = 1; picture <= 2; ++picture) {
    for (int i = 0; i < 256; ++i) {
      int level = i * 63 / 255;
      file.push_back(uint8_t(picture == 1 ? level : level / 4));
      file.push_back(uint8_t(picture == 1 ? level / 2 : level * 3 / 4));
      file.push_back(uint8_t(picture == 1 ? level / 4 : level));
    }
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) file.push_back(fixturePixel(picture, x, y));
    }
  }
  return file;
}

// An exact machine made current in a scratch directory holding makeObjectsFile()'s
// OBJECTS.DAT, with prepareShellForScenes() done and the data file open: where a scene test
// starts.
struct SceneMachine {
  SceneMachine() : machine({}), scope(machine) {
    dir.write("OBJECTS.DAT", makeObjectsFile());
    prepareShellForScenes();
    openDataFile();
  }
  ScratchDirectory dir;
  platform::Machine machine;
  platform::MachineScope scope;
};

// Every block request in order: "+2700" for an allocation (the k-th, counted from 0) and
// "-k" for the release of the k-th allocation. Refusals are logged as "+2700 refused".
class BlockLog {
 public:
  explicit BlockLog(platform::Machine& machine) : dos_(machine.dos()) {
    dos_.onBlockRequest = [this](const platform::Dos::BlockRequest& r) {
      if (r.allocate) {
        entries.push_back("+" + std::to_string(r.paragraphs) + (r.result.ok ? "" : " refused"));
        if (r.result.ok) granted_.push_back(r.segment);
        return;
      }
      for (std::size_t k = 0; k < granted_.size(); ++k) {
        if (granted_[k] == r.segment) entries.push_back("-" + std::to_string(k));
      }
    };
  }
  ~BlockLog() { dos_.onBlockRequest = nullptr; }
  BlockLog(const BlockLog&) = delete;
  BlockLog& operator=(const BlockLog&) = delete;

  // Forgets what came before (the shell's own blocks).
  void clear() {
    entries.clear();
    granted_.clear();
  }
  std::vector<std::string> entries;

 private:
  platform::Dos& dos_;
  std::vector<uint16_t> granted_;
};

// The mode 13h window's 64000 visible bytes.
inline std::vector<uint8_t> screenBytes(platform::Machine& machine) {
  std::vector<uint8_t> bytes(64000);
  for (uint32_t i = 0; i < bytes.size(); ++i) bytes[i] = machine.vga().cpuRead(i);
  return bytes;
}

inline int litPixels(const std::vector<uint8_t>& screen) {
  int n = 0;
  for (uint8_t b : screen) n += b != 0;
  return n;
}

// A 320 x 200 picture stretched to 640 x 480 (4:3) by nearest neighbour, for looking at.
inline platform::RgbFrame picture43(const platform::RgbFrame& native) {
  platform::RgbFrame frame{640, 480, std::vector<uint32_t>(640 * 480)};
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      frame.pixels[std::size_t(y * 640 + x)] = native.pixels[std::size_t((y * native.height / 480) * native.width + x * native.width / 640)];
    }
  }
  return frame;
}

}  // namespace testing_support
