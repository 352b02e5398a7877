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
    done_.store(0, std::memory_order_relaxed);
    const std::uint64_t generation = (claim_.load(std::memory_order_relaxed) >> 40) + 1;
    claim_.store(Claim(generation, std::uint64_t(bands), 0), std::memory_order_release);
    if (threads_ > 1 && pixels_ >= kParallelPixels) {
      if (workers_.empty()) StartWorkers();
      {
        std::lock_guard<std::mutex> lock(mutex_);
        ++wakeups_;
      }
      wake_.notify_all();
    }
    // This thread draws bands too; it waits only for bands others took.
    DrawBands(0);
    if (done_.load(std::memory_order_acquire) != bands) {
      std::unique_lock<std::mutex> lock(mutex_);
      finished_.wait(lock, [&] { return done_.load(std::memory_order_acquire) == bands; });
    }
  }
  jobs_.clear();
  pins_.clear();
  pixels_ = 0;
}

void SpriteBatch::DrawBands(int worker) {
  std::vector<std::uint32_t>& scratch = scratch_[std::size_t(worker)];
  std::uint64_t claim = claim_.load(std::memory_order_acquire);
  const std::uint64_t generation = claim >> 40;
  for (;;) {
    // Take the next band of this flush, if there is one.
    for (;;) {
      if ((claim >> 40) != generation) return;
      const std::uint64_t bands = (claim >> 20) & kClaimMask, next = claim & kClaimMask;
      if (next >= bands) return;
      if (claim_.compare_exchange_weak(claim, claim + 1, std::memory_order_acq_rel)) break;
    }
    const int band = int(claim & kClaimMask), bands = int((claim >> 20) & kClaimMask);
    const int top = band * kBandRows, bottom = std::min(top + kBandRows, target_.height);
    for (std::uint32_t i : bandJobs_[std::size_t(band)]) jobs_[i].Draw(target_, top, bottom, scratch);
    if (done_.fetch_add(1, std::memory_order_acq_rel) + 1 == bands) {
      std::lock_guard<std::mutex> lock(mutex_);
      finished_.notify_one();
    }
    claim = claim_.load(std::memory_order_acquire);
  }
}

void SpriteBatch::WorkerLoop(int worker) {
  unsigned seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || wakeups_ != seen; });
      if (stopping_) return;
      seen = wakeups_;
    }
    DrawBands(worker);
  }
}

}  // namespace spritekern
