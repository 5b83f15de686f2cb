// The window's blended pictures: the refreshes handed over indexed and mixed by the window
// thread must give exactly the mix of each refresh in host colours, however the window's takes
// fall among them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/picture/blended_feed.h"

namespace {

using platform::BlendedFeed;
using platform::PictureMix;
using platform::RgbFrame;
using platform::VgaPicture;

// A small picture named by a letter: pixels and palette depend on it, so that different
// letters mix to different colours. 'p' has the pixels of 'a' under another palette; 'W' is
// wider, a mode switch; '0' has no pixels, the picture before the first capture.
VgaPicture picture(char name) {
  VgaPicture p;
  if (name == '0') return p;
  p.width = name == 'W' ? 6 : 4;
  p.height = 2;
  char pixelsOf = name == 'p' ? 'a' : name;
  for (int i = 0; i < p.width * p.height; ++i) p.pixels.push_back(uint8_t(pixelsOf * 7 + i * 13));
  for (std::size_t i = 0; i < p.dac.size(); ++i) p.dac[i] = uint8_t((i * (name == 'p' ? 5 : 3) + name * name) & 0x3F);
  return p;
}

TEST(BlendedFeed, MixesEachTakeAsTheRefreshesInHostColoursWould) {
  // Refreshes by letter; '|' is a host frame taking what came since the one before.
  const std::vector<std::string> shows = {
      "a|b|ab|ba|",        // one or two refreshes a frame, as at 60 Hz
      "aab|abb|aaa|",      // repeats within a frame
      "aba|abc|abca|",     // a picture that comes back, three different ones
      "ap|pa|",            // the same pixels under another palette
      "aW|Wa|aWa|Wab|",    // mode switches within a frame
      "00|0a|a|a0|",       // before the first capture
      "a|a|aa|b|b|",       // a still picture, taken again and again
      "abcdefghijkl|",     // more than wait for the window: the earliest mixed on the way
      "abababababababab|ab|",
      "aaaaaaaaaaaaaaaabcdefghijklmnopq|rrr|",
  };
  for (const std::string& show : shows) {
    BlendedFeed feed;
    PictureMix expected;
    RgbFrame want, was;
    int frame = 0;
    for (char c : show) {
      if (c != '|') {
        feed.onRefreshEnd(0, picture(c));
        expected.add(platform::toRgb(picture(c)), 1);
        continue;
      }
      expected.take(want);
      bool changed = feed.update();
      EXPECT_EQ(changed, want.pixels != was.pixels || want.width != was.width) << show << " frame " << frame;
      EXPECT_EQ(feed.newest().width, want.width) << show << " frame " << frame;
      EXPECT_EQ(feed.newest().pixels, want.pixels) << show << " frame " << frame;
      EXPECT_FALSE(feed.update()) << show << ": nothing new after frame " << frame;
      was = want;
      ++frame;
    }
  }
}

}  // namespace
