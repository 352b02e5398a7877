// Blocks of memory handed to scripts by address. The allocator keeps every
// block it gave out, so Free of an address it never gave (or with a size
// that does not match) is ignored instead of corrupting memory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

class CGXAllocator {
 public:
  static constexpr std::size_t kMaxBlock = std::size_t(64) << 20;  // 64 MiB

  // The client's one allocator.
  static CGXAllocator& Instance();

  // A zero-filled block, or null for size 0, a size above kMaxBlock or no memory.
  void* Allocate(std::size_t size);
  // Returns a block; false (and nothing done) for an unknown block or a wrong size.
  bool Free(void* block, std::size_t size);
  bool Owns(const void* block) const;
  std::size_t LiveBlocks() const;

  CGXAllocator();
  ~CGXAllocator();
  CGXAllocator(const CGXAllocator&) = delete;
  CGXAllocator& operator=(const CGXAllocator&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
