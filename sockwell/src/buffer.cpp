/*
 * Byte buffers that either own growable storage or merely point at a packet lying elsewhere, and
 * the process-wide pool that reuses the owning ones. A view refuses writes and appends but is read
 * like an owning buffer. A pooled buffer goes from Allocate to its user and back through Release;
 * the mutex guards the free lists, not a buffer's contents.
 */
#include "sockwell/buffer.h"

#include "sockwell/framer.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {
// Buffers kept for reuse per level; more are freed on Release.
constexpr std::size_t kPoolLimit = 64;
// A recycled buffer that grew beyond this is shrunk back to its level's size.
constexpr std::size_t kKeepAtMost = std::size_t{256} * 1024;

std::size_t LevelSize(BUFFER_LEVEL level) {
  return level == BUFFER_LEVEL_1 ? BufferAllocator::kLevel1Size : BufferAllocator::kLevel0Size;
}
}  // namespace

unsigned char* Buffer::GetWriteBufferPtr(int offset) {
  if (view_ || offset < 0 || static_cast<std::size_t>(offset) >= storage_.size()) return nullptr;
  return storage_.data() + offset;
}

void Buffer::Use(int n) {
  if (view_ || n <= 0) return;
  used_ = std::min(storage_.size(), used_ + static_cast<std::size_t>(n));
}

bool Buffer::AddData(const unsigned char* data, int n) {
  if (view_ || n < 0 || (n > 0 && !data)) return false;
  std::size_t need = used_ + static_cast<std::size_t>(n);
  if (need > storage_.size()) {
    try {
      // At least doubling keeps repeated appends cheap: with 1000 bytes of storage and 900 used,
      // adding 200 resizes to 2000, adding 1500 to 2400. Pointers obtained earlier may dangle
      // afterwards.
      storage_.resize(std::max(need, storage_.size() * 2));
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  if (n > 0) std::memcpy(storage_.data() + used_, data, static_cast<std::size_t>(n));
  used_ = need;
  return true;
}

const unsigned char* Buffer::GetReadBufferPtr(int offset) const {
  // An offset equal to used_ is accepted and gives the end position, which must not be read.
  if (offset < 0 || static_cast<std::size_t>(offset) > used_) return nullptr;
  return (view_ ? view_ : storage_.data()) + offset;
}

void Buffer::Release() {
  if (pooled_) BufferAllocator::GetInstance().Recycle(this);
}

Buffer Buffer::View(const unsigned char* data, std::size_t length, sockwell::PacketFramer* source) {
  Buffer b;
  b.view_ = data;
  b.source_ = source;
  b.used_ = std::min<std::size_t>(length, std::numeric_limits<int>::max());
  return b;
}

// An empty result means the caller has to copy; source_ then stays set.
std::vector<unsigned char> Buffer::TakeBytes() {
  if (!source_) return {};
  std::vector<unsigned char> bytes = source_->TakeHanded();
  if (!bytes.empty()) source_ = nullptr;  // taken once; view_ still points into them
  return bytes;
}

BufferAllocator& BufferAllocator::GetInstance() {
  static BufferAllocator* instance = new BufferAllocator;  // lives until exit; buffers may outlive statics
  return *instance;
}

Buffer* BufferAllocator::Allocate(BUFFER_LEVEL level) {
  int slot = level == BUFFER_LEVEL_1 ? 1 : 0;
  {
    std::lock_guard lock(mutex_);
    if (!free_[slot].empty()) {
      Buffer* b = free_[slot].back();
      free_[slot].pop_back();
      return b;
    }
  }
  Buffer* b = new Buffer(LevelSize(static_cast<BUFFER_LEVEL>(slot)));
  b->pooled_ = true;
  return b;
}

void BufferAllocator::Recycle(Buffer* buffer) {
  // The list follows the present size, not the level first asked for, so a grown buffer can move
  // up to list 1.
  int slot = buffer->storage_.size() >= kLevel1Size && buffer->storage_.size() < kKeepAtMost ? 1 : 0;
  buffer->used_ = 0;
  if (buffer->storage_.size() >= kKeepAtMost) {
    // Swapping releases the memory, where resize would keep the capacity.
    std::vector<unsigned char>(kLevel0Size).swap(buffer->storage_);
    slot = 0;
  }
  {
    std::lock_guard lock(mutex_);
    if (free_[slot].size() < kPoolLimit) {
      free_[slot].push_back(buffer);
      return;
    }
  }
  delete buffer;
}
