/*
 * Works out when the rows and cues of a module fall in time, without making any sound, and checks
 * them against the timing a show expects. A SongWalk comes either from walkSong, which steps a
 * simulated player interrupt by interrupt, or from walkFromTrace, which reads it back from logged
 * lines; checkTimeline and formatTimeline accept both. checkTimeline starts from the problems the
 * walk gathered, then matches its cue events to the rules by position. checkCommands stands apart:
 * it scans the module's cells directly and needs no walk.
 */
#include "tools/music/timeline.h"

#include <cstdint>
#include <cstdio>
#include <set>
#include <sstream>
#include <utility>

namespace music {
namespace {

constexpr int DefaultSpeed = 6;
constexpr int DefaultTicksPerSecond = 50;
// An Fxx parameter from 1 to 31 sets the speed in ticks per row; from 32 up it sets the tempo.
constexpr int TempoThreshold = 32;
constexpr double MaximumSongSeconds = 30 * 60;
constexpr int HighestCue = 20;
// checkTimeline skips this cue, so a song may play it or leave it out.
constexpr int OptionalCue = 12;

// The result is a fraction of 2^32 added at each interrupt, so the sum wraps once per tick. For 50
// ticks it is 214748364, rounded down, which puts the first carry on interrupt 21 and the next on
// 41. The value is widened before the shift because 32 bits could not hold it.
uint32_t incrementFor(int ticksPerSecond) {
  return static_cast<uint32_t>((static_cast<uint64_t>(ticksPerSecond) << 32) / 1000);
}

std::string position(int order, int row) {
  char text[48];
  std::snprintf(text, sizeof text, "order %d row %d", order, row);
  return text;
}

std::string seconds(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f s", s);
  return text;
}

}  // namespace

SongWalk walkSong(const Module& module) {
  SongWalk walk;
  const int songLength = static_cast<int>(module.orders.size());
  uint32_t increment = incrementFor(DefaultTicksPerSecond);
  uint32_t accumulator = 0;
  int ticksPerSecond = DefaultTicksPerSecond;
  // A counter of 1 and a row past the pattern's end make the first tick a row tick that loads
  // order 0, so the start needs no case of its own.
  int speed = DefaultSpeed, tickCounter = 1, row = RowsPerPattern, orderPosition = 0, breakRow = 0;
  int playingOrder = 0, playingPattern = 0;
  int cueValue = 0, pendingCue = -1, rowTick = 0;
  bool pendingCueSeen = false;
  std::set<std::pair<int, int>> visited;  // (order, row) already played, to stop jump loops

  for (int64_t interrupt = 1;; ++interrupt) {
    const double now = static_cast<double>(interrupt) / InterruptRate;
    if (now > MaximumSongSeconds) {
      walk.problems.push_back("song does not end within " + seconds(MaximumSongSeconds));
      walk.endTime = now;
      return walk;
    }
    const uint32_t before = accumulator;
    accumulator += increment;
    if (accumulator >= before) continue;  // no carry: not a tick

    if (--tickCounter > 0) {  // effect tick
      ++rowTick;
      // A cue is written one tick after its row starts, and makes an event only if it differs from
      // the current value; repeating a cue adds nothing. A row has been recorded by then, so
      // rows.back() exists.
      if (rowTick == 1 && pendingCue >= 0 && !pendingCueSeen) {
        pendingCueSeen = true;
        if (pendingCue != cueValue) {
          cueValue = pendingCue;
          walk.cues.push_back({cueValue, now, playingOrder, walk.rows.back().row, speed});
        }
      }
      continue;
    }

    // Row tick.
    tickCounter = speed;
    // Pattern ends, jumps and breaks all arrive here. A Bxx target past the last order therefore
    // ends the song at this tick.
    if (row >= RowsPerPattern) {
      if (orderPosition >= songLength) {
        walk.endTime = now;
        return walk;
      }
      playingOrder = orderPosition;
      playingPattern = module.orders[orderPosition];
      row = breakRow;
      breakRow = 0;
      ++orderPosition;
    }
    if (!visited.insert({playingOrder, row}).second) {
      walk.endTime = now;  // a position jump brought the song back to a row it has played
      return walk;
    }
    // Bxx and Dxx overwrite row inside the loop, so the remaining channels must read their cells
    // through this copy.
    const int thisRow = row;
    pendingCue = -1;
    pendingCueSeen = false;
    rowTick = 0;
    for (int ch = 0; ch < module.channels; ++ch) {
      const Cell& c = module.cell(playingPattern, thisRow, ch);
      switch (c.command) {
        case 0x8: pendingCue = c.param; break;
        // Stopping one short lets the increment at the bottom of the loop reach RowsPerPattern,
        // which triggers the order load. Bxx and Dxx on one row combine: one picks the order, the
        // other the row.
        case 0xB: row = RowsPerPattern - 1; orderPosition = c.param; break;
        case 0xD: {
          const int p = c.param > 0x63 ? 0x63 : c.param;
          row = RowsPerPattern - 1;
          // The parameter is read as decimal digits: 0x32 means row 32, and 0x1F gives 10 + 15 =
          // 25.
          breakRow = (p >> 4) * 10 + (p & 0x0F);
          if (breakRow >= RowsPerPattern) breakRow = RowsPerPattern - 1;
          break;
        }
        case 0xF:
          if (c.param == 0) break;
          if (c.param < TempoThreshold) {
            speed = c.param;
            // The counter was already loaded with the old speed, so it is set again to give this
            // very row its new length.
            tickCounter = c.param;
          } else {
            // Integer division drops the fraction: 125 gives 50 ticks per second, 32 gives 12.
            ticksPerSecond = 2 * c.param / 5;
            increment = incrementFor(ticksPerSecond);
          }
          break;
        default: break;
      }
    }
    // Recorded after the commands, so the speed and tick rate are those the row itself plays with.
    walk.rows.push_back({playingOrder, playingPattern, thisRow, now, speed, ticksPerSecond});
    if (pendingCue >= 0 && speed < 2)
      walk.problems.push_back("cue " + std::to_string(pendingCue) + " at " + position(playingOrder, thisRow) +
                              " sits on a row of speed 1 and is never written");
    ++row;
  }
}

SongWalk walkFromTrace(const std::string& trace) {
  SongWalk walk;
  std::istringstream in(trace);
  std::string line;
  int cueValue = 0;
  while (std::getline(in, line)) {
    double ms = 0;
    int order = 0, pattern = 0, row = 0, tick = 0, speed = 0, tempo = 0, cue = 0;
    // Lines that do not yield all eight fields are skipped, so other output may be mixed into the
    // trace.
    if (std::sscanf(line.c_str(), "T=%lf ord=%d pat=%d row=%d tick=%d spd=%d tempo=%d cue=%d", &ms, &order, &pattern,
                    &row, &tick, &speed, &tempo, &cue) != 8)
      continue;
    const double now = ms / 1000;
    if (tick == 0) walk.rows.push_back({order, pattern, row, now, speed, 0});
    if (cue != cueValue) {
      cueValue = cue;
      walk.cues.push_back({cue, now, order, row, speed});
    }
    walk.endTime = now;
  }
  return walk;
}

// Order matters, since checkTimeline pairs the i-th rule with the i-th awaited cue. A maximum gap
// of 0 means no upper limit.
const std::vector<CueRule>& showCueRules() {
  static const std::vector<CueRule> rules = {
      {1, 2.0, 0},  {2, 1.0, 0},  {3, 8.5, 0},  {4, 1.8, 0},  {5, 1.4, 0},  {6, 0.3, 0},
      {7, 2.6, 0},  {8, 0.8, 0},  {9, 0.8, 0},  {10, 0.6, 0}, {11, 0.2, 0}, {13, 0.6, 0},
      {14, 1.0, 0}, {15, 1.0, 0}, {16, 1.0, 0}, {17, 1.0, 0}, {18, 4.5, 0}, {19, 3.0, 85.0},
      {20, 1.0, 0}};
  return rules;
}

std::vector<std::string> checkTimeline(const SongWalk& walk) {
  std::vector<std::string> problems = walk.problems;
  // The cue changes without the optional one: they must be exactly the awaited cues in order.
  std::vector<CueEvent> awaited;
  for (const CueEvent& e : walk.cues) {
    if (e.value == OptionalCue) continue;
    awaited.push_back(e);
  }
  const auto& rules = showCueRules();
  double previous = 0;
  for (size_t i = 0; i < rules.size(); ++i) {
    const CueRule& rule = rules[i];
    if (i >= awaited.size()) {
      problems.push_back("cue " + std::to_string(rule.cue) + " never comes");
      break;
    }
    const CueEvent& e = awaited[i];
    if (e.value != rule.cue) {
      problems.push_back("expected cue " + std::to_string(rule.cue) + " but cue " + std::to_string(e.value) +
                         " comes at " + position(e.order, e.row));
      // After one mismatch the later pairs would be shifted too, so checking stops instead of
      // reporting each of them.
      break;
    }
    // The gap runs from the previous awaited cue, or from time 0 for the first. With cue 11 at
    // 40.0, 12 at 40.5 and 13 at 40.7, cue 13 has a gap of 0.7 and meets its minimum of 0.6.
    const double gap = e.time - previous;
    if (gap + 1e-9 < rule.minimumGap)
      problems.push_back("cue " + std::to_string(rule.cue) + " comes " + seconds(gap) +
                         " after the previous one, less than " + seconds(rule.minimumGap));
    if (rule.maximumGap > 0 && gap > rule.maximumGap)
      problems.push_back("cue " + std::to_string(rule.cue) + " comes " + seconds(gap) +
                         " after the previous one, more than " + seconds(rule.maximumGap));
    previous = e.time;
  }
  if (awaited.size() > rules.size())
    problems.push_back("cue value changes again after cue 20, to " + std::to_string(awaited[rules.size()].value));
  if (!awaited.empty() && awaited.back().value == HighestCue && walk.endTime - awaited.back().time < FinalRingSeconds)
    problems.push_back("the song loops " + seconds(walk.endTime - awaited.back().time) +
                       " after cue 20, before the tunnel has closed");
  return problems;
}

std::vector<std::string> checkCommands(const Module& module) {
  std::vector<std::string> problems;
  // The set checks a repeated pattern once and leaves out patterns the song never orders.
  std::set<int> used(module.orders.begin(), module.orders.end());
  for (int p : used) {
    for (int row = 0; row < RowsPerPattern; ++row) {
      for (int ch = 0; ch < module.channels; ++ch) {
        const Cell& c = module.cell(p, row, ch);
        char where[64];
        std::snprintf(where, sizeof where, "pattern %d row %d channel %d: ", p, row, ch + 1);
        const int sub = c.param >> 4;
        if (c.command == 0x7)
          problems.push_back(std::string(where) + "tremolo (7xy) is not played");
        else if (c.command == 0xE && (sub == 0x0 || (sub >= 0x3 && sub <= 0x7) || sub >= 0xE))
          problems.push_back(std::string(where) + "E" + "0123456789ABCDEF"[sub] + "x is not played");
        else if (c.command == 0x8 && (c.param < 1 || c.param > HighestCue))
          problems.push_back(std::string(where) + "8xx carries " + std::to_string(c.param) + ", not a cue");
        else if (c.command == 0xF && c.param == 0)
          problems.push_back(std::string(where) + "F00 stops other players");
        // Sample numbers count from 1, and 0 names none, hence the test before subtracting.
        if (c.sample > module.samples.size() || (c.sample > 0 && module.samples[c.sample - 1].data.empty()))
          problems.push_back(std::string(where) + "names a missing sample");
        if (c.period != 0 && noteOfPeriod(c.period) < 0)
          problems.push_back(std::string(where) + "period " + std::to_string(c.period) + " is not a note");
      }
    }
  }
  return problems;
}

std::string formatTimeline(const SongWalk& walk) {
  std::string text = "cue   time (s)   gap (s)   position\n";
  double previous = 0;
  for (const CueEvent& e : walk.cues) {
    char line[96];
    const double gap = e.time - previous;
    std::snprintf(line, sizeof line, "%3d %10.3f %9.3f   %s, speed %d\n", e.value, e.time, gap,
                  position(e.order, e.row).c_str(), e.speed);
    text += line;
    // The optional cue does not move the reference, so the printed gaps agree with those
    // checkTimeline measures.
    if (e.value != OptionalCue) previous = e.time;
  }
  char tail[64];
  std::snprintf(tail, sizeof tail, "end %10.3f\n", walk.endTime);
  return text + tail;
}

}  // namespace music
