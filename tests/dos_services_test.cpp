// DOS memory blocks and files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "platform/pc/pc.h"
#include "tests/support/test_machine.h"

namespace {

using testing_support::ScratchDirectory;

class DosTest : public ::testing::Test {
 protected:
  platform::Machine machine{{}};
  platform::MachineScope scope{machine};
};

// Sizes are in paragraphs of 16 bytes: 16 KiB is 1024 of them, so a request for 5120 fails and the
// result carries 1024 as the size that would have worked.
TEST_F(DosTest, ResizeFailsWithTheLargestPossibleSize) {
  platform::MachineConfig config;
  config.memoryKiB = 16;
  platform::Machine small(config);
  // The pc:: calls take no machine argument, so this inner scope is what directs them to the small
  // machine instead of the fixture's.
  platform::MachineScope inner(small);
  pc::DosResult r = pc::dosResizeBlock(pc::programSegment(), 5120);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, pc::dosError::insufficientMemory);
  EXPECT_EQ(r.value, 1024);
}

// After the program keeps its 5120 paragraphs, best fit takes the smallest hole that fits.
TEST_F(DosTest, BestFitChoosesTheSmallestHoleAndBlocksAreZeroed) {
  ASSERT_TRUE(pc::dosResizeBlock(pc::programSegment(), 5120).ok);
  // Strategy 1 is DOS's best fit. First fit would put the 40 paragraphs into the hole at a, which
  // comes before c.
  ASSERT_TRUE(pc::dosSetAllocationStrategy(1).ok);
  uint16_t a = pc::dosAllocate(100).value;
  // This block stays allocated between a and c so that their holes cannot merge into one; the
  // unnamed block after c likewise keeps that hole apart from the free memory behind it.
  uint16_t b = pc::dosAllocate(10).value;
  uint16_t c = pc::dosAllocate(50).value;
  pc::dosAllocate(10);
  // The 0xAA fill covers all 100 paragraphs, so the zeros read at the end can only come from the
  // new allocation.
  std::memset(pc::dosPointer(a, 1600), 0xAA, 1600);
  ASSERT_TRUE(pc::dosFree(a).ok);  // a hole of 100
  ASSERT_TRUE(pc::dosFree(c).ok);  // a hole of 50
  EXPECT_EQ(pc::dosAllocate(40).value, c);
  uint16_t d = pc::dosAllocate(90).value;
  EXPECT_EQ(d, a);
  for (int i = 0; i < 90 * 16; ++i) ASSERT_EQ(pc::dosPointer(d, 1440)[i], 0) << i;
  (void)b;
}

TEST_F(DosTest, MemoryErrors) {
  ASSERT_TRUE(pc::dosResizeBlock(pc::programSegment(), 5120).ok);
  // 0xFFFF paragraphs is more than the machine has, the usual DOS way to ask for the largest free
  // block. The extra 1 in the expected size is the paragraph DOS uses for a block's header.
  pc::DosResult big = pc::dosAllocate(0xFFFF);
  EXPECT_FALSE(big.ok);
  EXPECT_EQ(big.error, pc::dosError::insufficientMemory);
  EXPECT_EQ(big.value, 600 * 64 - 5120 - 1) << "the largest free block";
  uint16_t a = pc::dosAllocate(10).value;
  EXPECT_TRUE(pc::dosFree(a).ok);
  EXPECT_EQ(pc::dosFree(a).error, pc::dosError::invalidBlock) << "freed twice";
  EXPECT_EQ(pc::dosFree(0x1234).error, pc::dosError::invalidBlock);
}

TEST_F(DosTest, FileErrorsMapToDosCodes) {
  ScratchDirectory dir;
  dir.write("LOCKED.DAT", {1, 2, 3});
  chmod("LOCKED.DAT", 0);
  std::filesystem::create_directory("SUB");
  ASSERT_EQ(mkfifo("PIPE.DAT", 0600), 0);
  // X.DAT is never created, so its two rows also show that the access mode is judged before the
  // name is looked up.
  struct Case {
    const char* name;
    uint8_t mode;
    uint16_t error;
  } cases[] = {
      {"MISSING.DAT", 0, pc::dosError::fileNotFound},
      {"SUB\\X.DAT", 0, pc::dosError::pathNotFound},
      {"SUB", 0, pc::dosError::accessDenied},  // a directory, refused at the open as on DOS
      {"PIPE.DAT", 0, pc::dosError::accessDenied},  // a FIFO: refused at once, not waited on
      {"X.DAT", 1, pc::dosError::accessDenied},
      {"X.DAT", 7, pc::dosError::invalidAccessCode},
  };
  for (const Case& c : cases) {
    pc::DosResult r = pc::dosOpen(c.name, c.mode);
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_EQ(r.error, c.error) << c.name;
  }
  // Root may open a file whatever its permission bits say, so the locked file proves nothing
  // there.
  if (geteuid() != 0) {
    EXPECT_EQ(pc::dosOpen("LOCKED.DAT", 0).error, pc::dosError::accessDenied);
  }
  // The handle has to be rejected before the null buffer is touched.
  EXPECT_EQ(pc::dosRead(42, nullptr, 1).error, pc::dosError::invalidHandle);
}

TEST_F(DosTest, ReadsInOrderAndFindsNamesInAnyCase) {
  ScratchDirectory dir;
  dir.write("objects.dat", {1, 2, 3, 4, 5});
  pc::DosResult h = pc::dosOpen("OBJECTS.DAT", 0);
  ASSERT_TRUE(h.ok);
  EXPECT_GE(h.value, 5) << "handles 0-4 are the standard devices";
  uint8_t buf[4] = {9, 9, 9, 9};
  EXPECT_EQ(pc::dosRead(h.value, buf, 3).value, 3);
  // The second read starts where the first stopped: of five bytes two are left, 4 and 5, and they
  // overwrite only buf[0] and buf[1].
  EXPECT_EQ(pc::dosRead(h.value, buf, 4).value, 2) << "short read at the end";
  EXPECT_EQ(buf[0], 4);
  EXPECT_EQ(buf[2], 3) << "bytes after a short read keep their value";
  EXPECT_EQ(pc::dosRead(h.value, buf, 4).value, 0);
  EXPECT_TRUE(pc::dosClose(h.value).ok);
}

}  // namespace
