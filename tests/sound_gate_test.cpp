// The gate in front of the sound during a fast-forward: nothing while it is closed, a fade-in
// when it opens.
#include <gtest/gtest.h>

#include "platform/host/sound/sound_gate.h"
#include "tests/support/test_machine.h"

namespace {

using testing_support::FrameCollector;

TEST(SoundGate, DropsWhileClosedAndFadesInWhenOpened) {
  FrameCollector out;
  bool open = false;
  platform::SoundGate gate(out, [&] { return open; });
  constexpr double kRate = 1000.0;  // 5 frames of fade
  std::vector<float> ones(2 * 10, 1.0f);
  gate.writeFrames(ones.data(), 10, kRate);
  gate.renderedUpTo(123);
  EXPECT_TRUE(out.samples.empty());
  EXPECT_EQ(out.rendered, -1);

  open = true;
  gate.writeFrames(ones.data(), 3, kRate);
  gate.writeFrames(ones.data(), 10, kRate);
  gate.renderedUpTo(456);
  ASSERT_EQ(out.samples.size(), 26u);
  const float expected[] = {0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 1.0f};
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_FLOAT_EQ(out.samples[2 * i], expected[i]) << i;
    EXPECT_FLOAT_EQ(out.samples[2 * i + 1], expected[i]) << i;
  }
  EXPECT_FLOAT_EQ(out.samples.back(), 1.0f);
  EXPECT_EQ(out.rendered, 456);
}

}  // namespace
