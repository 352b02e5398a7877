// Frames drawn again only where they changed: a frame whose drawings are
// those of the last one is neither drawn nor shown; a changed one is drawn
// again where its changed drawings were and are, and comes out as a full
// redraw of it would; with the blitter off, QPainter draws everything.
#include <QPaintEvent>
#include <QPainter>
#include <QTest>
#include <QWidget>
#include <cmath>
#include <functional>
#include <string>

#include "engine_fixture.h"
#include "engine_impl.h"
#include "platform/codepage.h"

namespace {

// The backdrop has the size of the frame, so drawn at (0, 0) it covers every pixel.
constexpr int kWidth = 120, kHeight = 90;

// An opaque backdrop with a gradient, so that wrong pixels show.
QImage Backdrop() {
  QImage image(kWidth, kHeight, QImage::Format_ARGB32);
  // Red reaches 2 * 119 = 238 and green 2 * 89 = 178, so neither wraps and no two pixels share a
  // colour: a backdrop restored even one pixel off is counted as a difference.
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) image.setPixel(x, y, qRgb(x * 2, y * 2, (x + y) % 256));
  return image;
}

using Scene = std::function<void(IGXEngine&)>;

// Engines made here have no event receiver. The fixture keeps every engine it makes and releases
// them after the test, so tests may make as many as they like and must not release them.
class FrameDamageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.Write("bg.png", PngBytes(Backdrop()));
    folder.Write("ball.png", PngBytes(SoftBallImage()));
  }
  IGXEngine* Make() {
    IGXEngine* e = CreateEngineObject(kWidth, kHeight, 1, nullptr);
    engines.push_back(e);
    return e;
  }
  void TearDown() override {
    for (IGXEngine* e : engines) e->Release();
  }
  // One frame as the main window runs it.
  static void Frame(IGXEngine& e, const Scene& scene) {
    // Step 3 opens the frame and step 4 closes and shows it, so the scene has to draw between
    // them. Steps 1 and 2 are left out, as these scenes need no update callback.
    e.TickStep3();
    scene(e);
    e.TickStep4();
  }
  // Sprites are made once per engine and name.
  static ISprite* Sprite(IGXEngine& e, const char16_t* name, float ax = 8, float ay = 8) {
    // The default anchor (8, 8) is the centre of the 16 x 16 ball, so positions name the ball's
    // middle; the backdrop passes (0, 0) instead.
    ISprite* s = e.CreateSprite(name, 0, 0, 0, 0);
    s->SetAnchor(ax, ay);
    return s;
  }
  // Counts unequal pixels exactly, without tolerance. Both pictures must be of the frame's size.
  static int Differences(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) n += a.pixel(x, y) != b.pixel(x, y);
    return n;
  }

  testsupport::ProgramFolder folder;
  std::vector<IGXEngine*> engines;
};

// Counts the paint events of a widget and where they painted.
class PaintCounter : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      ++paints;
      painted = static_cast<QPaintEvent*>(event)->region().boundingRect();
    }
    // False lets the event go on to the canvas, which still paints itself.
    return false;
  }
  int paints = 0;
  QRect painted;
};

TEST_F(FrameDamageTest, AnUnchangedFrameIsNeitherDrawnNorShownButItsCallbacksRun) {
  IGXEngine* e = Make();
  QWidget window;
  window.resize(kWidth, kHeight);
  ASSERT_TRUE(e->AttachWindow(&window));
  window.show();
  QWidget* canvas = window.findChild<QWidget*>();
  ASSERT_NE(canvas, nullptr);
  PaintCounter counter;
  canvas->installEventFilter(&counter);

  ISprite* bg = Sprite(*e, u"bg.png", 0, 0);
  ISprite* ball = Sprite(*e, u"ball.png");
  float ballX = 30;
  int updates = 0, begins = 0, ends = 0;
  // The callbacks count and return true in one expression, since the counter is above zero after
  // the first step.
  e->SetCallback(ENGINE_CB_FRAME_UPDATE, [&] { return ++updates > 0; });
  e->SetCallback(ENGINE_CB_BEGIN_RENDER, [&] {
    ++begins;
    e->DrawSprite(bg, 0, 0, 0, 1, 0);
    e->DrawSprite(ball, ballX, 40, 0.5f, 1.2f, 0);
    e->DrawText(u"hall", 70, 10, 14, 0xFFFFFFFFu);
    e->FillRect(CGXRect(5, 70, 25, 80), 0x80FF0000u);
    return true;
  });
  e->SetCallback(ENGINE_CB_END_RENDER, [&] { return ++ends > 0; });
  auto tick = [&] {
    e->TickStep1(0);
    e->TickStep2(0);
    e->TickStep3();
    e->TickStep4();
  };

  tick();
  EXPECT_EQ(e->PresentedCount(), 1u);
  // Painting happens later, from the event loop, so the test waits for it instead of expecting it
  // right after the tick.
  ASSERT_TRUE(QTest::qWaitFor([&] { return counter.paints > 0; }, 10000));
  const int paintsAfterFirst = counter.paints;
  // A deep copy, so the comparison below is with the pixels of this moment even if the engine
  // draws into its frame again.
  const QImage first = e->ShownFrame().copy();

  for (int i = 0; i < 3; ++i) tick();
  // Gives a repaint that was wrongly asked for the chance to arrive before the paints are counted.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(updates, 4);
  EXPECT_EQ(begins, 4);
  EXPECT_EQ(ends, 4);
  EXPECT_EQ(e->FrameCount(), 4u);
  EXPECT_EQ(e->PresentedCount(), 1u) << "unchanged frames are not shown";
  EXPECT_EQ(counter.paints, paintsAfterFirst) << "nothing repainted";
  EXPECT_TRUE(e->ShownFrame() == first);

  // A moved sprite: only its old and new places are drawn and shown again.
  ballX = 36;
  tick();
  EXPECT_EQ(e->PresentedCount(), 2u);
  const CGXRect shown = e->LastPresentedBounds();
  EXPECT_LT(shown.GetWidth() * shown.GetHeight(), kWidth * kHeight / 3.0f);
  // The ball's 16 pixel square at scale 1.2 reaches 9.6 from its centre, and turned by 0.5 it
  // reaches 9.6 * (cos 0.5 + sin 0.5), about 13. The bounds must therefore take in 12 pixels left
  // of the old place at 30 and 12 right of the new one at 36.
  EXPECT_LE(shown.left, 30 - 12);
  EXPECT_GE(shown.right, 36 + 12);
  ASSERT_TRUE(QTest::qWaitFor([&] { return counter.paints > paintsAfterFirst; }, 10000));
  // What Qt really repainted has to lie inside the part that the engine reports as changed.
  EXPECT_TRUE(
      QRect(int(shown.left), int(shown.top), int(shown.GetWidth()), int(shown.GetHeight())).contains(counter.painted))
      << "the canvas repaints the changed part only";
}

struct ChangeCase {
  const char* name;
  Scene before, after;
};

// Frames with a backdrop under the changing drawings; each second frame
// is compared with a fresh engine that draws it whole.
TEST_F(FrameDamageTest, AChangedFrameComesOutAsAFullRedrawOfIt) {
  auto backdrop = [](IGXEngine& e) { e.DrawSprite(Sprite(e, u"bg.png", 0, 0), 0, 0, 0, 1, 0); };
  auto ball = [](IGXEngine& e, float x, float y, float rotation = 0, float scale = 1,
                 std::uint32_t argb = 0xFFFFFFFFu) {
    ISprite* s = Sprite(e, u"ball.png");
    s->SetColor(argb, -1);
    e.DrawSprite(s, x, y, rotation, scale, 0);
  };
  auto text = [](IGXEngine& e, const char16_t* t, float x) { e.DrawText(t, x, 60, 14, 0xFFFFFF80u); };
  auto batch = [](IGXEngine& e, float dx) {
    ISprite* s = Sprite(e, u"ball.png");
    std::vector<SpriteInstance> many;
    // Four rows of ten, 4 pixels apart across and 5 down, so the 16 pixel balls overlap and their
    // order shows. The colour falls by 0x030201 a step, at most 0x75 in red after 39 steps, so
    // nothing is borrowed from the alpha byte.
    for (int i = 0; i < 40; ++i)
      many.push_back({10.0f + float(i % 10) * 4 + dx, 20.0f + float(i / 10) * 5, float(i) * 0.3f,
                      0.5f + float(i % 5) * 0.1f, 0xC0FFFFFFu - std::uint32_t(i) * 0x030201u});
    e.DrawSprites(s, many.data(), many.size());
  };
  // Most cases keep some drawings unchanged beside, under or over the changed one. These must be
  // drawn again inside the damaged part, in their old order, or the picture differs from the full
  // redraw.
  const ChangeCase cases[] = {
      {"plain sprite moved", [&](IGXEngine& e) { backdrop(e), ball(e, 20, 20), ball(e, 90, 70); },
       [&](IGXEngine& e) { backdrop(e), ball(e, 27, 24), ball(e, 90, 70); }},
      {"turned, scaled, tinted sprite moved by a fraction over another",
       [&](IGXEngine& e) { backdrop(e), ball(e, 50, 40), ball(e, 55, 45, 0.7f, 1.6f, 0xC080FF40u); },
       [&](IGXEngine& e) { backdrop(e), ball(e, 50, 40), ball(e, 57.3f, 44.6f, 0.7f, 1.6f, 0xC080FF40u); }},
      {"colour changed", [&](IGXEngine& e) { backdrop(e), ball(e, 60, 30, 0, 1, 0xFFFF0000u); },
       [&](IGXEngine& e) { backdrop(e), ball(e, 60, 30, 0, 1, 0x8000FF00u); }},
      {"text changed", [&](IGXEngine& e) { backdrop(e), text(e, u"12:00:01", 10), ball(e, 40, 65); },
       [&](IGXEngine& e) { backdrop(e), text(e, u"12:00:02", 10), ball(e, 40, 65); }},
      {"a drawing gone", [&](IGXEngine& e) { backdrop(e), ball(e, 20, 20), ball(e, 70, 50), ball(e, 100, 20); },
       [&](IGXEngine& e) { backdrop(e), ball(e, 20, 20), ball(e, 100, 20); }},
      {"a drawing added in the middle", [&](IGXEngine& e) { backdrop(e), ball(e, 20, 20), text(e, u"x", 50); },
       [&](IGXEngine& e) { backdrop(e), ball(e, 20, 20), ball(e, 50, 62, 0.2f), text(e, u"x", 50); }},
      {"rectangles moved",
       [&](IGXEngine& e) {
         backdrop(e), e.FillRect(CGXRect(10, 10, 40, 30), 0x8040A0FFu),
             e.DrawRect(CGXRect(60, 60, 90, 80), 0xFFFFFFFFu);
       },
       [&](IGXEngine& e) {
         // The half pixel makes the rectangle's left and right edges fall inside pixels, so the
         // damaged part has to take in partly covered ones.
         backdrop(e), e.FillRect(CGXRect(14.5f, 12, 44.5f, 32), 0x8040A0FFu),
             e.DrawRect(CGXRect(61, 60, 91, 80), 0xFFFFFFFFu);
       }},
      {"a batch of sprites moved", [&](IGXEngine& e) { backdrop(e), batch(e, 0), ball(e, 60, 45); },
       [&](IGXEngine& e) { backdrop(e), batch(e, 3.4f), ball(e, 60, 45); }},
      {"an overlay's content changed",
       [&](IGXEngine& e) {
         // Both frames use the same rectangle, and the painting functions cannot be compared with
         // each other. The number, 1 here and 2 in the second frame, is what tells the two
         // contents apart.
         backdrop(e), e.DrawOverlay(CGXRect(20, 20, 80, 50), 1,
                                    [](QPainter& p) { p.fillRect(0, 0, 200, 200, QColor(200, 0, 0, 160)); });
       },
       [&](IGXEngine& e) {
         backdrop(e),
             e.DrawOverlay(CGXRect(20, 20, 80, 50), 2, [](QPainter& p) { p.fillRect(30, 25, 20, 10, Qt::white); });
       }},
  };
  for (const ChangeCase& c : cases) {
    IGXEngine* changed = Make();
    Frame(*changed, c.before);
    Frame(*changed, c.after);
    // A new engine has no earlier frame to build on, so its picture serves as the full redraw to
    // compare with.
    IGXEngine* whole = Make();
    Frame(*whole, c.after);
    EXPECT_EQ(Differences(changed->ShownFrame(), whole->ShownFrame()), 0) << c.name;
    EXPECT_EQ(changed->PresentedCount(), 2u) << c.name;
    const CGXRect part = changed->LastPresentedBounds();
    // Guards against passing by simply redrawing everything: the part shown must be smaller than
    // the frame.
    EXPECT_LT(part.GetWidth() * part.GetHeight(), float(kWidth * kHeight)) << c.name << ": drawn again in part";
    // And back: the first frame's picture returns.
    Frame(*changed, c.before);
    IGXEngine* again = Make();
    Frame(*again, c.before);
    EXPECT_EQ(Differences(changed->ShownFrame(), again->ShownFrame()), 0) << c.name << " (back)";
  }
}

// With the blitter off every sprite, text and rectangle is QPainter's,
// drawn in every frame: the picture is the one QPainter makes of the same calls.
TEST_F(FrameDamageTest, WithTheBlitterOffQPainterDrawsEverythingEveryFrame) {
  IGXEngine* e = Make();
  e->SetSwitch(ENGINE_SWITCH_BLITTER, false);
  ISprite* ball = Sprite(*e, u"ball.png");
  auto scene = [&](IGXEngine& engine) {
    engine.DrawSprite(ball, 20.5f, 30, 0, 1, 0);
    engine.DrawSprite(ball, 60, 40, 0.7f, 1.5f, 0);
    engine.DrawText(u"hall", 5, 60, 14, 0xFFFFFFFFu);
    engine.FillRect(CGXRect(80, 10, 100, 20), 0x8000FF00u);
  };
  Frame(*e, scene);
  // The same frame twice: with the blitter on the second would be skipped, here it is shown again.
  Frame(*e, scene);
  EXPECT_EQ(e->PresentedCount(), 2u) << "shown every frame";

  // The reference repeats the scene's calls in the same order with plain QPainter, on black as a
  // new frame is. No pixel may differ, so hints, font and formats have to match what the engine
  // uses.
  QImage reference(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  reference.fill(Qt::black);
  const QImage texture = SoftBallImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPainter p(&reference);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  p.drawImage(QPointF(20.5 - 8, 30 - 8), texture, texture.rect());
  // QPainter applies the transform set last first: the point (-8, -8) is scaled, then turned, then
  // moved to (60, 40), which keeps the anchor in place.
  p.translate(60, 40);
  // The engine takes radians and QPainter degrees: 0.7 becomes about 40.1.
  p.rotate(0.7 * 180.0 / M_PI);
  p.scale(1.5, 1.5);
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  p.drawImage(QPointF(-8, -8), texture, texture.rect());
  p.resetTransform();
  QFont font(QStringLiteral("WenQuanYi Micro Hei"));
  font.setPixelSize(14);
  p.setFont(font);
  p.setPen(Qt::white);
  // DrawText takes the top of the line but QPainter the baseline, so the font's ascent is added to
  // y.
  p.drawText(QPointF(5, 60 + QFontMetricsF(font).ascent()), QStringLiteral("hall"));
  p.fillRect(QRectF(80, 10, 20, 10), QColor::fromRgba(0x8000FF00u));
  p.end();
  EXPECT_EQ(Differences(e->ShownFrame(), reference), 0);
}

// Many small pictures from prepared copies look like the same pictures
// drawn exactly: the same light, in the same places to a pixel.
TEST_F(FrameDamageTest, PreparedCopiesLookLikeExactDrawings) {
  std::vector<SpriteInstance> many;
  // Twelve to a row in five rows: x runs from 8 to 110.3 and y from 10 to 76.8, all inside the
  // frame. Red ends at 40 + 59 * 3 = 217 and so stays within its byte.
  for (int i = 0; i < 60; ++i) {
    many.push_back({8.0f + float(i % 12) * 9.3f, 10.0f + float(i / 12) * 16.7f, float(i) * 0.37f,
                    0.4f + float(i % 7) * 0.15f, 0xFF000000u | (std::uint32_t(40 + i * 3) << 16) | 0x80FFu});
  }
  double light[2] = {0, 0}, mx[2] = {0, 0}, my[2] = {0, 0};
  for (int exact = 0; exact < 2; ++exact) {
    IGXEngine* e = Make();
    // Round 0 draws from prepared copies, round 1 exactly; the results are kept under the same
    // index.
    e->SetSwitch(ENGINE_SWITCH_PREPARED, exact == 0);
    ISprite* ball = Sprite(*e, u"ball.png");
    Frame(*e, [&](IGXEngine& engine) { engine.DrawSprites(ball, many.data(), many.size()); });
    const QImage& frame = e->ShownFrame();
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const QRgb c = frame.pixel(x, y);
        const double v = qRed(c) + qGreen(c) + qBlue(c);
        // Sums brightness, and brightness times position. Dividing the second by the first gives
        // the centre of the light, which moves if the copies are placed off.
        light[exact] += v, mx[exact] += v * x, my[exact] += v * y;
      }
    }
  }
  // The exact picture's light is a divisor below, so a black frame has to stop the test here.
  ASSERT_GT(light[1], 0);
  EXPECT_NEAR(light[0] / light[1], 1.0, 0.03);
  EXPECT_NEAR(mx[0] / light[0], mx[1] / light[1], 0.5);
  EXPECT_NEAR(my[0] / light[0], my[1] / light[1], 0.5);
}

// 100,000 sprites in one frame: more than a frame's list holds, so the
// frame is drawn as it comes; it still matches QPainter's picture, and the
// frames after it are right again.
TEST_F(FrameDamageTest, AHundredThousandSpritesInOneFrame) {
  IGXEngine* blitter = Make();
  IGXEngine* painter = Make();
  painter->SetSwitch(ENGINE_SWITCH_BLITTER, false);
  auto many = [](IGXEngine& e) {
    ISprite* s = Sprite(e, u"ball.png");
    s->SetColor(0x20FFFFFFu, -1);
    // The positions repeat every 360 sprites, so each spot is blended over some 277 times at alpha
    // 0x20. A rounding difference from QPainter in a single blend could add up to a visible one.
    for (int i = 0; i < 100000; ++i) e.DrawSprite(s, float((i * 7) % kWidth), float((i * 13) % kHeight), 0, 1, 0);
  };
  auto few = [](IGXEngine& e) { e.DrawSprite(Sprite(e, u"ball.png"), 30, 30, 0, 1, 0); };
  for (IGXEngine* e : {blitter, painter}) Frame(*e, many);
  EXPECT_EQ(Differences(blitter->ShownFrame(), painter->ShownFrame()), 0);
  for (IGXEngine* e : {blitter, painter}) Frame(*e, few);
  EXPECT_EQ(Differences(blitter->ShownFrame(), painter->ShownFrame()), 0);
  Frame(*blitter, few);
  // The shown frames are the crowded one and the first with few sprites. The repeat was found
  // equal and skipped, so comparing works again after the overfull frame.
  EXPECT_EQ(blitter->PresentedCount(), 2u) << "the frame after it is compared again";
}

// A text of 10,000 characters is drawn (not kept as a picture) and still
// compared; a text that changes every frame keeps the kept pictures within
// their budget.
TEST_F(FrameDamageTest, LongAndEverChangingTexts) {
  IGXEngine* e = Make();
  const std::u16string longText(10000, u'字');
  auto scene = [&](IGXEngine& engine) { engine.DrawText(longText, -50, 20, 16, 0xFFFFFFFFu); };
  Frame(*e, scene);
  int lit = 0;
  // Looks at the rows around the 16 pixel line whose top is at 20. The text starts 50 pixels left
  // of the frame and runs far beyond its right edge, so only a small part of it can show.
  for (int x = 0; x < kWidth; ++x)
    for (int y = 18; y < 40; ++y) lit += e->ShownFrame().pixel(x, y) != 0xFF000000u;
  EXPECT_GT(lit, 200);
  Frame(*e, scene);
  EXPECT_EQ(e->PresentedCount(), 1u);

  auto* engine = static_cast<spritekern::Engine*>(e);
  for (int frame = 0; frame < 600; ++frame) {
    // The number makes every text a new one, and 200 dots at size 24 make each a wide picture, so
    // the kept pictures would pile up if none were dropped.
    const std::u16string t = u"frame " + platform::Utf8ToWide(std::to_string(frame)) + std::u16string(200, u'.');
    Frame(*e, [&](IGXEngine& en) { en.DrawText(t, 2, 50, 24, 0xFFFFFFFFu); });
    // Checked after every frame, not just at the end, so that going over the budget for a moment
    // fails too.
    ASSERT_LE(engine->KeptTextBytes(), engine->KeptTextBudget());
  }
  // One showing for the long text, whose repeat was skipped, and one for each of the 600 changing
  // texts.
  EXPECT_EQ(e->PresentedCount(), 601u);
}

}  // namespace
