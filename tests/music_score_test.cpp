// The score language, and the module the build composes from the repository's score.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "app/modrender/render.h"
#include "app/sound_hardware.h"
#include "platform/host/sound/audio_levels.h"
#include "platform/host/sound/limiter.h"
#include "tests/support/test_machine.h"
#include "tools/music/mod_file.h"
#include "tools/music/score.h"
#include "tools/music/timeline.h"

namespace {

using music::Cell;

const char* Header = R"(module "t" channels=4
channels drum bass lead fx
instrument beep chip note=C-3 root=C5 vol=40
instrument boop chip note=C-3 root=C5 vol=20 duty=0.5
)";

music::Score compile(const std::string& body) { return music::compileScore({{"test.txt", Header + body}}); }

const Cell& at(const music::Score& s, int order, int row, int channel) {
  return s.module.cell(s.module.orders.at(order), row, channel);
}

TEST(Score, TurnsPhrasesIntoCells) {
  const music::Score s = compile(R"(
phrase tune inst=beep
  C5 . ^ E5/401 : | x o D5~boop .
phrase long inst=beep step=4   # each token four rows
  A4 B4
pattern p
  lead: tune tune+2@32 ~3 long%boop
  fx:   echo lead 2 32
song
  p cue=7@5
)");
  const int c3 = music::periodOfNote(24);
  EXPECT_EQ(at(s, 0, 0, 2), (Cell{1, static_cast<uint16_t>(c3), 0, 0}));
  EXPECT_EQ(at(s, 0, 2, 2), (Cell{0, 0, 0xC, 0}));                        // ^ silences
  EXPECT_EQ(at(s, 0, 3, 2), (Cell{1, music::periodOfNote(28), 0x4, 0x01}));  // E5 with vibrato
  EXPECT_EQ(at(s, 0, 4, 2), (Cell{0, 0, 0x4, 0x01}));                      // ':' holds it
  EXPECT_EQ(at(s, 0, 5, 2).period, c3);                                    // x: the native note
  EXPECT_EQ(at(s, 0, 6, 2).command, 0xC);                                  // o: softly
  EXPECT_EQ(at(s, 0, 6, 2).param, 12);
  EXPECT_EQ(at(s, 0, 7, 2).sample, 2);                                     // ~boop
  // Second pass: two semitones up, at half volume (C20 of volume 40 is 20).
  EXPECT_EQ(at(s, 0, 9, 2), (Cell{1, music::periodOfNote(26), 0xC, 20}));
  // Three empty rows, then A4 and B4 on boop, four rows apart.
  EXPECT_EQ(at(s, 0, 21, 2), (Cell{2, music::periodOfNote(21), 0, 0}));
  EXPECT_EQ(at(s, 0, 25, 2).period, music::periodOfNote(23));
  // The echo: two rows later at half the instrument's volume; the cue went to the last free slot.
  EXPECT_EQ(at(s, 0, 2, 3), (Cell{1, static_cast<uint16_t>(c3), 0xC, 20}));
  EXPECT_EQ(at(s, 0, 5, 2), (Cell{1, static_cast<uint16_t>(c3), 0x8, 7}));  // the echo took channel 4
}

TEST(Score, BuildsTheSongFromPatterns) {
  const music::Score s = compile(R"(
phrase hit inst=beep
  C5
pattern a rows=32
  drum: hit
pattern b
  drum: hit+1
song
  a
  b cue=1@0
  a
  b cue=2@0
)");
  const music::Module& m = s.module;
  // a appears twice but is stored once; b with different cues is stored twice.
  ASSERT_EQ(m.orders, (std::vector<uint8_t>{0, 1, 0, 2}));
  EXPECT_EQ(m.cell(0, 31, 0), (Cell{0, 0, 0xD, 0}));  // rows=32: a break on its last row
  EXPECT_EQ(m.cell(2, 0, 3), (Cell{0, 0, 0x8, 2}));
}

TEST(Score, ReportsFaultsWithTheirLine) {
  const char* cases[] = {
      "phrase p inst=beep\n  C5 H5\n",                               // not a token
      "phrase p inst=nothing\n",                                    // unknown instrument
      "phrase p inst=beep\n  C1\npattern q\n  lead: p\nsong\n  q\n",  // below the tracker's range
      "phrase p inst=beep\n  C5*65\npattern q\n  lead: p\nsong\n  q\n",  // repeat too large
      "phrase p inst=beep\n  C5*40\npattern q\n  lead: p p\nsong\n  q\n",  // 80 rows in a pattern
      "pattern q\n  lead: missing\nsong\n  q\n",                    // unknown phrase
      "pattern q\n  bass: ~4\nsong\n  q cue=1@64\n",                // cue outside the pattern
      "song\n  nowhere\n",                                          // unknown pattern
      "  C5\n",                                                     // indented line outside a block
  };
  for (const char* body : cases) {
    try {
      compile(body);
      ADD_FAILURE() << "accepted: " << body;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()).rfind("test.txt:", 0), 0u) << e.what();
    }
  }
}

// ---- The module the build wrote -------------------------------------------------------

class ShowModule : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    bytes_ = new std::vector<uint8_t>(music::readFileBytes(TIDEPOOL_BUILD_DIR "/TIDEPOOL.MOD"));
    module_ = new music::Module(music::readMod(*bytes_));
    walk_ = new music::SongWalk(music::walkSong(*module_));
  }
  static void TearDownTestSuite() {
    delete walk_;
    delete module_;
    delete bytes_;
  }
  static std::vector<uint8_t>* bytes_;
  static music::Module* module_;
  static music::SongWalk* walk_;
};
std::vector<uint8_t>* ShowModule::bytes_ = nullptr;
music::Module* ShowModule::module_ = nullptr;
music::SongWalk* ShowModule::walk_ = nullptr;

TEST_F(ShowModule, KeepsTheShowsPacing) {
  for (const auto& p : music::checkTimeline(*walk_)) ADD_FAILURE() << p;
  for (const auto& p : music::checkCommands(*module_)) ADD_FAILURE() << p;
  for (const music::CueEvent& e : walk_->cues) EXPECT_GE(e.speed, 2) << "cue " << e.value;
  EXPECT_GE(walk_->endTime, 210.0);
  EXPECT_LE(walk_->endTime, 240.0);
}

TEST_F(ShowModule, IsWhatTheScoreComposesEveryTime) {
  std::vector<music::ScoreSource> sources;
  for (const char* name : {"instruments", "phrases", "patterns", "song"}) {
    const std::string path = std::string(TIDEPOOL_SOURCE_DIR "/tools/music/score/") + name + ".txt";
    const auto text = music::readFileBytes(path);
    sources.push_back({path, std::string(text.begin(), text.end())});
  }
  EXPECT_TRUE(music::writeMod(music::compileScore(sources).module) == *bytes_);
}

TEST_F(ShowModule, NoSustainedSoundIsForgotten) {
  // A looping sample holds until its channel gets a new note or a volume change; left alone for
  // three bars it is a drone the score forgot to end.
  constexpr int LongestHold = 48;
  for (int ch = 0; ch < module_->channels; ++ch) {
    int heldSince = -1;
    for (size_t i = 0; i < walk_->rows.size(); ++i) {
      const music::RowVisit& r = walk_->rows[i];
      const Cell& c = module_->cell(r.pattern, r.row, ch);
      if (c.period != 0) heldSince = module_->samples.at(c.sample - 1).loopLength ? static_cast<int>(i) : -1;
      else if (c.command == 0xC || c.command == 0xA || c.command == 0xE) heldSince = -1;
      if (heldSince >= 0 && static_cast<int>(i) - heldSince > LongestHold) {
        ADD_FAILURE() << "channel " << ch + 1 << " holds a note from order " << walk_->rows[heldSince].order << " row "
                      << walk_->rows[heldSince].row;
        heldSince = -1;
      }
    }
  }
}

TEST_F(ShowModule, SamplesStartAndEndCleanly) {
  size_t total = 0;
  for (const music::Sample& s : module_->samples) {
    if (s.data.empty()) continue;
    SCOPED_TRACE(s.name);
    total += s.data.size();
    EXPECT_EQ(s.finetune, 0);
    EXPECT_LE(s.volume, 64);
    EXPECT_EQ(s.data.front(), 0);
    if (s.loopLength == 0) {
      EXPECT_EQ(s.data.back(), 0);
    } else {
      // The loop must join without a step: the last byte flows into the loop's first.
      const int jump = s.data[s.loopStart + s.loopLength - 1] - s.data[s.loopStart];
      int largestStep = 1;
      for (size_t i = s.loopStart + 1; i < s.loopStart + s.loopLength; ++i)
        largestStep = std::max(largestStep, std::abs(s.data[i] - s.data[i - 1]));
      EXPECT_LE(std::abs(jump), largestStep);
    }
  }
  EXPECT_LE(total, 256u * 1024);  // fits the smallest card
}

// The card's own output (before any resampling or limit) for a whole render of a module.
class CardCapture : public testing_support::FrameCollector {};

TEST_F(ShowModule, PlaysWithoutClippingAtASteadyLevel) {
  // Played by the show's player on the emulated card, as the show plays it.
  testing_support::ScratchDirectory keepsTheWorkingDirectory;  // the render moves to the module's
  CardCapture card;
  modrender::RenderOptions options;
  options.modulePath = TIDEPOOL_BUILD_DIR "/TIDEPOOL.MOD";
  options.seconds = walk_->endTime;
  options.sinks = {&card};
  options.progress = false;
  ASSERT_TRUE(modrender::renderModule(options).loaded);
  ASSERT_GT(card.rate, 0);
  ASSERT_GE(double(card.samples.size()) / 2, (walk_->endTime - 1) * card.rate);
  // At the host's level the music is about as loud as a reference player renders modules,
  // and its peaks stay below the limiter's ceiling, so that it never acts.
  float peak = 0;
  double sumSquares = 0;
  for (float s : card.samples) {
    peak = std::max(peak, std::fabs(s));
    sumSquares += double(s) * s;
  }
  EXPECT_LT(peak, platform::kLimiterCeiling) << "headroom below the limiter";
  double rmsDb = 10 * std::log10(sumSquares / double(card.samples.size()));
  EXPECT_NEAR(rmsDb, -19.7, 1.5) << "the show's music at about -19.7 dBFS RMS";
  // Level of each stretch from one scene cue to the next, from the build-up to the tunnel.
  auto rms = [&](double from, double to) {
    double sum = 0;
    const size_t a = static_cast<size_t>(from * card.rate) * 2, b = std::min(static_cast<size_t>(to * card.rate) * 2, card.samples.size());
    for (size_t i = a; i < b; ++i) sum += static_cast<double>(card.samples[i]) * card.samples[i];
    return 10 * std::log10(sum / static_cast<double>(b - a) + 1e-12);
  };
  std::vector<double> bounds;
  for (const music::CueEvent& e : walk_->cues)
    if (e.value == 2 || e.value == 3 || e.value == 9 || (e.value >= 13 && e.value <= 20)) bounds.push_back(e.time);
  std::vector<double> levels;
  for (size_t i = 0; i + 1 < bounds.size(); ++i) levels.push_back(rms(bounds[i], bounds[i + 1]));
  const double loudest = *std::max_element(levels.begin(), levels.end());
  for (size_t i = 0; i < levels.size(); ++i) EXPECT_GT(levels[i], loudest - 6.0) << "section " << i;
}

}  // namespace
