// Sprite drawings waiting to be blended into the back buffer. They are drawn
// in the order they were asked for when the engine next needs the buffer
// (QPainter drawing, a look at the pixels, the end of the frame). A large
// batch is drawn in horizontal bands by several threads at once; every pixel
// belongs to one band, so the result is the same as drawing one by one.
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
  // Bands are taken from one word: flush number (24 bits), bands (20), next
  // band (20). A helper that wakes late finds its flush over or its bands
  // taken and changes nothing; the caller waits only for bands taken.
  static constexpr std::uint64_t kClaimMask = (1u << 20) - 1;
  static std::uint64_t Claim(std::uint64_t flush, std::uint64_t bands, std::uint64_t next) {
    return ((flush & 0xFFFFFF) << 40) | (bands << 20) | next;
  }
  std::atomic<std::uint64_t> claim_{0};
  std::atomic<int> done_{0};  // bands of this flush drawn
  unsigned wakeups_ = 0;
  bool stopping_ = false;
  std::mutex mutex_;
  std::condition_variable wake_, finished_;
  std::vector<std::thread> workers_;
};

}  // namespace spritekern
