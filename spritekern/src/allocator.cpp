/*
 * Hands out zero-filled blocks from calloc and records each one with its size in a map. One mutex
 * guards the map, which Free and Owns consult before they trust a pointer. Blocks still recorded
 * when the allocator is destroyed are released then.
 */
#include "spritekern/allocator.h"

#include <cstdlib>
#include <mutex>
#include <unordered_map>

struct CGXAllocator::Impl {
  mutable std::mutex lock;
  std::unordered_map<const void*, std::size_t> live;
};

CGXAllocator::CGXAllocator() : impl_(std::make_unique<Impl>()) {}

CGXAllocator::~CGXAllocator() {
  for (auto& [block, size] : impl_->live) std::free(const_cast<void*>(block));
}

CGXAllocator& CGXAllocator::Instance() {
  static CGXAllocator instance;
  return instance;
}

void* CGXAllocator::Allocate(std::size_t size) {
  if (size == 0 || size > kMaxBlock) return nullptr;
  void* block = std::calloc(1, size);
  if (!block) return nullptr;
  std::lock_guard<std::mutex> lock(impl_->lock);
  impl_->live[block] = size;
  return block;
}

// The size must equal the one given to Allocate; a mismatch or an unknown pointer returns false
// and leaves the map alone.
bool CGXAllocator::Free(void* block, std::size_t size) {
  std::lock_guard<std::mutex> lock(impl_->lock);
  auto it = impl_->live.find(block);
  if (it == impl_->live.end() || it->second != size) return false;
  impl_->live.erase(it);
  std::free(block);
  return true;
}

bool CGXAllocator::Owns(const void* block) const {
  std::lock_guard<std::mutex> lock(impl_->lock);
  return impl_->live.count(block) != 0;
}

std::size_t CGXAllocator::LiveBlocks() const {
  std::lock_guard<std::mutex> lock(impl_->lock);
  return impl_->live.size();
}
