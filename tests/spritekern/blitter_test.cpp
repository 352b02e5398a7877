// The engine's own sprite blitter against QPainter drawing the same sprites
// one at a time (ENGINE_SWITCH_BLITTER off): unturned sprites come out pixel
// for pixel; turned and scaled ones cover the same pixels but for some whose
// centre lies on an edge, and their colours agree to a level.
#include <QImage>
#include <algorithm>
#include <cmath>
#include <random>

#include "engine_fixture.h"

namespace {

// 40 x 40 texels: opaque, clear and half-clear ones, random colours.
QImage Atlas(bool opaqueish) {
  QImage image(40, 40, QImage::Format_ARGB32);
  std::mt19937 rng(7);
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 40; ++x) {
      int pick = int(rng() % 4);
      int a = opaqueish ? 64 + int(rng() % 192) : pick == 0 ? 255 : pick == 1 ? 0 : int(rng() % 256);
      image.setPixel(x, y, qRgba(int(rng() % 256), int(rng() % 256), int(rng() % 256), a));
    }
  }
  return image;
}

struct Drawing {
  QRect region;
  std::uint32_t argb;
  float anchorX, anchorY, x, y, rotation = 0, scale = 1, vscale = 0;
};

class BlitterTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 96, kHeight = 80;

  void SetUp() override {
    folder.Write("atlas.png", PngBytes(Atlas(false)));
    folder.Write("solid.png", PngBytes(Atlas(true)));
    blitter = CreateEngineObject(kWidth, kHeight, 1, nullptr);
    painter = CreateEngineObject(kWidth, kHeight, 1, nullptr);
    ASSERT_TRUE(blitter && painter);
    painter->SetSwitch(ENGINE_SWITCH_BLITTER, false);
  }
  void TearDown() override {
    blitter->Release();
    painter->Release();
  }

  // Stripes of colour under the sprites, in both engines.
  void Backdrop() {
    for (IGXEngine* e : {blitter, painter}) {
      for (int i = 0; i < kWidth; i += 8) {
        e->FillRect(CGXRect(float(i), 0, float(i + 8), float(kHeight)), 0xFF000000u | std::uint32_t(i * 0x020305));
      }
    }
  }
  void Draw(const char16_t* texture, const Drawing& d) {
    for (IGXEngine* e : {blitter, painter}) {
      ISprite* s = e->CreateSprite(texture, float(d.region.x()), float(d.region.y()), float(d.region.width()),
                                   float(d.region.height()));
      s->SetAnchor(d.anchorX, d.anchorY);
      s->SetColor(d.argb, -1);
      e->DrawSprite(s, d.x, d.y, d.rotation, d.scale, d.vscale);
    }
  }
  // Pixels that differ between the two back buffers.
  int Differences() const {
    const QImage &a = blitter->BackBuffer(), &b = painter->BackBuffer();
    int n = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) n += a.pixel(x, y) != b.pixel(x, y);
    return n;
  }

  testsupport::ProgramFolder folder;
  IGXEngine* blitter = nullptr;
  IGXEngine* painter = nullptr;
};

// Unturned sprites of an atlas region: tints, fades, anchors and positions
// on and between pixels (halves round away from zero), at the edges and
// partly outside; with the smooth hint off and, after a turned sprite, on.
TEST_F(BlitterTest, UnturnedSpritesMatchQPainterExactly) {
  const Drawing cases[] = {
      {QRect(0, 0, 40, 40), 0xFFFFFFFFu, 0, 0, 10, 10},
      {QRect(3, 5, 17, 9), 0xFFFFFFFFu, 0, 0, 20.3f, 7.8f},
      {QRect(3, 5, 17, 9), 0xFF808040u, 8.5f, 4.5f, 30, 30},
      {QRect(10, 2, 12, 20), 0x80FFFFFFu, 6, 10, 40.5f, 41.5f},
      {QRect(10, 2, 12, 20), 0x64C0FF20u, 2.25f, 0.5f, 50.5f, 20},
      {QRect(1, 1, 16, 16), 0xFFFFFFFFu, 8, 8, 2.5f, 3.5f},    // partly off the left and top
      {QRect(1, 1, 16, 16), 0xC0FF0000u, 8, 8, -5.5f, 70.5f},  // halves below zero
      {QRect(1, 1, 16, 16), 0xFF00FFFFu, 0, 0, 95.4f, 79.4f},  // a corner past the last pixel
      {QRect(1, 1, 16, 16), 0xFFFFFFFFu, 0, 0, 94.6f, 78.6f},
      {QRect(20, 20, 20, 20), 0x01FFFFFFu, 0, 0, 60, 60},     // almost clear
      {QRect(5, 30, 2, 1), 0xFFFFFFFFu, 0, 0, 70.5f, 10.5f},  // a thin region
  };
  for (bool smooth : {true, false}) {
    for (IGXEngine* e : {blitter, painter}) e->SetSwitch(ENGINE_SWITCH_SMOOTH, smooth);
    for (bool afterTurn : {false, true}) {
      for (IGXEngine* e : {blitter, painter}) {
        e->TickStep4();  // a new frame: the smooth hint is off again
        e->TickStep3();
      }
      Backdrop();
      // A turned sprite out of sight leaves the hint on.
      if (afterTurn) Draw(u"atlas.png", {QRect(0, 0, 8, 8), 0xFFFFFFFFu, 4, 4, -50, -50, 0.3f, 1.5f});
      for (const Drawing& d : cases) {
        Draw(u"atlas.png", d);
        ASSERT_EQ(Differences(), 0) << "smooth " << smooth << " after a turn " << afterTurn << " region "
                                    << d.region.x() << "," << d.region.y() << " at " << d.x << "," << d.y;
      }
    }
  }
}

// A tinted, turned, scaled and faded sprite (and its variants): the pixels
// both draw agree within one level (QPainter's filter weights are copied);
// a pixel only one draws lies on the sprite's edge in the other's picture.
TEST_F(BlitterTest, TurnedAndScaledSpritesMatchQPainter) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  int covered = 0, coverageDiffers = 0;
  for (int n = 0; n < 60; ++n) {
    for (IGXEngine* e : {blitter, painter}) e->TickStep3();
    Backdrop();
    Drawing d{QRect(int(unit(rng) * 20), int(unit(rng) * 20), 8 + int(unit(rng) * 12), 8 + int(unit(rng) * 12)),
              (std::uint32_t(40 + unit(rng) * 215) << 24) | std::uint32_t(unit(rng) * 0xFFFFFF),
              0,
              0,
              20 + unit(rng) * 56,
              20 + unit(rng) * 40};
    d.anchorX = unit(rng) * float(d.region.width()), d.anchorY = unit(rng) * float(d.region.height());
    switch (n % 4) {
      case 0:
        d.rotation = 0.7f, d.scale = 1.6f;
        break;  // turned and scaled up
      case 1:
        d.rotation = -2.5f + unit(rng), d.scale = 0.6f;
        break;  // turned and scaled down
      case 2:
        d.scale = 0.5f + unit(rng) * 2, d.vscale = 0.5f + unit(rng) * 2;
        break;  // scaled only
      case 3:
        d.rotation = unit(rng) * 6, d.scale = 1.2f, d.vscale = 0.8f;
        break;  // turned, uneven scale
    }
    Draw(u"solid.png", d);
    QImage backdrop(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (int x = 0; x < kWidth; ++x)
      for (int y = 0; y < kHeight; ++y) backdrop.setPixel(x, y, 0xFF000000u | std::uint32_t((x / 8 * 8) * 0x020305));
    const QImage &a = blitter->BackBuffer(), &b = painter->BackBuffer();
    auto drawnIn = [&](const QImage& image, int x, int y) {
      return x >= 0 && y >= 0 && x < kWidth && y < kHeight && image.pixel(x, y) != backdrop.pixel(x, y);
    };
    auto onEdge = [&](const QImage& image, int x, int y) {
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if ((dx || dy) && drawnIn(image, x + dx, y + dy) != drawnIn(image, x, y)) return true;
      return false;
    };
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const bool inA = drawnIn(a, x, y), inB = drawnIn(b, x, y);
        covered += inB;
        if (inA && inB) {
          const QRgb pa = a.pixel(x, y), pb = b.pixel(x, y);
          for (int shift = 0; shift < 32; shift += 8) {
            ASSERT_LE(std::abs(int((pa >> shift) & 0xFF) - int((pb >> shift) & 0xFF)), 1)
                << "case " << n << " at " << x << "," << y;
          }
        } else if (inA != inB) {
          ++coverageDiffers;
          ASSERT_TRUE(onEdge(a, x, y) && onEdge(b, x, y)) << "case " << n << " at " << x << "," << y;
        }
      }
    }
  }
  EXPECT_GT(covered, 5000);
  EXPECT_LT(coverageDiffers, covered / 200);  // well under one pixel in 200
}

// Turned or scaled without smoothing is left to QPainter: the same pixels.
TEST_F(BlitterTest, UnsmoothedTransformsAreQPaintersOwn) {
  for (IGXEngine* e : {blitter, painter}) e->SetSwitch(ENGINE_SWITCH_SMOOTH, false);
  Backdrop();
  Draw(u"atlas.png", {QRect(2, 2, 20, 14), 0xC0FF8040u, 10, 7, 40, 40, 0.9f, 1.7f});
  Draw(u"atlas.png", {QRect(2, 2, 20, 14), 0xFFFFFFFFu, 0, 0, 5, 5, 0, 2.0f, 0.5f});
  EXPECT_EQ(Differences(), 0);
}

}  // namespace
