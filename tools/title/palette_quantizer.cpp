/*
 * Maps a picture of 6-bit colours to palette indices by counting its distinct non-black colours,
 * splitting them into at most 255 boxes and averaging each box into an entry. Black is put in
 * front as entry 0, then clustering rounds regroup the colours by nearest entry and move the other
 * entries to the mean of their group. Pixels are matched only after the entries are sorted and
 * duplicates dropped, because both steps change the indices.
 */
#include "tools/title/palette_quantizer.h"

#include <algorithm>
#include <map>

namespace title {
namespace {

constexpr int kEntries = 255;     // entry 0 stays black
constexpr int kRefineRounds = 10;
constexpr std::array<int, 3> kWeight{3, 4, 2};  // the eye sees green best, blue least

struct Weighted {
  Colour6 colour;
  int64_t count;
};

int component(const Colour6& c, int k) { return k == 0 ? c.r : (k == 1 ? c.g : c.b); }
// Packs the components into 18 bits, so with values 0..63 different colours never share a key.
int key(const Colour6& c) { return (c.r << 12) | (c.g << 6) | c.b; }

int64_t distance(const Colour6& a, const Colour6& b) {
  int64_t d = 0;
  for (int k = 0; k < 3; ++k) {
    int64_t e = component(a, k) - component(b, k);
    d += kWeight[std::size_t(k)] * e * e;
  }
  return d;
}

// Count-weighted mean, rounded to nearest: levels 10 (once) and 13 (twice) give (36 + 1) / 3 = 12.
// The group must not be empty, or n is a zero divisor.
Colour6 mean(const std::vector<Weighted>& members) {
  std::array<int64_t, 3> sum{};
  int64_t n = 0;
  for (const Weighted& w : members) {
    for (int k = 0; k < 3; ++k) sum[std::size_t(k)] += component(w.colour, k) * w.count;
    n += w.count;
  }
  auto avg = [&](int k) { return uint8_t((sum[std::size_t(k)] + n / 2) / n); };
  return {avg(0), avg(1), avg(2)};
}

// The widest channel of a box, in weighted units, and which one it is.
std::pair<int, int> widest(const std::vector<Weighted>& box) {
  int best = -1, channel = 0;
  for (int k = 0; k < 3; ++k) {
    int lo = 63, hi = 0;
    for (const Weighted& w : box) {
      lo = std::min(lo, component(w.colour, k));
      hi = std::max(hi, component(w.colour, k));
    }
    int span = (hi - lo) * kWeight[std::size_t(k)];
    // The first channel wins a tie: a red span of 20 and a green span of 15 both score 60, and red
    // is kept.
    if (span > best) {
      best = span;
      channel = k;
    }
  }
  return {best, channel};
}

std::vector<Colour6> medianCut(std::vector<Weighted> all) {
  std::vector<std::vector<Weighted>> boxes{std::move(all)};
  while (int(boxes.size()) < kEntries) {
    int pick = -1, pickSpan = 0, channel = 0;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      if (boxes[i].size() < 2) continue;
      auto [span, k] = widest(boxes[i]);
      if (span > pickSpan) {
        pick = int(i);
        pickSpan = span;
        channel = k;
      }
    }
    // Every box is down to one colour, so a picture with 255 or fewer colours gets an entry for
    // each.
    if (pick < 0) break;
    std::vector<Weighted>& box = boxes[std::size_t(pick)];
    // The key breaks ties because std::sort is not stable; without it the split could differ
    // between libraries.
    std::sort(box.begin(), box.end(), [channel](const Weighted& a, const Weighted& b) {
      int ca = component(a.colour, channel), cb = component(b.colour, channel);
      return ca != cb ? ca < cb : key(a.colour) < key(b.colour);
    });
    int64_t total = 0;
    for (const Weighted& w : box) total += w.count;
    int64_t running = 0;
    std::size_t cut = 1;
    // Stops short of the last colour so the upper half is never empty: counts 1, 1, 5 cut after
    // the second.
    for (std::size_t i = 0; i + 1 < box.size(); ++i) {
      running += box[i].count;
      cut = i + 1;
      if (2 * running >= total) break;
    }
    std::vector<Weighted> upper(box.begin() + std::ptrdiff_t(cut), box.end());
    // Shrink before the push_back, which may reallocate boxes and leave this reference dangling.
    box.resize(cut);
    boxes.push_back(std::move(upper));
  }
  std::vector<Colour6> entries;
  for (const auto& box : boxes) entries.push_back(mean(box));
  return entries;
}

// Index into `entries` (0 is black) of the nearest entry; the lowest index wins a tie.
int nearest(const std::vector<Colour6>& entries, const Colour6& c) {
  int best = 0;
  int64_t bestDistance = distance(entries[0], c);
  for (std::size_t i = 1; i < entries.size(); ++i) {
    int64_t d = distance(entries[i], c);
    if (d < bestDistance) {
      best = int(i);
      bestDistance = d;
    }
  }
  return best;
}

void refine(std::vector<Colour6>& entries, const std::vector<Weighted>& colours) {
  for (int round = 0; round < kRefineRounds; ++round) {
    std::vector<std::vector<Weighted>> members(entries.size());
    for (const Weighted& w : colours) members[std::size_t(nearest(entries, w.colour))].push_back(w);
    // Starts at 1 to keep entry 0 black whatever gathers there; an entry that attracts no colour
    // stays where it was.
    for (std::size_t i = 1; i < entries.size(); ++i) {
      if (!members[i].empty()) entries[i] = mean(members[i]);
    }
  }
}

int luminance(const Colour6& c) { return 2 * c.r + 5 * c.g + c.b; }

}  // namespace

IndexedPicture quantize(const std::vector<Colour6>& picture) {
  std::map<int, Weighted> histogram;
  for (const Colour6& c : picture) {
    if (c == Colour6{}) continue;
    auto [it, fresh] = histogram.try_emplace(key(c), Weighted{c, 0});
    ++it->second.count;
  }
  std::vector<Weighted> colours;
  for (const auto& [k, w] : histogram) colours.push_back(w);

  std::vector<Colour6> entries{Colour6{}};
  if (!colours.empty()) {
    std::vector<Colour6> cut = medianCut(colours);
    entries.insert(entries.end(), cut.begin(), cut.end());
    refine(entries, colours);
  }
  // Darkest first, so the palette reads as ramps.
  std::sort(entries.begin() + 1, entries.end(), [](const Colour6& a, const Colour6& b) {
    return luminance(a) != luminance(b) ? luminance(a) < luminance(b) : key(a) < key(b);
  });
  // Rounded means can coincide, or even round to black; sorting has made such equals adjacent,
  // entry 0 included.
  entries.erase(std::unique(entries.begin(), entries.end()), entries.end());

  IndexedPicture out;
  out.coloursUsed = int(entries.size()) - 1;
  for (std::size_t i = 0; i < entries.size(); ++i) out.palette[i] = entries[i];
  out.pixels.reserve(picture.size());
  // A very dark colour can also land on 0 when black is its nearest entry.
  for (const Colour6& c : picture) out.pixels.push_back(uint8_t(c == Colour6{} ? 0 : nearest(entries, c)));
  return out;
}

}  // namespace title
