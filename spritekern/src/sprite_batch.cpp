#include "sprite_batch.h"

#include <algorithm>

namespace spritekern {

namespace {

// Below this many pixels a batch is drawn on the calling thread: waking the
// others would cost more than it saves.
constexpr long long kParallelPixels = 40000;

}  // namespace

int SpriteBatch::DefaultThreads() {
  unsigned n = std::thread::hardware_concurrency();
  return int(std::clamp(n, 1u, 8u));
}

SpriteBatch::SpriteBatch(int threads) : threads_(std::max(threads, 1)), scratch_(std::size_t(threads_)) {}

void SpriteBatch::StartWorkers() {
  for (int worker = 1; worker < threads_; ++worker) workers_.emplace_back([this, worker] { WorkerLoop(worker); });
}

SpriteBatch::~SpriteBatch() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void SpriteBatch::Add(const SpriteJob& job) {
  jobs_.push_back(job);
  pixels_ += (long long)job.bounds.width() * job.bounds.height();
}

void SpriteBatch::Pin(std::shared_ptr<const void> owner) {
  if (pins_.empty() || pins_.back() != owner) pins_.push_back(std::move(owner));
}

void SpriteBatch::Flush(const RasterTarget& target) {
  if (jobs_.empty()) return;
  if (jobs_.size() < 16) {
    for (const SpriteJob& job : jobs_) job.Draw(target, 0, target.height, scratch_[0]);
  } else {
    // Each band keeps the jobs that reach into it, in queue order.
    const int bands = (target.height + kBandRows - 1) / kBandRows;
    if (int(bandJobs_.size()) < bands) bandJobs_.resize(std::size_t(bands));
    for (int b = 0; b < bands; ++b) bandJobs_[std::size_t(b)].clear();
    for (std::size_t i = 0; i < jobs_.size(); ++i) {
      const QRect& r = jobs_[i].bounds;
      for (int b = r.top() / kBandRows; b <= r.bottom() / kBandRows; ++b) {
        bandJobs_[std::size_t(b)].push_back(std::uint32_t(i));
      }
    }
    target_ = target;
    const bool parallel = threads_ > 1 && pixels_ >= kParallelPixels;
    if (parallel && workers_.empty()) StartWorkers();
    nextBand_.store(0);
    if (parallel) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = int(workers_.size());
        ++generation_;
      }
      wake_.notify_all();
    }
    DrawBands(0);
    if (parallel) {
      std::unique_lock<std::mutex> lock(mutex_);
      done_.wait(lock, [this] { return running_ == 0; });
    }
  }
  jobs_.clear();
  pins_.clear();
  pixels_ = 0;
}

void SpriteBatch::DrawBands(int worker) {
  const int bands = (target_.height + kBandRows - 1) / kBandRows;
  std::vector<std::uint32_t>& scratch = scratch_[std::size_t(worker)];
  for (int b = nextBand_.fetch_add(1); b < bands; b = nextBand_.fetch_add(1)) {
    const int top = b * kBandRows, bottom = std::min(top + kBandRows, target_.height);
    for (std::uint32_t i : bandJobs_[std::size_t(b)]) jobs_[i].Draw(target_, top, bottom, scratch);
  }
}

void SpriteBatch::WorkerLoop(int worker) {
  unsigned seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) return;
      seen = generation_;
    }
    DrawBands(worker);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (--running_ == 0) done_.notify_one();
    }
  }
}

}  // namespace spritekern
