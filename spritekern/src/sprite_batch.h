// Sprite drawings waiting to be blended into the back buffer, drawn in the
// order they were asked for when the engine next needs the buffer. The
// buffer is cut into horizontal bands; each band draws the queued jobs that
// reach into it, in queue order, one thread at a time, so every pixel sees
// the same blends in the same order as when drawing one by one. A long
// queue is drawn by helper threads and the caller together; a helper that
// wakes late finds the bands taken and changes nothing.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "sprite_raster.h"

namespace spritekern {

class SpriteBatch {
 public:
  // `threads`: threads drawing at the same time, the caller's included (1:
  // the caller alone). The helpers start with the first queue that needs them.
  explicit SpriteBatch(int threads);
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
  void WorkerLoop(int worker);
  void StopWorkers();

  const int threads_;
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

  std::mutex mutex_;
  std::condition_variable wake_, finished_;
  unsigned wakeups_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace spritekern
