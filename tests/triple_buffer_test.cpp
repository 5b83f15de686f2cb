// The triple buffer that hands pictures from the machine's thread to the window's.
#include <gtest/gtest.h>

#include <thread>

#include "platform/host/picture/triple_buffer.h"

namespace {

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
  // With nothing published since, update() reports false and the front value stays readable.
  EXPECT_FALSE(buffer.update());
  EXPECT_EQ(buffer.front(), 2);
  // The 3 written before the two updates is still in the back slot: reading must not disturb what
  // the writer has prepared.
  buffer.publish();
  ASSERT_TRUE(buffer.update());
  EXPECT_EQ(buffer.front(), 3);
}

TEST(TripleBuffer, ValuesCrossThreadsWholeAndInOrder) {
  struct Pair {
    int a = 0, b = 0;
  };
  platform::TripleBuffer<Pair> buffer;
  constexpr int kCount = 200000;
  std::thread writer([&] {
    for (int i = 1; i <= kCount; ++i) {
      // The second half mirrors the first, so a pair mixed from two writes fails the sum check.
      buffer.back() = {i, -i};
      buffer.publish();
    }
  });
  int last = 0;
  // The reader may skip values, hence only a strict increase is required, but the loop ends only
  // if the last one, 200000, arrives.
  while (last < kCount) {
    if (!buffer.update()) continue;
    Pair p = buffer.front();
    ASSERT_EQ(p.b, -p.a);
    ASSERT_GT(p.a, last);
    last = p.a;
  }
  writer.join();
}

}  // namespace
