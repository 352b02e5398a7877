// Byte buffers handed between the library and its users. A buffer from
// BufferAllocator is growable and owned by whoever allocated it until
// Release(); a buffer handed to ITcpSocketClientObserver::OnReceive belongs
// to the library and is valid only during that call.
#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

enum BUFFER_LEVEL : int {
  BUFFER_LEVEL_0 = 0,  // 4 KiB to start with; grows on AddData
  BUFFER_LEVEL_1 = 1,  // 64 KiB to start with
};

class BufferAllocator;
namespace sockwell {
class PacketFramer;
}

class Buffer {
 public:
  // Room for writing at `offset` (at least the level's size in total);
  // null when offset is negative or beyond that room.
  unsigned char* GetWriteBufferPtr(int offset);
  // Marks n more bytes written through GetWriteBufferPtr as used (clamped to the room).
  void Use(int n);
  // Appends n bytes after the used ones, growing as needed. False when n is
  // negative or the buffer cannot grow (it then stays as it was).
  bool AddData(const unsigned char* data, int n);
  // The used bytes from `offset`; null when offset is outside them.
  const unsigned char* GetReadBufferPtr(int offset) const;
  int GetUsed() const { return static_cast<int>(used_); }
  // Returns an allocated buffer to its allocator; does nothing for a
  // library-owned receive buffer.
  void Release();

  // A view over bytes the library owns (receive buffers); a view of a
  // packet a framer hands on may give its bytes away (TakeBytes).
  static Buffer View(const unsigned char* data, std::size_t length, sockwell::PacketFramer* source = nullptr);
  // A received packet's bytes (header and body) for the caller to keep,
  // moved out of the library's buffer without a copy when the packet is
  // large; empty when they cannot be taken (the caller copies them). The
  // view stays readable until the call returns.
  std::vector<unsigned char> TakeBytes();

 private:
  friend class BufferAllocator;
  Buffer() = default;
  explicit Buffer(std::size_t room) : storage_(room) {}

  std::vector<unsigned char> storage_;
  std::size_t used_ = 0;
  const unsigned char* view_ = nullptr;  // set for views; storage_ is then empty
  sockwell::PacketFramer* source_ = nullptr;
  bool pooled_ = false;
};

class BufferAllocator {
 public:
  static BufferAllocator& GetInstance();
  // A cleared buffer of the level's starting size; never null.
  Buffer* Allocate(BUFFER_LEVEL level);

  static constexpr std::size_t kLevel0Size = 4096;
  static constexpr std::size_t kLevel1Size = 65536;

 private:
  friend class Buffer;
  BufferAllocator() = default;
  void Recycle(Buffer* buffer);

  std::mutex mutex_;
  std::vector<Buffer*> free_[2];  // kept small; see Recycle
};
