// A rendered frame of three effects, saved as a picture for a person to
// look at (media_particles.png in the build folder), and checked for the
// shapes the effects should make.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdlib>

#include "particle_fixture.h"

namespace {

class ParticleRenderTest : public mediatest::ParticleEngineTest {};

int LitPixels(const QImage& image, QRect area) {
  int lit = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      QRgb p = image.pixel(x, y);
      if (qRed(p) + qGreen(p) + qBlue(p) > 60) ++lit;
    }
  }
  return lit;
}

TEST_F(ParticleRenderTest, ThreeEffectsInOneFrame) {
  engine->Release();
  engine = CreateEngineObject(320, 240, 1, nullptr);
  manager = std::make_unique<ParticleManager>(engine);
  QImage dot(9, 9, QImage::Format_ARGB32);
  dot.fill(Qt::transparent);
  {
    QPainter p(&dot);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(0.5, 0.5, 8, 8));
  }
  ASSERT_TRUE(dot.save(QString::fromStdString((folder / "dot.png").string())));

  // A fountain: upwards, gravity pulls the sparks back down, yellow to red.
  ParticleDescription fountain = mediatest::BasicDescription();
  fountain.emission = 200;
  fountain.particleLifeMin = 1.2f, fountain.particleLifeMax = 1.6f;
  fountain.spread = 0.5f;
  fountain.speedMin = 180, fountain.speedMax = 220;
  fountain.gravityMin = fountain.gravityMax = 260;
  fountain.sizeStart = 0.9f, fountain.sizeEnd = 0.3f;
  fountain.colorStart = CGXColor(1.0f, 1.0f, 0.2f, 1.0f);
  fountain.colorEnd = CGXColor(1.0f, 0.1f, 0.0f, 0.2f);
  mediatest::WriteDescription(folder / "fountain.psi", fountain);

  // A ring: all directions, tangential pull turns it into a swirl; blue.
  ParticleDescription ring = mediatest::BasicDescription();
  ring.emission = 150;
  ring.particleLifeMin = ring.particleLifeMax = 1.0f;
  ring.spread = 6.2831855f;
  ring.speedMin = ring.speedMax = 40;
  ring.tangentialAccelMin = ring.tangentialAccelMax = 60;
  ring.sizeStart = ring.sizeEnd = 0.6f;
  ring.colorStart = CGXColor(0.3f, 0.6f, 1.0f, 1.0f);
  ring.colorEnd = CGXColor(0.3f, 0.6f, 1.0f, 0.0f);
  mediatest::WriteDescription(folder / "ring.psi", ring);

  // A trail that keeps the sprite's green colour and only fades.
  ParticleDescription trail = mediatest::BasicDescription();
  trail.emission = 300;
  trail.particleLifeMin = trail.particleLifeMax = 0.8f;
  trail.speedMin = trail.speedMax = 5;
  trail.spread = 6.2831855f;
  trail.sizeStart = trail.sizeEnd = 0.7f;
  trail.colorStart = CGXColor(-1.0f, 0.0f, 0.0f, 1.0f);
  trail.colorEnd = CGXColor(-1.0f, 0.0f, 0.0f, 0.0f);
  mediatest::WriteDescription(folder / "trail.psi", trail);

  auto add = [&](const char* psi) {
    return manager->AddPS(Path(psi), Path("dot.png"), CGXRect(0, 0, 9, 9), 4.5f, 4.5f);
  };
  int f = add("fountain.psi"), r = add("ring.psi"), t = add("trail.psi");
  ASSERT_TRUE(f > 0 && r > 0 && t > 0);
  manager->Find(f)->FireAt(70, 220);
  manager->Find(r)->FireAt(170, 110);
  manager->Find(t)->sprite->SetColor(0xFF40FF60, -1);
  manager->Find(t)->FireAt(220, 40);
  for (int frame = 0; frame < 40; ++frame) {
    // The trail's emitter moves on a line: MoveTo without moving particles.
    manager->Find(t)->MoveTo(220 + frame * 2, 40 + frame * 4, false);
    manager->UpdateAll(ParticleManager::kFrameStep);
  }
  RenderFrame();
  const QImage& frame = engine->ShownFrame();
  std::string out =
      std::string(std::getenv("GX_TEST_BINARY_DIR") ? std::getenv("GX_TEST_BINARY_DIR") : ".") + "/media_particles.png";
  EXPECT_TRUE(frame.save(QString::fromStdString(out)));

  // The fountain rises well above its emitter and spreads both ways.
  EXPECT_GT(LitPixels(frame, QRect(40, 80, 60, 100)), 100);
  // The swirl fills the area around its centre.
  EXPECT_GT(LitPixels(frame, QRect(130, 70, 80, 80)), 200);
  // The trail lies along its path and is green.
  QRgb mid = frame.pixel(258, 116);
  EXPECT_GT(qGreen(mid), qRed(mid));
  EXPECT_GT(LitPixels(frame, QRect(240, 80, 40, 70)), 50);
  // Nothing far from all three.
  EXPECT_EQ(LitPixels(frame, QRect(0, 0, 30, 30)), 0);
}

}  // namespace
