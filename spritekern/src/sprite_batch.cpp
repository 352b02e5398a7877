#include "sprite_batch.h"

#include <algorithm>
#include <cstdlib>

#include "common/text.h"

namespace spritekern {

namespace {

// Below this many pixels the queue is drawn by the caller alone: waking the
// helpers would cost more than it saves.
constexpr long long kParallelPixels = 60000;

}  // namespace

int SpriteBatch::DefaultThreads() {
  // GX_DRAW_THREADS names the count (1..8); else the processors, at most eight.
  if (const char* text = std::getenv("GX_DRAW_THREADS")) {
    const int n = common::ReadLeadingInt(text);
    if (n >= 1) return std::min(n, 8);
  }
  unsigned n = std::thread::hardware_concurrency();
  return int(std::clamp(n, 1u, 8u));
}

SpriteBatch::SpriteBatch(int threads) : threads_(std::max(threads, 1)), scratch_(std::size_t(threads_)) {}

SpriteBatch::~SpriteBatch() { StopWorkers(); }

void SpriteBatch::StopWorkers() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : workers_) t.join();
  workers_.clear();
  stopping_ = false;
}

void SpriteBatch::SetTarget(const RasterTarget& target) {
  const int bands = (target.height + kBandRows - 1) / kBandRows;
  if (bands != bandCount_) {
    StopWorkers();  // no helper may hold a band while they change
    bands_ = std::make_unique<Band[]>(std::size_t(bands));
    bandCount_ = bands;
  }
  target_ = target;
}

SpriteJob& SpriteBatch::Next() {
  if (!jobs_) jobs_ = std::make_unique<SpriteJob[]>(kMaxJobs);
  return jobs_[count_];
}

void SpriteBatch::Commit() {
  const SpriteJob& job = jobs_[count_];
  long long pixels = (long long)job.clip.width() * job.clip.height();
  // A batch covers a part of its area; its pictures tell how much.
  if (job.kind == SpriteJob::kBatch) {
    long long covered = 0;
    for (int i = 0; i < job.itemCount; ++i) covered += (long long)job.items[i].width * job.items[i].height;
    pixels = std::min(pixels, covered);
  }
  // A fill costs a small part of what blending a sprite's pixels does.
  pixels_ += job.kind == SpriteJob::kFill ? pixels / 16 : pixels;
  ++count_;
}

void SpriteBatch::Pin(const std::shared_ptr<const std::vector<std::uint32_t>>& texels) {
  if (pins_.empty() || pins_.back() != texels) pins_.push_back(texels);
}

void SpriteBatch::Flush() {
  if (count_ == 0) return;
  final_.store(count_, std::memory_order_release);
  published_.store(count_, std::memory_order_release);
  if (threads_ > 1 && pixels_ >= kParallelPixels) {
    if (workers_.empty()) {
      for (int worker = 1; worker < threads_; ++worker) workers_.emplace_back([this, worker] { WorkerLoop(worker); });
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++wakeups_;
    }
    wake_.notify_all();
  }
  // This thread draws too; then it waits for the bands the helpers hold.
  Work(0);
  if (!AllDrawn(count_)) {
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [this] { return AllDrawn(count_); });
  }
  published_.store(0, std::memory_order_release);
  final_.store(-1, std::memory_order_release);
  for (int b = 0; b < bandCount_; ++b) bands_[std::size_t(b)].drawn.store(0, std::memory_order_release);
  count_ = 0;
  pixels_ = 0;
  pins_.clear();
}

bool SpriteBatch::AllDrawn(int count) const {
  for (int b = 0; b < bandCount_; ++b) {
    const Band& band = bands_[std::size_t(b)];
    if (band.busy.load(std::memory_order_acquire) || band.drawn.load(std::memory_order_acquire) != count) return false;
  }
  return true;
}

bool SpriteBatch::Work(int worker) {
  std::vector<std::uint32_t>& scratch = scratch_[std::size_t(worker)];
  bool any = false;
  for (bool drew = true; drew;) {
    drew = false;
    const int published = published_.load(std::memory_order_acquire);
    // Each thread takes its own bands first (b % threads), so a band's rows
    // stay with one thread from flush to flush, then helps with the rest.
    for (int pass = 0; pass < 2; ++pass) {
      for (int b = 0; b < bandCount_; ++b) {
        if ((b % threads_ == worker) != (pass == 0)) continue;
        drew |= DrawBand(b, published, scratch);
      }
    }
    any |= drew;
  }
  return any;
}

bool SpriteBatch::DrawBand(int b, int published, std::vector<std::uint32_t>& scratch) {
  Band& band = bands_[std::size_t(b)];
  if (band.drawn.load(std::memory_order_relaxed) >= published) return false;
  if (band.busy.exchange(true, std::memory_order_acquire)) return false;
  // The band is this thread's until `busy` is cleared: its jobs in order.
  const int from = band.drawn.load(std::memory_order_relaxed);
  const int to = published_.load(std::memory_order_acquire);
  if (to > from) {
    const int top = b * kBandRows, bottom = std::min(top + kBandRows, target_.height);
    for (int i = from; i < to; ++i) {
      const SpriteJob& job = jobs_[std::size_t(i)];
      if (job.clip.top() < bottom && job.clip.bottom() >= top) job.Draw(target_, top, bottom, scratch);
    }
    band.drawn.store(to, std::memory_order_release);
  }
  band.busy.store(false, std::memory_order_release);
  if (to == final_.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> lock(mutex_);
    finished_.notify_all();
  }
  return true;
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
    Work(worker);
  }
}

}  // namespace spritekern
