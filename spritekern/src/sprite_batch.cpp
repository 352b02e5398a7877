#include "sprite_batch.h"

#include <algorithm>
#include <cstdlib>

#include "common/text.h"

namespace spritekern {

int SpriteBatch::DefaultThreads() {
  // GX_DRAW_THREADS names the count (1..8); else the processors, at most eight.
  if (const char* text = std::getenv("GX_DRAW_THREADS")) {
    const int n = common::ReadLeadingInt(text);
    if (n >= 1) return std::min(n, 8);
  }
  unsigned n = std::thread::hardware_concurrency();
  return int(std::clamp(n, 1u, 8u));
}

SpriteBatch::SpriteBatch(int threads, long long pixelsPerThread)
    : threads_(std::max(threads, 1)),
      pixelsPerThread_(std::max(pixelsPerThread, 0LL)),
      scratch_(std::size_t(threads_)) {}

SpriteBatch::~SpriteBatch() { StopWorkers(); }

void SpriteBatch::StopWorkers() {
  stopping_.store(true, std::memory_order_release);
  for (auto& helper : helpers_) {
    helper->wake.release();
    helper->thread.join();
  }
  helpers_.clear();
  stopping_.store(false, std::memory_order_release);
}

int SpriteBatch::ThreadsFor(long long pixels) const {
  if (pixelsPerThread_ == 0) return threads_;
  return int(std::clamp<long long>(pixels / pixelsPerThread_, 1, threads_));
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
  // Pixels as plain blits: a filtered pixel of a turned or scaled sprite
  // costs about eight, a fill's a small part of one.
  switch (job.kind) {
    case SpriteJob::kFill:
      pixels_ += pixels / 16;
      break;
    case SpriteJob::kScaled:
    case SpriteJob::kTurned:
      pixels_ += pixels * 8;
      break;
    default:
      pixels_ += pixels;
  }
  ++count_;
}

void SpriteBatch::Pin(const std::shared_ptr<const std::vector<std::uint32_t>>& texels) {
  if (pins_.empty() || pins_.back() != texels) pins_.push_back(texels);
}

void SpriteBatch::Flush() {
  if (count_ == 0) return;
  final_.store(count_, std::memory_order_release);
  published_.store(count_, std::memory_order_release);
  const int drawing = ThreadsFor(pixels_);
  drawing_.store(drawing, std::memory_order_release);
  while (int(helpers_.size()) < drawing - 1) {
    auto helper = std::make_unique<Helper>();
    helper->worker = int(helpers_.size()) + 1;
    Helper& h = *helper;
    helper->thread = std::thread([this, &h] { HelperLoop(h); });
    helpers_.push_back(std::move(helper));
  }
  for (int worker = 1; worker < drawing; ++worker) helpers_[std::size_t(worker - 1)]->wake.release();
  wakeups_ += std::uint64_t(drawing - 1);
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
  const int drawing = drawing_.load(std::memory_order_acquire);
  for (bool drew = true; drew;) {
    drew = false;
    const int published = published_.load(std::memory_order_acquire);
    // Each thread takes its own bands first (b % threads drawing), so a
    // band's rows stay with one thread from flush to flush, then helps
    // with the rest.
    for (int pass = 0; pass < 2; ++pass) {
      for (int b = 0; b < bandCount_; ++b) {
        if ((b % drawing == worker) != (pass == 0)) continue;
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

void SpriteBatch::HelperLoop(Helper& helper) {
  for (;;) {
    helper.wake.acquire();
    if (stopping_.load(std::memory_order_acquire)) return;
    Work(helper.worker);
  }
}

}  // namespace spritekern
