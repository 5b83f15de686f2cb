// The pitch table and the card's initialisation sequence.
#include <gtest/gtest.h>

#include "player/frequency_table.h"
#include "tests/support/player_fixture.h"

namespace {

using testing_support::PlayerTest;

// The array is read directly as well as through frequencyFor, so it has to be built first. Periods
// 466 and 572 sit on either side of half the divisor 3030: 768100 = 253 * 3030 + 1510 stays at
// 253, while 625700 = 206 * 3030 + 1520 goes up to 207.
TEST(FrequencyTable, EntriesAndTheirRounding) {
  buildFrequencyTable();
  struct Case {
    uint16_t period, value;
  } cases[] = {{108, 1094}, {113, 1045}, {214, 552}, {428, 276}, {856, 138}, {907, 130}, {908, 130},
               {107, 0},    {0, 0},      {466, 253}, {572, 207}};  // remainders 1510 (kept) and 1520 (up)
  for (const Case& c : cases) {
    EXPECT_EQ(FrequencyTable[c.period], c.value) << "period " << c.period;
    EXPECT_EQ(frequencyFor(c.period), c.value) << "period " << c.period;
  }
  EXPECT_EQ(FrequencyTable.size(), 909u) << "no entry 909";
  // t is a multiple of 100, so no period meets the half exactly; the rule itself:
  EXPECT_EQ(frequencyFromScaledRate(3030 * 5 + 1515), 6);
  EXPECT_EQ(frequencyFromScaledRate(3030 * 5 + 1514), 5);
  EXPECT_EQ(frequencyFor(60000), 130) << "a period past the table plays as its lowest note";
}

class Gf1Init : public PlayerTest {};

// The whole log is compared in order, so an added, missing or swapped access fails the test.
TEST_F(Gf1Init, RegisterSequence) {
  initGf1();
  std::vector<std::string> expected = {"w8 4C=00", "settle", "w8 4C=01", "settle", "w8 41=00", "w8 45=00", "w8 49=00",
                                       "w8 0E=D3", "irq",    "r8 41",    "r8 49",  "r8 8F"};
  for (int v = 31; v >= 0; --v) {
    expected.push_back("voice " + std::to_string(v));
    expected.push_back("w8 00=03");
    expected.push_back("w8 0D=03");
  }
  for (const char* op : {"r8 41", "r8 49", "r8 8F", "w8 4C=07"}) expected.push_back(op);
  // Only the 20 voices that D3 in register 0E makes active (0xC0 plus 20 - 1) get these two
  // writes.
  for (int v = 0; v < 20; ++v) {
    expected.push_back("voice " + std::to_string(v));
    expected.push_back("w8 06=3F");
    expected.push_back("w16 09=4E20");
  }
  EXPECT_EQ(card.operations(), expected);
}

TEST_F(Gf1Init, FinishesWithoutACard) {
  // With a null device on these 0x108 ports nothing answers; initGf1 must still return, with the
  // pitch table filled.
  machine_.bus().map(testing_support::kTestCardPort, testing_support::kTestCardPort + 0x107, nullptr);
  initGf1();
  EXPECT_EQ(FrequencyTable[428], 276);
  EXPECT_TRUE(card.log.empty());
}

}  // namespace
