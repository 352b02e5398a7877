// A first-in first-out queue of trivially copyable records in one block
// whose size is a power of two. Pushing and popping move no other record and
// allocate only when the ring is full (it then doubles), so a steady stream
// allocates nothing; unlike a deque it does not allocate per record when
// records are large.
#pragma once
#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>

namespace core {

template <class T>
class EventRing {
  static_assert(std::is_trivially_copyable_v<T>, "records are copied as bytes");

 public:
  // `capacity` is rounded up to a power of two (at least 2).
  explicit EventRing(std::size_t capacity = 16) { Reserve(capacity); }

  bool Empty() const { return count_ == 0; }
  std::size_t Size() const { return count_; }
  std::size_t Capacity() const { return mask_ + 1; }

  // Appends a copy; doubles the ring when it is full. Throws std::bad_alloc
  // when it cannot grow, leaving the ring as it was.
  void Push(const T& record) {
    if (count_ == Capacity()) Reserve(Capacity() * 2);
    slots_[(head_ + count_) & mask_] = record;
    ++count_;
  }
  // Makes room for `more` records beyond those held, so that as many Pushes
  // then cannot fail. Throws std::bad_alloc, leaving the ring as it was.
  void MakeRoomFor(std::size_t more) {
    if (count_ + more > Capacity()) Reserve(count_ + more);
  }
  // The oldest record; the ring must not be empty.
  T& Front() { return slots_[head_]; }
  const T& Front() const { return slots_[head_]; }
  void Pop() {
    head_ = (head_ + 1) & mask_;
    --count_;
  }
  // Takes back the newest record; the ring must not be empty.
  void PopBack() { --count_; }
  void Clear() { head_ = count_ = 0; }
  void Swap(EventRing& other) noexcept {
    std::swap(slots_, other.slots_);
    std::swap(mask_, other.mask_);
    std::swap(head_, other.head_);
    std::swap(count_, other.count_);
  }

 private:
  // Moves the records, oldest first, into a block of at least `capacity`.
  void Reserve(std::size_t capacity) {
    std::size_t size = 2;
    while (size < capacity) size *= 2;
    if (slots_ && size <= Capacity()) return;
    std::unique_ptr<T[]> grown(new T[size]);
    for (std::size_t i = 0; i < count_; ++i) grown[i] = slots_[(head_ + i) & mask_];
    slots_ = std::move(grown);
    mask_ = size - 1;
    head_ = 0;
  }

  std::unique_ptr<T[]> slots_;
  std::size_t mask_ = 0;
  std::size_t head_ = 0, count_ = 0;
};

}  // namespace core
