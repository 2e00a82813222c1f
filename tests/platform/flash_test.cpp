// The simulated flash device: its memory taken on first use, programming
// that only clears bits, sector erases with the blank test, and the busy
// timing on an injected clock (also across the millisecond counter's wrap).
#include "platform/flash.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/flash_testing.h"
#include "platform/fs_helper.h"
#include "platform/host/clock.h"
#include "platform/memory.h"

namespace {

class FlashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeClock_Install(10000, 0);
    medium_ = Flash_CreateVolume();
    ASSERT_NE(medium_, nullptr);
  }
  void TearDown() override {
    FakeClock_Install(0, 1000);  // the shutdown may wait for the device
    Flash_Shutdown();
    if (StorageMedium* m = FS_FindMedium("FLASH")) FS_DeleteMedium(m);
    FakeClock_Remove();
  }
  StorageMedium* medium_ = nullptr;
};

TEST_F(FlashTest, TheMediumDescribesTheDevice) {
  EXPECT_STREQ(FS_MediumName(medium_), "FLASH");
  EXPECT_EQ(medium_->size, 6291456);
  EXPECT_EQ(medium_->accessUnit, 2);
  EXPECT_EQ(medium_->eraseBlock, 65536);
  EXPECT_EQ(medium_->extra, nullptr);
  EXPECT_EQ(Flash_CreateVolume(), medium_);
  // Creating the medium does not take the device's memory.
  EXPECT_FALSE(Flash_WasAccessed());
}

TEST_F(FlashTest, MemoryIsTakenOnFirstAccessAndFreedAtShutdown) {
  MemStats before;
  Mem_GetStats(&before);
  uint8_t word[2];
  ASSERT_EQ(Flash_Read(medium_, word, 0, 2), 1);
  EXPECT_TRUE(Flash_WasAccessed());
  EXPECT_EQ(word[0], 0xFF);
  MemStats taken;
  Mem_GetStats(&taken);
  EXPECT_EQ(taken.bytes - before.bytes, FLASH_DEVICE_SIZE);
  Flash_Shutdown();
  EXPECT_EQ(FS_FindMedium("FLASH"), nullptr);
  MemStats after;
  Mem_GetStats(&after);
  EXPECT_LT(after.bytes, before.bytes);  // the device and the medium record
  EXPECT_FALSE(Flash_WasAccessed());
}

TEST_F(FlashTest, ShutdownOfAnUnusedDeviceKeepsTheMedium) {
  Flash_Shutdown();
  EXPECT_EQ(FS_FindMedium("FLASH"), medium_);
}

TEST_F(FlashTest, ProgrammingOnlyClearsBitsAndTakesItsTime) {
  FakeClock_Install(10000, 1000);  // every clock read moves 1 ms on
  const uint8_t first[4] = {0x0F, 0xF0, 0x33, 0xFF};
  const uint8_t second[4] = {0xFF, 0x3C, 0xFF, 0x00};
  int64_t start = FakeClock_Microseconds();
  ASSERT_EQ(Flash_Program(medium_, first, 10, 4), 1);
  ASSERT_EQ(Flash_Program(medium_, second, 10, 4), 1);
  uint8_t out[4];
  ASSERT_EQ(Flash_Read(medium_, out, 10, 4), 1);
  EXPECT_EQ(out[0], 0x0F);
  EXPECT_EQ(out[1], 0x30);
  EXPECT_EQ(out[2], 0x33);
  EXPECT_EQ(out[3], 0x00);
  // Medium address 10 is device offset 2 MiB + 10.
  ASSERT_EQ(Flash_RawRead(FLASH_MEDIUM_OFFSET + 10, out, 4), 1);
  EXPECT_EQ(out[1], 0x30);

  // 50000 bytes a second: 5000 bytes keep the device busy for 100 ms, and
  // the call returns only once they have passed.
  std::vector<uint8_t> block(5000, 0);
  start = FakeClock_Microseconds();
  ASSERT_EQ(Flash_Program(medium_, block.data(), 4096, 5000), 1);
  EXPECT_GE(FakeClock_Microseconds() - start, 100 * 1000);
  EXPECT_EQ(Flash_Ready(medium_), 1);
}

TEST_F(FlashTest, AnOddLastByteIsNotRead) {
  uint8_t out[3] = {1, 2, 3};
  ASSERT_EQ(Flash_Read(medium_, out, 0, 3), 1);
  EXPECT_EQ(out[0], 0xFF);
  EXPECT_EQ(out[1], 0xFF);
  EXPECT_EQ(out[2], 3);
  out[0] = 7;
  ASSERT_EQ(Flash_Read(medium_, out, 0, 1), 1);
  EXPECT_EQ(out[0], 7);
}

TEST_F(FlashTest, ErasingABlankSectorIsFreeAndAWrittenOneTakes500ms) {
  ASSERT_EQ(Flash_Erase(medium_, 65536, 65536), 1);
  EXPECT_EQ(Flash_Ready(medium_), 1);

  const uint8_t zero[2] = {0, 0};
  FakeClock_SetStep(1000);  // programming waits for its deadline to pass
  ASSERT_EQ(Flash_Program(medium_, zero, 65536 + 100, 2), 1);
  FakeClock_SetStep(0);
  ASSERT_EQ(Flash_Ready(medium_), 1);
  int64_t start = FakeClock_Microseconds() / 1000;
  ASSERT_EQ(Flash_Erase(medium_, 65536, 65536), 1);
  EXPECT_EQ(Flash_Ready(medium_), 0);
  FakeClock_SetMilliseconds(start + 499);
  EXPECT_EQ(Flash_Ready(medium_), 0);
  FakeClock_SetMilliseconds(start + 500);
  EXPECT_EQ(Flash_Ready(medium_), 0);  // the deadline must be earlier than now
  FakeClock_SetMilliseconds(start + 501);
  EXPECT_EQ(Flash_Ready(medium_), 1);
  uint8_t out[2];
  ASSERT_EQ(Flash_Read(medium_, out, 65536 + 100, 2), 1);
  EXPECT_EQ(out[0], 0xFF);
  // Its neighbours were not touched.
  FakeClock_SetStep(1000);
  ASSERT_EQ(Flash_Program(medium_, zero, 0, 2), 1);
  ASSERT_EQ(Flash_Erase(medium_, 65536, 65536), 1);
  ASSERT_EQ(Flash_Read(medium_, out, 0, 2), 1);
  EXPECT_EQ(out[0], 0);
}

TEST_F(FlashTest, TheBusyDeadlineHoldsAcrossTheCounterWrap) {
  // Milliseconds just below 2^32: the deadline lies after the wrap.
  const int64_t beforeWrap = (int64_t(1) << 32) - 100;
  FakeClock_SetMilliseconds(beforeWrap);
  const uint8_t zero[2] = {0, 0};
  FakeClock_SetStep(1000);
  ASSERT_EQ(Flash_Program(medium_, zero, 0, 2), 1);
  FakeClock_SetStep(0);
  FakeClock_SetMilliseconds(beforeWrap + 10);
  ASSERT_EQ(Flash_Erase(medium_, 0, 2), 1);
  EXPECT_EQ(Clock_Milliseconds(), uint32_t(beforeWrap + 10));
  FakeClock_AdvanceMilliseconds(200);  // past the wrap, still inside the 500 ms
  EXPECT_LT(Clock_Milliseconds(), 1000u);
  EXPECT_EQ(Flash_Ready(medium_), 0);
  FakeClock_AdvanceMilliseconds(301);
  EXPECT_EQ(Flash_Ready(medium_), 1);
  // A device that has been idle for a long time is ready, whatever the
  // counter reads now.
  FakeClock_SetMilliseconds(beforeWrap + 10 + (int64_t(1) << 31) + 5);
  EXPECT_EQ(Flash_Ready(medium_), 1);
}

TEST_F(FlashTest, RawAccessCoversTheWholeDeviceAndWraps) {
  FakeClock_Install(10000, 1000);
  const uint8_t bytes[4] = {1, 2, 3, 4};
  ASSERT_EQ(Flash_RawProgram(FLASH_DEVICE_SIZE - 2, bytes, 4), 1);  // wraps to offset 0
  uint8_t out[4];
  ASSERT_EQ(Flash_RawRead(0, out, 2), 1);
  EXPECT_EQ(out[0], 3);
  EXPECT_EQ(out[1], 4);
  ASSERT_EQ(Flash_RawRead(-2, out, 2), 1);
  EXPECT_EQ(out[0], 1);
  // The raw erase starts at its sector and ignores the blank test.
  FakeClock_SetStep(0);
  ASSERT_EQ(Flash_RawErase(100, 4), 1);
  EXPECT_EQ(Flash_Ready(medium_), 0);
  FakeClock_SetStep(1000);
  ASSERT_EQ(Flash_RawRead(0, out, 4), 1);
  EXPECT_EQ(out[0], 0xFF);
  EXPECT_EQ(out[2], 0xFF);
}

}  // namespace
