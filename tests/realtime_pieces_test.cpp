// The deterministic pieces of the window and the real-time clock: picture layout and sharp
// scaling, the triple buffer, the host key meanings, the timer's deadlines and catch-up bound.
#include <gtest/gtest.h>

#include <thread>

#include "platform/host/window/host_keys.h"
#include "platform/host/picture/picture_geometry.h"
#include "platform/host/window/presenter.h"
#include "platform/host/picture/triple_buffer.h"

namespace {

using platform::PictureLayout;
using platform::Rect;

// The place is the largest 4:3 rectangle that fits, centred, and each prescale is rounded up. In
// 1920x1080 the height limits the width to 1440, leaving (1920 - 1440) / 2 = 240 on each side;
// 1440 / 320 = 4.5 gives 5 and 1080 / 200 = 5.4 gives 6. With the 2048 texture limit, a width of
// 3840 would need 12, but only 6 * 320 = 1920 fits.
TEST(PictureLayout, FitsAt4To3CentredWithWholePrescaleAtLeastAsLargeAsThePlace) {
  struct Case {
    int nativeW, nativeH, outW, outH;
    Rect picture;
    int kx, ky;
  };
  const Case cases[] = {
      {320, 200, 960, 720, {0, 0, 960, 720}, 3, 4},        // exact 4:3 window
      {320, 200, 1920, 1080, {240, 0, 1440, 1080}, 5, 6},  // wide screen: bars left and right
      {320, 200, 800, 1000, {0, 200, 800, 600}, 3, 3},     // tall window: bars above and below
      {320, 400, 1280, 960, {0, 0, 1280, 960}, 4, 3},      // unchained 320x400
      {720, 400, 1280, 960, {0, 0, 1280, 960}, 2, 3},      // text mode
      {320, 200, 320, 240, {0, 0, 320, 240}, 1, 2},        // the smallest window
      {720, 400, 321, 241, {0, 0, 321, 241}, 1, 1},        // never below 1
  };
  for (const Case& c : cases) {
    PictureLayout l = platform::fitPicture(c.nativeW, c.nativeH, c.outW, c.outH);
    SCOPED_TRACE(testing::Message() << c.nativeW << "x" << c.nativeH << " in " << c.outW << "x" << c.outH);
    EXPECT_EQ(l.picture, c.picture);
    EXPECT_EQ(l.prescaleX, c.kx);
    EXPECT_EQ(l.prescaleY, c.ky);
    // Rounding up means the prescaled picture never has to be enlarged again to fill its place: 5
    // * 320 = 1600 covers 1440.
    EXPECT_GE(c.nativeW * l.prescaleX, l.picture.w);
    EXPECT_GE(c.nativeH * l.prescaleY, l.picture.h);
  }
  // A texture limit caps the prescale; degenerate sizes give an empty place.
  EXPECT_EQ(platform::fitPicture(320, 200, 3840, 2880, 2048).prescaleX, 6);
  EXPECT_EQ(platform::fitPicture(320, 200, 0, 480).picture, Rect{});
}

// The width is a whole multiple of the native width and the height three quarters of it. For 720,
// twice is 1440, nearer to 1600 than three times, 2160, and 1440 * 3 / 4 is 1080.
TEST(PictureLayout, ScreenshotsAre4To3NearSixteenHundredWide) {
  EXPECT_EQ(platform::screenshotSize(320, 200), (Rect{0, 0, 1600, 1200}));
  EXPECT_EQ(platform::screenshotSize(320, 400), (Rect{0, 0, 1600, 1200}));
  EXPECT_EQ(platform::screenshotSize(720, 400), (Rect{0, 0, 1440, 1080}));
}

// The pattern is a checkerboard: each pixel differs from its neighbours beside, above and below,
// so a result shifted by one source pixel in either direction shows up.
platform::RgbFrame stripes(int w, int h) {
  platform::RgbFrame f;
  f.width = w;
  f.height = h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) f.pixels.push_back(((x + y) & 1) ? 0xFFFFFF : 0x000000);
  return f;
}

TEST(SharpScaling, WholeFactorsReplicatePixelsExactly) {
  platform::RgbFrame src = stripes(320, 200);
  platform::RgbFrame out = platform::scaleSharp(src, 1600, 1200);
  ASSERT_EQ(out.pixels.size(), 1600u * 1200u);
  // Each source pixel becomes a block 5 wide and 6 high. Steps of 3 and 7 share no factor with
  // those sizes, so the samples fall on every position within a block, edges included.
  for (int y = 0; y < 1200; y += 7)
    for (int x = 0; x < 1600; x += 3)
      ASSERT_EQ(out.pixels[std::size_t(y) * 1600 + std::size_t(x)], src.pixels[std::size_t(y / 6) * 320 + std::size_t(x / 5)]);
}

TEST(SharpScaling, FractionalFactorsBlendAtMostOneRowPerPixelEdge) {
  // Text mode to 1440x1080: 400 rows become 2.7 rows each. Rows alternate black and white, so
  // every output row is pure unless it straddles an edge, and no two blended rows touch.
  platform::RgbFrame src;
  src.width = 720;
  src.height = 400;
  for (int y = 0; y < 400; ++y) src.pixels.insert(src.pixels.end(), 720, (y & 1) ? 0xFFFFFFu : 0u);
  platform::RgbFrame out = platform::scaleSharp(src, 1440, 1080);
  ASSERT_EQ(out.height, 1080);
  int pure = 0;
  bool previousBlended = false;
  for (int y = 0; y < 1080; ++y) {
    // The source rows are of one colour throughout, so the first pixel can stand for the whole
    // output row.
    uint32_t c = out.pixels[std::size_t(y) * 1440];
    bool blended = c != 0 && c != 0xFFFFFF;
    EXPECT_FALSE(blended && previousBlended) << "row " << y;
    previousBlended = blended;
    pure += !blended;
  }
  // 400 rows have 399 edges between them. With at most one blended row per edge, at least 1080 -
  // 399 = 681 rows stay pure, above the limit of 648.
  EXPECT_GT(pure, 1080 * 6 / 10);
  EXPECT_TRUE(platform::scaleSharp(platform::RgbFrame{}, 10, 10).pixels.empty());
}

// The decision rests on the renderer name that OpenGL reports. One of the hardware names also
// contains LLVM, so that word alone must not count as software. Null, which glGetString returns on
// failure, is not software either.
TEST(Presenter, DrawsInSoftwareOnlyWhereOpenGlIsARasteriserOnTheCpu) {
  struct Case {
    const char* renderer;
    bool software;
  } cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true}, {"softpipe", true}, {"Mesa DRI swrast", true},
      {"Software Rasterizer", true}, {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6)", false},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false}, {"NVIDIA GeForce GTX 1060/PCIe/SSE2", false}, {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::isSoftwareRasteriser(c.renderer), c.software) << c.renderer;
  EXPECT_FALSE(platform::isSoftwareRasteriser(nullptr));
}

// Publishing twice before an update drops the older value: the reader gets 2 and never sees 1. An
// update returns true only if something was published since the last one; otherwise front() keeps
// its value.
TEST(TripleBuffer, ReaderGetsTheNewestPublishedValueAndNothingUnpublished) {
  platform::TripleBuffer<int> buffer;
  EXPECT_FALSE(buffer.update());
  buffer.back() = 1;
  buffer.publish();
  buffer.back() = 2;
  buffer.publish();
  buffer.back() = 3;  // not published
  ASSERT_TRUE(buffer.update());
  EXPECT_EQ(buffer.front(), 2);
  EXPECT_FALSE(buffer.update());
  EXPECT_EQ(buffer.front(), 2);
  // The 3 written earlier is still in the back slot, because the reader's updates in between
  // exchange only its own slot. Publishing now needs no new write.
  buffer.publish();
  ASSERT_TRUE(buffer.update());
  EXPECT_EQ(buffer.front(), 3);
}

TEST(TripleBuffer, ValuesCrossThreadsWholeAndInOrder) {
  // Both halves come from the same i, so a pair mixed from two writes would break b == -a.
  struct Pair {
    int a = 0, b = 0;
  };
  platform::TripleBuffer<Pair> buffer;
  constexpr int kCount = 200000;
  std::thread writer([&] {
    for (int i = 1; i <= kCount; ++i) {
      buffer.back() = {i, -i};
      buffer.publish();
    }
  });
  int last = 0;
  // The reader may miss pairs but not the last: nothing is published after it, so it stays the
  // newest until an update takes it and ends the loop.
  while (last < kCount) {
    if (!buffer.update()) continue;
    Pair p = buffer.front();
    ASSERT_EQ(p.b, -p.a);
    // Strictly greater, not greater by one: skipped values are allowed, while a repeated or older
    // one means the slots were exchanged wrongly.
    ASSERT_GT(p.a, last);
    last = p.a;
  }
  writer.join();
}

// A key press means either a host command or a keystroke for the program, not both. Enter alone
// gives 0x0D, but with either Alt it toggles fullscreen and has no ASCII value; F5 needs Ctrl to
// be a command, while Pause works with or without Alt.
TEST(HostKeys, HostCommandsNeverBecomeKeystrokes) {
  struct Case {
    SDL_Keycode key;
    uint16_t mod;
    platform::HostCommand command;
    int ascii;  // -1: none
    // The default lets the rows leave this out; only the two rows for Ctrl and Shift set it.
    bool modifier = false;
  };
  const Case cases[] = {
      {SDLK_RETURN, KMOD_LALT, platform::HostCommand::ToggleFullscreen, -1},
      {SDLK_KP_ENTER, KMOD_RALT, platform::HostCommand::ToggleFullscreen, -1},
      {SDLK_F11, KMOD_NONE, platform::HostCommand::ToggleFullscreen, -1},
      {SDLK_F5, KMOD_LCTRL, platform::HostCommand::SaveScreenshot, -1},
      {SDLK_F5, KMOD_NONE, platform::HostCommand::None, -1},
      {SDLK_PAUSE, KMOD_NONE, platform::HostCommand::TogglePause, -1},
      {SDLK_PAUSE, KMOD_LALT, platform::HostCommand::TogglePause, -1},
      {SDLK_RETURN, KMOD_NONE, platform::HostCommand::None, 0x0D},
      {SDLK_ESCAPE, KMOD_NONE, platform::HostCommand::None, 0x1B},
      {SDLK_BACKSPACE, KMOD_NONE, platform::HostCommand::None, 0x08},
      {SDLK_a, KMOD_NONE, platform::HostCommand::None, -1},  // arrives as text input
      {SDLK_LCTRL, KMOD_LCTRL, platform::HostCommand::None, -1, true},
      {SDLK_RSHIFT, KMOD_RSHIFT, platform::HostCommand::None, -1, true},
  };
  for (const Case& c : cases) {
    platform::KeyMeaning m = platform::interpretKeyPress(c.key, c.mod);
    EXPECT_EQ(m.command, c.command) << c.key;
    // The ASCII value is optional. Widening it to int leaves -1 free to mean none, since no byte
    // can have that value.
    EXPECT_EQ(m.ascii ? int(*m.ascii) : -1, c.ascii) << c.key;
    EXPECT_EQ(m.modifier, c.modifier) << c.key;
  }
  // Printable characters come this way instead of through interpretKeyPress, which gives nothing
  // for the letter a. Only a single ASCII character yields a byte.
  EXPECT_EQ(platform::interpretText("3"), uint8_t('3'));
  EXPECT_EQ(platform::interpretText("\xC3\xA9"), std::nullopt);  // é is not ASCII
  EXPECT_EQ(platform::interpretText(""), std::nullopt);
}

}  // namespace
