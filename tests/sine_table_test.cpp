// The sine table in both of its forms.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/pc/pc.h"
#include "runtime/memory.h"
#include "tests/support/test_machine.h"
#include "video/sine_table.h"

namespace {

// Checks the 4096 sine and cosine pairs that buildSineTable makes, at hand-picked entries and
// against the math library over the whole turn. Each test gets its own machine and table block
// from the fixture, builds the form it needs and reads it back through sineTable(). The flag sets
// the sine's amplitude, 28671 when true and 32767 when false, while the cosine keeps 32767 in
// both.
class SineTableTest : public ::testing::Test {
 protected:
  platform::Machine machine{{}};
  platform::MachineScope scope{machine};
  void SetUp() override {
    ASSERT_TRUE(startResidentMemory().ok);
    sineBlock = pc::dosAllocate(kSineBlockParagraphs).value;
  }
};

TEST_F(SineTableTest, KnownEntries) {
  struct Case {
    bool scaled;
    int k;
    int sin, cos;
  } cases[] = {
      {true, 0, 0, 32767},       {false, 0, 0, 32767},      {true, 1, 43, 32766},    {false, 1, 50, 32766},
      {true, 512, 20273, 23169}, {false, 512, 23169, 23169}, {true, 1024, 28671, 0},  {false, 1024, 32767, 0},
      {true, 2048, 0, -32767},   {true, 3072, -28671, 0},   {true, 4095, -43, 32766}, {false, 4095, -50, 32766},
  };
  for (const Case& c : cases) {
    buildSineTable(c.scaled);
    EXPECT_EQ(sineTable()[c.k].sin, c.sin) << c.k << (c.scaled ? " scaled" : " full");
    EXPECT_EQ(sineTable()[c.k].cos, c.cos) << c.k << (c.scaled ? " scaled" : " full");
  }
}

// Every value is the exact one truncated toward zero, and the table is odd-symmetric.
TEST_F(SineTableTest, EveryEntryIsTheTruncatedExactValue) {
  const double pi = std::acos(-1.0);
  for (bool scaled : {true, false}) {
    buildSineTable(scaled);
    const SineEntry* t = sineTable();
    double amplitude = scaled ? 28671 : 32767;
    for (int k = 0; k < 4096; ++k) {
      double a = 2 * pi * k / 4096;
      ASSERT_EQ(t[k].sin, int(std::trunc(amplitude * std::sin(a)))) << k;
      ASSERT_EQ(t[k].cos, int(std::trunc(32767 * std::cos(a)))) << k;
      // Half a turn on, the sign flips exactly only because values are cut toward zero: scaled
      // entry 1 is 43.98, stored as 43, and entry 2049 is -43, where rounding down would give -44.
      ASSERT_EQ(t[(k + 2048) % 4096].sin, -t[k].sin) << k;
      if (!scaled) {
        // Adding 3072 steps back a quarter turn modulo 4096, so sine 1024 meets cosine 0, both
        // 32767. Scaled sines peak at 28671 and cannot match.
        ASSERT_EQ(t[k].sin, t[(k + 3072) % 4096].cos) << k;
      }
    }
  }
}

TEST_F(SineTableTest, SwitchingFormsChangesOnlyTheSineColumn) {
  buildSineTable(true);
  std::vector<int16_t> cosines;
  for (int k = 0; k < 4096; ++k) cosines.push_back(sineTable()[k].cos);
  buildSineTable(false);
  for (int k = 0; k < 4096; ++k) ASSERT_EQ(sineTable()[k].cos, cosines[std::size_t(k)]);
  // Entry 1024 was 28671 in the first form, so this shows the second build took effect.
  EXPECT_EQ(sineTable()[1024].sin, 32767);
}

}  // namespace
