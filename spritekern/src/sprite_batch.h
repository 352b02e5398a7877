// Sprite drawings waiting to be blended into the back buffer, drawn in the
// order they were asked for when the engine next needs the buffer. The
// buffer is cut into horizontal bands; each band draws the queued jobs that
// reach into it, in queue order, one thread at a time, so every pixel sees
// the same blends in the same order as when drawing one by one. A queue
// with enough pixels is drawn by helper threads and the caller together,
// one thread for each share of pixels that pays for waking it; a short one
// by the caller alone, the helpers left asleep. A helper that wakes late
// finds the bands taken and changes nothing.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

#include "sprite_raster.h"

namespace spritekern {

class SpriteBatch {
 public:
  // Pixels a queue covers for each thread that draws it, counted as plain
  // blits (a turned or scaled sprite's pixel as eight, a fill's as a
  // sixteenth): below twice this the caller draws alone. About 25 us of
  // one thread's drawing: measured, waking a helper and waiting for its
  // bands costs 5 to 20 us, so from there a second thread pays.
  static constexpr long long kPixelsPerThread = 60000;

  // `threads`: the most threads drawing at the same time, the caller's
  // included (1: the caller alone). A flush takes one thread for each
  // `pixelsPerThread` pixels (0: all of them for any queue). Helpers start
  // with the first queue that needs them.
  explicit SpriteBatch(int threads, long long pixelsPerThread = kPixelsPerThread);
  ~SpriteBatch();
  SpriteBatch(const SpriteBatch&) = delete;
  SpriteBatch& operator=(const SpriteBatch&) = delete;

  // The buffer the queue is drawn into; set while the queue is empty.
  void SetTarget(const RasterTarget& target);
  // A job is queued in place: Next() gives its slot, Commit() queues it (a
  // slot not committed is reused). The queue is to be flushed when Full().
  SpriteJob& Next();
  void Commit();
  bool Empty() const { return count_ == 0; }
  bool Full() const { return count_ >= kMaxJobs; }
  // Keeps texels a queued job reads alive until the queue is drawn.
  void Pin(const std::shared_ptr<const std::vector<std::uint32_t>>& texels);
  // Draws the queued jobs and empties the queue.
  void Flush();

  static int DefaultThreads();
  // Helpers woken so far, one for each helper each flush called on.
  std::uint64_t HelperWakeups() const { return wakeups_; }

 private:
  static constexpr int kMaxJobs = 16384;
  static constexpr int kBandRows = 32;

  struct alignas(64) Band {     // one cache line each: threads take neighbouring bands
    std::atomic<int> drawn{0};  // jobs of the queue this band has drawn
    std::atomic<bool> busy{false};
  };

  // Draws bands with jobs left until there are none; true when it drew any.
  bool Work(int worker);
  // Draws band `b` up to the jobs published, unless another thread holds it.
  bool DrawBand(int b, int published, std::vector<std::uint32_t>& scratch);
  bool AllDrawn(int count) const;
  // Threads to draw the queue with, the caller's included.
  int ThreadsFor(long long pixels) const;
  struct Helper;
  void HelperLoop(Helper& helper);
  void StopWorkers();

  const int threads_;
  const long long pixelsPerThread_;
  std::unique_ptr<SpriteJob[]> jobs_;  // the first count_ are queued
  int count_ = 0;
  long long pixels_ = 0;  // rough count of the pixels the queue covers
  std::vector<std::shared_ptr<const std::vector<std::uint32_t>>> pins_;

  RasterTarget target_;
  int bandCount_ = 0;
  std::unique_ptr<Band[]> bands_;
  std::vector<std::vector<std::uint32_t>> scratch_;  // per thread
  std::atomic<int> published_{0};                    // jobs the helpers may draw
  std::atomic<int> final_{-1};                       // the queue's length once Flush() has it, else -1
  std::atomic<int> drawing_{1};                      // threads the last flush called on

  std::mutex mutex_;
  std::condition_variable finished_;
  std::uint64_t wakeups_ = 0;
  std::atomic<bool> stopping_{false};
  // Each helper sleeps on a semaphore of its own, so a flush wakes only
  // the helpers it calls on.
  struct Helper {
    int worker = 0;  // 1.. (the caller is 0)
    std::counting_semaphore<> wake{0};
    std::thread thread;
  };
  std::vector<std::unique_ptr<Helper>> helpers_;
};

}  // namespace spritekern
