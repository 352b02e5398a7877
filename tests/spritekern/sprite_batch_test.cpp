// The blitter's queue and its kept texels: drawing queued sprites in bands,
// on several threads, from ready-made tinted texels gives exactly the pixels
// of drawing them one at a time; the texel cache keeps what is asked for
// twice, within its budget.
#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "sprite_batch.h"
#include "texel_cache.h"

namespace spritekern {
namespace {

constexpr int kWidth = 320, kHeight = 240;

QImage Texture() {
  QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
  std::mt19937 rng(3);
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 24; ++x) {
      const int a = int(rng() % 256);
      image.setPixel(x, y,
                     qRgba(int(rng() % 256) * a / 255, int(rng() % 256) * a / 255, int(rng() % 256) * a / 255, a));
    }
  }
  return image;
}

// Clusters of particles: turned, scaled, unturned; a few colours that come
// again and again, and some seen once.
std::vector<SpriteDrawing> Scene(const QImage& texture) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const std::uint32_t palette[] = {0xFFFFFFFFu, 0xC0FFE64Cu, 0x80FF8000u, 0xFF40A0FFu};
  std::vector<SpriteDrawing> scene;
  for (int i = 0; i < 2500; ++i) {
    SpriteDrawing d;
    d.texels = reinterpret_cast<const std::uint32_t*>(texture.constBits());
    d.texelStride = long(texture.bytesPerLine() / 4);
    d.textureWidth = texture.width(), d.textureHeight = texture.height();
    d.region = i % 5 == 0 ? QRect(0, 0, 24, 24) : QRect(4, 4, 16, 16);
    d.argb = i % 7 == 0 ? (0xFF000000u | std::uint32_t(unit(rng) * 0xFFFFFF)) : palette[i % 4];
    d.anchorX = d.anchorY = 8;
    const int cluster = i % 6;
    const float angle = unit(rng) * 6.2831855f, radius = unit(rng) * 60;
    d.x = 60.0f + float(cluster % 3) * 100 + radius * std::cos(angle);
    d.y = 60.0f + float(cluster / 3) * 120 + radius * std::sin(angle);
    switch (i % 3) {
      case 0:
        d.rotation = unit(rng) * 6, d.hscale = d.vscale = 0.4f + unit(rng);
        break;
      case 1:
        d.hscale = 0.5f + unit(rng), d.vscale = 0.5f + unit(rng);
        break;
      case 2:
        break;  // unturned
    }
    d.painterSmooth = i % 2 == 0;
    scene.push_back(d);
  }
  return scene;
}

struct Mode {
  int threads;
  bool keepTexels;
  bool oneByOne;            // drawn as soon as queued
  bool allThreads = false;  // every queue on all threads, however short
};

QImage DrawScene(const std::vector<SpriteDrawing>& scene, Mode mode) {
  QImage back(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  back.fill(0xFF204060u);
  const RasterTarget target{reinterpret_cast<std::uint32_t*>(back.bits()), long(back.bytesPerLine() / 4), kWidth,
                            kHeight};
  SpriteBatch batch(mode.threads, mode.allThreads ? 0 : SpriteBatch::kPixelsPerThread);
  TexelCache cache(1u << 20);
  for (const SpriteDrawing& d : scene) {
    if (batch.Empty()) batch.SetTarget(target);
    SpriteJob& job = batch.Next();
    bool skip = false;
    if (!SpriteJob::Make(d, kWidth, kHeight, job, skip) || skip) continue;
    if (mode.keepTexels) {
      const auto& ready = cache.Find(1, d.texels, d.texelStride, d.region, d.argb);
      if (ready) {
        job.padded = ready->data();
        batch.Pin(ready);
      }
    }
    batch.Commit();
    if (mode.oneByOne || batch.Full()) batch.Flush();
  }
  batch.Flush();
  return back;
}

TEST(SpriteBatchTest, BandsThreadsAndKeptTexelsDrawAsOneAtATime) {
  const QImage texture = Texture();
  const std::vector<SpriteDrawing> scene = Scene(texture);
  const QImage reference = DrawScene(scene, {1, false, true});
  for (Mode mode :
       {Mode{1, false, false}, Mode{1, true, false}, Mode{3, true, false}, Mode{8, false, false}, Mode{8, true, false},
        Mode{8, true, true}, Mode{3, true, false, true}, Mode{8, false, true, true}}) {
    EXPECT_TRUE(DrawScene(scene, mode) == reference)
        << "threads " << mode.threads << " kept texels " << mode.keepTexels << " one by one " << mode.oneByOne
        << " all threads " << mode.allThreads;
  }
}

TEST(SpriteBatchTest, QueuesMoreJobsThanOneBatchHolds) {
  QImage texture = Texture();
  std::vector<SpriteDrawing> scene = Scene(texture);
  while (scene.size() < 40000) scene.insert(scene.end(), scene.begin(), scene.begin() + 2500);
  EXPECT_TRUE(DrawScene(scene, {4, true, false}) == DrawScene(scene, {1, false, true}));
}

TEST(TexelCacheTest, KeepsRegionsAskedForTwiceWithinItsBudget) {
  const QImage texture = Texture();
  const auto* texels = reinterpret_cast<const std::uint32_t*>(texture.constBits());
  const long stride = long(texture.bytesPerLine() / 4);
  const QRect region(2, 3, 10, 6);
  TexelCache cache(64 * 1024);
  EXPECT_EQ(cache.Find(7, texels, stride, region, 0xFF8040FFu), nullptr);  // first sight
  const auto kept = cache.Find(7, texels, stride, region, 0xFF8040FFu);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(cache.Find(7, texels, stride, region, 0x408040FFu), kept);  // alpha does not count

  // The copy: tinted texels, the edge ones repeated around them.
  std::vector<std::uint32_t> expected;
  PadTexels(texels, stride, region, 0x8040FF, expected);
  EXPECT_EQ(*kept, expected);
  ASSERT_EQ(kept->size(), std::size_t(12 * 8));
  const std::uint32_t corner = texels[3 * stride + 2];
  const std::uint32_t tinted = (corner & 0xFF000000u) | (((corner >> 16) & 0xFF) * 0x80 / 255) << 16 |
                               (((corner >> 8) & 0xFF) * 0x40 / 255) << 8 | (corner & 0xFF);
  EXPECT_EQ((*kept)[0], tinted);
  EXPECT_EQ((*kept)[12 + 1], tinted);

  // Many regions asked for twice: the oldest go, the total stays in the budget.
  for (int i = 0; i < 400; ++i) {
    for (int twice = 0; twice < 2; ++twice) cache.Find(7, texels, stride, region, 0xFF000000u | std::uint32_t(i));
    ASSERT_LE(cache.Bytes(), std::size_t(64 * 1024));
  }
  EXPECT_GT(cache.Count(), 50u);
  EXPECT_NE(kept->data(), nullptr);  // still valid for whoever holds it

  // Larger than a quarter of the budget: never kept.
  TexelCache small(1024);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(small.Find(7, texels, stride, QRect(0, 0, 24, 24), 0xFFFFFFFFu), nullptr);
}

}  // namespace
}  // namespace spritekern
