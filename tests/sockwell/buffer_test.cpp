/*
 * Checks how Buffer counts its used bytes, grows, and refuses bad offsets and sizes. Pooled
 * buffers come from BufferAllocator and go back through Release, while a view reads bytes it was
 * given and refuses writes.
 */
#include <gtest/gtest.h>

#include <vector>

#include "sockwell/buffer.h"

TEST(Buffer, LevelZeroTakesAWholeRequestAndGrowsOnAddData) {
  Buffer* b = BufferAllocator::GetInstance().Allocate(BUFFER_LEVEL_0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetUsed(), 0);
  ASSERT_NE(b->GetWriteBufferPtr(176), nullptr);
  EXPECT_EQ(b->GetWriteBufferPtr(-1), nullptr);
  b->GetWriteBufferPtr(0)[0] = 0xAB;
  // Writing through the pointer doesn't change the used count; Use does that.
  b->Use(177);
  EXPECT_EQ(b->GetUsed(), 177);
  std::vector<unsigned char> big(100000, 0x5A);
  ASSERT_TRUE(b->AddData(big.data(), static_cast<int>(big.size())));
  EXPECT_EQ(b->GetUsed(), 177 + 100000);
  EXPECT_EQ(b->GetReadBufferPtr(0)[0], 0xAB);
  EXPECT_EQ(b->GetReadBufferPtr(177)[99999], 0x5A);
  // The used length is 100177, and this offset is one beyond it.
  EXPECT_EQ(b->GetReadBufferPtr(177 + 100001), nullptr);
  EXPECT_FALSE(b->AddData(big.data(), -1));
  b->Release();
}

TEST(Buffer, ReleasedBuffersComeBackEmpty) {
  Buffer* a = BufferAllocator::GetInstance().Allocate(BUFFER_LEVEL_0);
  const unsigned char bytes[] = {1, 2, 3};
  a->AddData(bytes, 3);
  a->Release();
  Buffer* b = BufferAllocator::GetInstance().Allocate(BUFFER_LEVEL_0);
  // Allocate may hand out the buffer just released, so its three bytes must no longer count.
  EXPECT_EQ(b->GetUsed(), 0);
  b->Release();
}

TEST(Buffer, ViewsReadButDoNotWrite) {
  const unsigned char bytes[] = {9, 8, 7};
  Buffer v = Buffer::View(bytes, 3);
  EXPECT_EQ(v.GetUsed(), 3);
  EXPECT_EQ(v.GetReadBufferPtr(1)[0], 8);
  EXPECT_EQ(v.GetWriteBufferPtr(0), nullptr);
  EXPECT_FALSE(v.AddData(bytes, 1));
  v.Release();  // library-owned: nothing happens
  EXPECT_EQ(v.GetUsed(), 3);
}
