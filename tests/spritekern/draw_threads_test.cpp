// Drawing threads where they pay: frames come out pixel for pixel the same
// on one thread and on eight; an unchanged or light frame is drawn without
// waking a helper, a heavier one wakes more of them the more it draws.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;

QImage Backdrop() {
  QImage image(kWidth, kHeight, QImage::Format_ARGB32);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) image.setPixel(x, y, qRgb(x % 256, y % 256, (x * 3 + y) % 256));
  return image;
}

struct Sprites {
  ISprite* bg = nullptr;
  ISprite* ball = nullptr;
};

// Frame `n` of a scene.
using Scene = std::function<void(IGXEngine&, const Sprites&, int n)>;

struct SceneCase {
  const char* name;
  Scene draw;
  bool heavy;  // its changed frames draw enough to pay for helpers
};

const SceneCase kScenes[] = {
    {"unchanged", [](IGXEngine& e, const Sprites& s, int) { e.DrawSprite(s.bg, 0, 0, 0, 1, 0); }, false},
    {"one ball moving",
     [](IGXEngine& e, const Sprites& s, int n) {
       e.DrawSprite(s.bg, 0, 0, 0, 1, 0);
       e.DrawSprite(s.ball, 100.0f + float(n) * 3.5f, 200, 0, 1, 0);
       e.DrawText(u"clock " + std::u16string(1, char16_t(u'0' + n % 10)), 500, 10, 14, 0xFFFFFFFFu);
     },
     false},
    {"a few balls turning",
     [](IGXEngine& e, const Sprites& s, int n) {
       e.DrawSprite(s.bg, 0, 0, 0, 1, 0);
       for (int i = 0; i < 4; ++i) e.DrawSprite(s.ball, 80.0f + float(i) * 120, 300, float(n) * 0.3f, 1.1f, 0);
     },
     false},
    {"three hundred balls turning",
     [](IGXEngine& e, const Sprites& s, int n) {
       e.DrawSprite(s.bg, 0, 0, 0, 1, 0);
       for (int i = 0; i < 300; ++i) {
         s.ball->SetColor(0xFF000000u | std::uint32_t(i * 2654435761u >> 8));
         e.DrawSprite(s.ball, float((i * 37) % 600 + 20) + float(n), float((i * 53) % 440 + 20), float(i + n) * 0.1f,
                      1.25f, 0);
       }
     },
     true},
    {"particles",
     [](IGXEngine& e, const Sprites& s, int n) {
       e.DrawSprite(s.bg, 0, 0, 0, 1, 0);
       std::vector<SpriteInstance> many(2000);
       for (int i = 0; i < 2000; ++i) {
         SpriteInstance& p = many[std::size_t(i)];
         p.x = float((i * 29) % 620 + 10), p.y = float((i * 17 + n * 5) % 460 + 10);
         p.rotation = float(i % 7) * 0.4f, p.scale = 0.5f + float(i % 3) * 0.25f;
         p.argb = 0xC0000000u | std::uint32_t(i * 40503u & 0xFFFFFFu);
       }
       e.DrawSprites(s.ball, many.data(), many.size());
     },
     true},
};

class DrawThreadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CGXLogManager::GetSingletonPtr()->SetLogFile(u"log.txt"));
    folder.Write("bg.png", PngBytes(Backdrop()));
    folder.Write("ball.png", PngBytes(SoftBallImage()));
  }
  void TearDown() override {
    for (IGXEngine* e : engines) e->Release();
    CGXLogManager::GetSingletonPtr()->CloseLogFile();
  }
  IGXEngine* Make(int threads, Sprites& sprites) {
    IGXEngine* e = CreateEngineObject(kWidth, kHeight, 1, nullptr);
    engines.push_back(e);
    e->SetDrawingThreads(threads);
    sprites.bg = e->CreateSprite(u"bg.png", 0, 0, 0, 0);
    sprites.ball = e->CreateSprite(u"ball.png", 0, 0, 0, 0);
    sprites.ball->SetAnchor(8, 8);
    return e;
  }
  static void Frame(IGXEngine& e, const Sprites& sprites, const Scene& scene, int n) {
    e.TickStep1(0);
    e.TickStep2(0);
    e.TickStep3();
    scene(e, sprites, n);
    e.TickStep4();
  }

  testsupport::ProgramFolder folder;
  std::vector<IGXEngine*> engines;
};

TEST_F(DrawThreadsTest, FramesComeOutTheSameOnOneThreadAndOnEight) {
  for (const SceneCase& scene : kScenes) {
    Sprites one, eight;
    IGXEngine* single = Make(1, one);
    IGXEngine* many = Make(8, eight);
    for (int n = 0; n < 4; ++n) {
      Frame(*single, one, scene.draw, n);
      Frame(*many, eight, scene.draw, n);
      ASSERT_TRUE(single->ShownFrame() == many->ShownFrame()) << scene.name << ", frame " << n;
    }
    // Helpers drew at least the first frame, the backdrop whole.
    EXPECT_GT(many->DrawingHelperWakeups(), 0u) << scene.name;
    EXPECT_EQ(single->DrawingHelperWakeups(), 0u) << scene.name;
  }
}

TEST_F(DrawThreadsTest, LightFramesWakeNoHelperAndHeavierOnesMoreOfThem) {
  // After each scene's first frame (drawn whole): the helpers its next
  // three frames woke.
  std::vector<std::uint64_t> woken;
  for (const SceneCase& scene : kScenes) {
    Sprites sprites;
    IGXEngine* e = Make(8, sprites);
    Frame(*e, sprites, scene.draw, 0);
    const std::uint64_t first = e->DrawingHelperWakeups();
    for (int n = 1; n < 4; ++n) Frame(*e, sprites, scene.draw, n);
    woken.push_back(e->DrawingHelperWakeups() - first);
    if (!scene.heavy) {
      EXPECT_EQ(woken.back(), 0u) << scene.name;
    }
  }
  // The unchanged scene's first frame, the backdrop drawn whole, is a
  // middling one: fewer helpers than a frame full of turned balls.
  Sprites sprites;
  IGXEngine* e = Make(8, sprites);
  Frame(*e, sprites, kScenes[0].draw, 0);
  const std::uint64_t backdrop = e->DrawingHelperWakeups();
  EXPECT_GT(backdrop, 0u);
  EXPECT_LT(backdrop, woken[3] / 3);
  EXPECT_EQ(woken[3], 3u * 7);  // each of the three frames all seven
}

}  // namespace
