// When drawing a frame on more threads pays: a queue of sprite drawings
// covering `kpixels` thousand pixels of a 1024 x 724 back buffer, drawn
// (Flush) by `threads` threads whatever its size (0: as the engine decides,
// up to eight). Kinds: 0 part of an opaque backdrop (what a hall redraws
// where its frame changed), 1 turned, scaled and tinted 32 x 32 sprites.
// `wall_us` and `cpu_us` per frame, the CPU that of every thread; compare
// the rows of one size: the thread count where wall time first drops well
// below one thread's is where a second thread pays.
//
//   spritekern_draw_split_bench [--benchmark_...]
#include <benchmark/benchmark.h>

#include <QImage>
#include <algorithm>
#include <vector>

#include "sprite_batch.h"
#include "support/process_cpu.h"

namespace {

constexpr int kWidth = 1024, kHeight = 724;

QImage Backdrop() {
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) image.setPixel(x, y, qRgb(x / 4, y / 3, 90));
  return image;
}

QImage Ball() {
  QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const int d = (x - 16) * (x - 16) + (y - 16) * (y - 16);
      image.setPixel(x, y, d < 196 ? qRgba(90, 200, 255, 255) : d < 256 ? qRgba(60, 100, 128, 128) : 0);
    }
  return image;
}

spritekern::SpriteDrawing Drawing(const QImage& texture) {
  spritekern::SpriteDrawing d;
  d.texels = reinterpret_cast<const std::uint32_t*>(texture.constBits());
  d.texelStride = long(texture.bytesPerLine() / 4);
  d.textureWidth = texture.width(), d.textureHeight = texture.height();
  d.region = texture.rect();
  return d;
}

// The jobs of one frame of `pixels` pixels.
std::vector<spritekern::SpriteJob> Frame(int kind, long long pixels, const QImage& backdrop, const QImage& ball) {
  std::vector<spritekern::SpriteJob> jobs;
  bool skip = false;
  if (kind == 0) {
    // Rows of the backdrop, in rectangles a fifth of the width as damage comes.
    spritekern::SpriteJob whole;
    spritekern::SpriteJob::Make(Drawing(backdrop), kWidth, kHeight, whole, skip);
    const int w = kWidth / 5;
    for (long long done = 0, i = 0; done < pixels; ++i) {
      const int h = int(std::min<long long>(48, (pixels - done + w - 1) / w));
      spritekern::SpriteJob job = whole;
      job.ClipTo(QRect(int(i % 5) * w, int((i / 5) * 48 % kHeight), w, h));
      done += (long long)job.clip.width() * job.clip.height();
      jobs.push_back(job);
    }
  } else {
    spritekern::SpriteDrawing d = Drawing(ball);
    d.anchorX = d.anchorY = 16;
    d.argb = 0xC0FF8040u;
    for (long long done = 0, i = 0; done < pixels; ++i) {
      d.x = float((i * 37) % 1000 + 12), d.y = float((i * 53) % 700 + 12);
      d.rotation = float(i) * 0.1f, d.hscale = d.vscale = 1.25f;
      spritekern::SpriteJob job;
      if (!spritekern::SpriteJob::Make(d, kWidth, kHeight, job, skip) || skip) continue;
      done += (long long)job.clip.width() * job.clip.height();
      jobs.push_back(job);
    }
  }
  return jobs;
}

// (kind, thousands of pixels, threads; 0: the engine's choice of up to 8)
void BM_DrawFrame(benchmark::State& state) {
  const QImage backdrop = Backdrop(), ball = Ball();
  QImage back(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  back.fill(0xFF000000u);
  const int threads = int(state.range(2));
  spritekern::SpriteBatch batch(threads == 0 ? 8 : threads,
                                threads == 0 ? spritekern::SpriteBatch::kPixelsPerThread : 0);
  const std::vector<spritekern::SpriteJob> jobs = Frame(int(state.range(0)), state.range(1) * 1000, backdrop, ball);
  const spritekern::RasterTarget target{reinterpret_cast<std::uint32_t*>(back.bits()), long(back.bytesPerLine() / 4),
                                        kWidth, kHeight};
  auto draw = [&] {
    batch.SetTarget(target);
    for (const spritekern::SpriteJob& job : jobs) {
      batch.Next() = job;
      batch.Commit();
    }
    batch.Flush();
  };
  for (int i = 0; i < 5; ++i) draw();  // helpers started, caches warm
  const std::uint64_t wakeups0 = batch.HelperWakeups();
  const testsupport::CostMeter meter;
  for (auto _ : state) draw();
  const testsupport::CallCost frame = meter.PerCall(double(state.iterations()));
  state.counters["wall_us"] = frame.wallSeconds * 1e6;
  state.counters["cpu_us"] = frame.cpuSeconds * 1e6;
  state.counters["helpers"] = double(batch.HelperWakeups() - wakeups0) / double(state.iterations());
}
BENCHMARK(BM_DrawFrame)
    ->ArgsProduct({{0, 1}, {10, 20, 40, 80, 160, 320, 741}, {1, 2, 4, 8, 0}})
    ->ArgNames({"kind", "kpixels", "threads"})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
