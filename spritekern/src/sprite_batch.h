// Sprite drawings waiting to be blended into the back buffer. They are drawn
// in the order they were asked for when the engine next needs the buffer
// (QPainter drawing, a look at the pixels, the end of the frame). A large
// batch is drawn in horizontal bands by several threads at once; every pixel
// belongs to one band, so the result is the same as drawing one by one.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "sprite_raster.h"

namespace spritekern {

class SpriteBatch {
 public:
  // `threads`: bands drawn at the same time (1: all on the calling thread).
  // The helper threads start with the first batch that needs them.
  explicit SpriteBatch(int threads);
  ~SpriteBatch();
  SpriteBatch(const SpriteBatch&) = delete;
  SpriteBatch& operator=(const SpriteBatch&) = delete;

  // Queues a job; the queue is to be drawn first when it is Full().
  void Add(const SpriteJob& job);
  bool Empty() const { return jobs_.empty(); }
  bool Full() const { return jobs_.size() >= kMaxJobs; }
  // Keeps `owner` (texels a queued job reads) alive until the queue is drawn.
  void Pin(std::shared_ptr<const void> owner);
  // Draws the queued jobs, in order, and empties the queue.
  void Flush(const RasterTarget& target);

  static int DefaultThreads();

 private:
  static constexpr std::size_t kMaxJobs = 16384;
  static constexpr int kBandRows = 32;

  void DrawBands(int worker);
  void WorkerLoop(int worker);
  void StartWorkers();

  int threads_;
  std::vector<SpriteJob> jobs_;
  std::vector<std::shared_ptr<const void>> pins_;
  long long pixels_ = 0;  // rough count of pixels the queue covers

  // One flush in bands: the jobs each band touches, in queue order.
  RasterTarget target_;
  std::vector<std::vector<std::uint32_t>> bandJobs_;
  std::vector<std::vector<std::uint32_t>> scratch_;  // per worker
  std::atomic<int> nextBand_{0};
  int running_ = 0;
  unsigned generation_ = 0;
  bool stopping_ = false;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::vector<std::thread> workers_;
};

}  // namespace spritekern
