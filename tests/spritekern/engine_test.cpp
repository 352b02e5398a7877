/*
 * Exercises an engine with a 64 x 48 frame through its public interface: archives and resources,
 * sprite drawing, frame steps, captures, saved pictures and input. Files are put into the
 * fixture's temporary program folder first and then asked for by name. Drawings are read back from
 * the back buffer, or from the shown frame once TickStep4 has run. Input enters as Qt events on
 * the canvas that AttachWindow makes, or as window message numbers, and both routes end in the
 * recording receiver, which the tests clear between cases.
 */
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <fstream>
#include <sstream>

#include "engine_fixture.h"
#include "platform/codepage.h"
#include "platform/program_folder.h"
#include "support/archives.h"

namespace {

constexpr std::uint32_t kBlack = 0xFF000000u, kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u;

// Turns a failed lookup into a marker text, so one comparison covers both found and missing
// entries. The size is passed on because the entry's bytes need not end in a zero.
std::string EntryText(IGXEngine* engine, std::u16string_view name) {
  const std::uint8_t* bytes = nullptr;
  std::size_t size = 0;
  if (!engine->ReadArchiveEntry(name, &bytes, &size)) return "<missing>";
  return std::string(reinterpret_cast<const char*>(bytes), size);
}

}  // namespace

// Both archives hold Hall\x.txt and the one mounted first wins; names that only the second holds
// are still found. Lookup ignores case, and a mount that fails leaves the earlier archives usable.
TEST_F(EngineTest, FirstMountedArchiveServesAName) {
  testsupport::MakeArchive(folder / "a.gxp", {{"Hall\\x.txt", "from a"}, {"only-a", "1"}});
  testsupport::MakeArchive(folder / "b.gxp", {{"Hall\\x.txt", "from b"}, {"only-b", "2"}});
  std::u16string base = platform::ProgramFolderWide();
  ASSERT_TRUE(engine->MountArchive(base + u"a.gxp"));
  ASSERT_TRUE(engine->MountArchive(base + u"b.gxp"));
  EXPECT_FALSE(engine->MountArchive(base + u"missing.gxp"));
  EXPECT_EQ(EntryText(engine, u"HALL\\X.TXT"), "from a");
  EXPECT_EQ(EntryText(engine, u"only-b"), "2");
  EXPECT_EQ(EntryText(engine, u"nothing"), "<missing>");
}

TEST_F(EngineTest, ResourcesComeFromArchivesThenDisk) {
  testsupport::MakeArchive(folder / "a.gxp", {{"shared.txt", "archive"}});
  folder.Write("shared.txt", "disk");
  folder.Write("sub/disk.txt", "only disk");
  ASSERT_TRUE(engine->MountArchive(platform::ProgramFolderWide() + u"a.gxp"));
  std::size_t size = 0;
  const std::uint8_t* a = engine->LoadResource(u"shared.txt", &size);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(a), size), "archive");
  // The disk lookup accepts a backslash and other letter case: this finds sub/disk.txt.
  const std::uint8_t* d = engine->LoadResource(u"SUB\\Disk.txt", &size);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(d), size), "only disk");
  EXPECT_EQ(engine->LoadResource(u"absent.txt", nullptr), nullptr);
  engine->FreeResource(d);
  engine->FreeResource(a);  // archive bytes stay the engine's
  // The same pointer comes back after FreeResource, which shows that freeing archive bytes did not
  // give them up. The size pointer may be null.
  EXPECT_EQ(engine->LoadResource(u"shared.txt", nullptr), a);
  int local = 0;
  engine->FreeResource(reinterpret_cast<const std::uint8_t*>(&local));  // ignored
}

TEST_F(EngineTest, DrawsKnownSpritePixels) {
  folder.Write("tex.png", PngBytes(TestTexture()));
  // With smoothing off each texel lands on whole pixels unblended, so exact colours can be
  // expected.
  engine->SetSwitch(ENGINE_SWITCH_SMOOTH, false);
  // A region of all zeros means the whole picture, here 4 x 4, so drawing it at (10, 10) covers
  // pixels 10 to 13 both ways.
  ISprite* whole = engine->CreateSprite(u"tex.png", 0, 0, 0, 0);
  ASSERT_TRUE(whole->HasTexture());
  EXPECT_EQ(whole->GetColor(0), 0xFFFFFFFFu);
  engine->DrawSprite(whole, 10, 10, 0, 1, 0);
  EXPECT_EQ(Pixel(10, 10), kRed);
  EXPECT_EQ(Pixel(11, 13), kRed);
  EXPECT_EQ(Pixel(12, 10), kGreen);
  EXPECT_EQ(Pixel(13, 13), kBlack);  // transparent texel
  EXPECT_EQ(Pixel(14, 10), kBlack);

  // A region, anchored at its centre.
  ISprite* right = engine->CreateSprite(u"tex.png", 2, 0, 2, 2);
  // The anchor is the point of the region placed at the drawing position: 31 - 1 = 30, so the 2 x
  // 2 region covers pixels 30 and 31, and 32 stays black.
  right->SetAnchor(1, 1);
  engine->DrawSprite(right, 31, 31, 0, 1, 0);
  EXPECT_EQ(Pixel(30, 30), kGreen);
  EXPECT_EQ(Pixel(31, 31), kGreen);
  EXPECT_EQ(Pixel(32, 32), kBlack);

  // Tint multiplies, alpha fades.
  ISprite* tinted = engine->CreateSprite(u"tex.png", 0, 0, 2, 2);
  // Each channel is multiplied by its tint: red 0xFF with 0x80 gives 0x80, while green and blue
  // stay 0.
  tinted->SetColor(0xFF808080u, -1);
  EXPECT_EQ(tinted->GetColor(0), 0xFF808080u);
  engine->DrawSprite(tinted, 40, 0, 0, 1, 0);
  EXPECT_EQ(Pixel(40, 0), 0xFF800000u);
  tinted->SetColor(0x80FFFFFFu, -1);
  engine->DrawSprite(tinted, 44, 0, 0, 1, 0);
  std::uint32_t faded = Pixel(44, 0);
  // Opaque red at alpha 0x80 over black leaves about 255 * 128 / 255 = 128; the margin of 2 allows
  // for rounding in the blend.
  EXPECT_NEAR(int((faded >> 16) & 0xFF), 128, 2);
  EXPECT_EQ(faded & 0xFFFF, 0u);
  tinted->SetColor(0x00FFFFFFu, -1);
  engine->DrawSprite(tinted, 48, 0, 0, 1, 0);
  EXPECT_EQ(Pixel(48, 0), kBlack);

  // Scale 2 doubles the size; a quarter turn puts the red columns on top.
  engine->DrawSprite(whole, 0, 20, 0, 2, 0);
  // At scale 2 texel (1, 3) covers x 2 to 3 and y 26 to 27, and texel (2, 0) starts at x = 4. The
  // sprite is 8 pixels wide, so x = 8 is already outside.
  EXPECT_EQ(Pixel(3, 27), kRed);
  EXPECT_EQ(Pixel(4, 20), kGreen);
  EXPECT_EQ(Pixel(8, 20), kBlack);
  whole->SetAnchor(2, 2);
  // The turn is clockwise on screen, where y grows downwards: an offset (dx, dy) from the anchor
  // becomes (-dy, dx). Texel (3, 2) has its centre at (1.5, 0.5), which goes to (-0.5, 1.5) and so
  // to pixel (19, 41).
  engine->DrawSprite(whole, 20, 40, float(M_PI / 2), 1, 0);
  EXPECT_EQ(Pixel(18, 38), kRed);  // texel (0, 3) turned to the top-left
  EXPECT_EQ(Pixel(21, 38), kRed);
  EXPECT_EQ(Pixel(19, 41), kGreen);  // texel (3, 2)
}

// One name is found nowhere, the other is found but is no image. Both still give a usable sprite
// object that draws nothing, so callers need no null check for a bad texture.
TEST_F(EngineTest, MissingOrUndecodableTextureDrawsNothingAndLogsOnce) {
  testsupport::MakeArchive(folder / "a.gxp", {{"bad.png", "not an image"}});
  ASSERT_TRUE(engine->MountArchive(platform::ProgramFolderWide() + u"a.gxp"));
  for (int i = 0; i < 2; ++i) {
    for (const char16_t* name : {u"nope.png", u"bad.png"}) {
      ISprite* s = engine->CreateSprite(name, 0, 0, 4, 4);
      ASSERT_NE(s, nullptr);
      EXPECT_FALSE(s->HasTexture());
      engine->DrawSprite(s, 0, 0, 0, 1, 0);
    }
  }
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) ASSERT_EQ(Pixel(x, y), kBlack);
  auto lines = folder.Lines("log.txt");
  // Four sprites were created from two names, so two lines mean that a name's second failure is
  // not logged again.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "texture not found: nope.png\t[2]");
  EXPECT_EQ(lines[1], "texture cannot be decoded: bad.png\t[2]");
}

// Pins the order of a frame: step 2 runs the update callback, step 3 clears the back buffer and
// runs the begin callback, step 4 runs the end callback and makes the frame the shown one. Drawing
// done before step 3 is lost.
TEST_F(EngineTest, FrameStepsRunTheCallbacksAndPresent) {
  std::string order;
  engine->SetCallback(ENGINE_CB_FRAME_UPDATE, [&] {
    order += "U";
    return true;
  });
  engine->SetCallback(ENGINE_CB_BEGIN_RENDER, [&] {
    order += "B";
    engine->FillRect(CGXRect(0, 0, 2, 2), kRed);
    return true;
  });
  // Returning false here does not hold the frame back: it is counted and shown below.
  engine->SetCallback(ENGINE_CB_END_RENDER, [&] {
    order += "E";
    return false;
  });
  engine->FillRect(CGXRect(10, 10, 12, 12), kGreen);  // outside a frame: cleared by the next one
  engine->TickStep1(0);
  EXPECT_EQ(order, "");
  engine->TickStep2(0);
  EXPECT_EQ(order, "U");
  engine->TickStep3();
  EXPECT_EQ(order, "UB");
  EXPECT_EQ(Pixel(10, 10), kBlack);
  engine->TickStep4();
  EXPECT_EQ(order, "UBE");
  EXPECT_EQ(engine->FrameCount(), 1u);
  EXPECT_EQ(ShownPixel(1, 1), kRed);
  EXPECT_EQ(ShownPixel(3, 3), kBlack);
  engine->AdvanceTime(1000.0f);
  EXPECT_EQ(engine->Time(), 1000.0f);
}

TEST_F(EngineTest, CaptureAndSaveJpeg) {
  engine->TickStep3();
  engine->FillRect(CGXRect(0, 0, 64, 48), 0xFF2040C0u);
  engine->TickStep4();
  // The rectangle is left, top, right, bottom, so the picture is 30 - 10 = 20 wide and 20 - 10 =
  // 10 high.
  auto image = engine->CaptureRect(CGXRect(10, 10, 30, 20));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->Width(), 20);
  EXPECT_EQ(image->Height(), 10);
  // Left equals right, so the area is empty and there is no picture.
  EXPECT_EQ(engine->CaptureRect(CGXRect(5, 5, 5, 9)), nullptr);
  auto edge = engine->CaptureRect(CGXRect(-10, -10, 10, 10));  // half outside the frame
  ASSERT_NE(edge, nullptr);
  // Capture pixel (2, 2) is frame pixel (-8, -8), outside the frame and therefore opaque black;
  // (15, 15) is frame pixel (5, 5).
  EXPECT_EQ(edge->Image().pixel(2, 2), 0xFF000000u);
  EXPECT_EQ(edge->Image().pixel(15, 15), 0xFF2040C0u);
  std::filesystem::path file = folder.Path() / "shot.jpg";
  ASSERT_TRUE(engine->SaveImage(*image, platform::Utf8ToWide(file.string())));
  QImage back(QString::fromStdString(file.string()));
  ASSERT_FALSE(back.isNull());
  EXPECT_EQ(back.size(), QSize(20, 10));
  QColor c = back.pixelColor(10, 5);
  // JPEG is lossy, so even a plain colour is compared with a margin.
  EXPECT_NEAR(c.red(), 0x20, 8);
  EXPECT_NEAR(c.blue(), 0xC0, 8);
  EXPECT_FALSE(engine->SaveImage(*image, u""));
}

// A disk that fills up while the picture is written (here: a file size
// limit) leaves no empty picture under the final name, and says so in the log.
TEST_F(EngineTest, AFailedSaveLeavesNoPictureUnderItsName) {
  // The threadsafe style starts the test program anew for the child, which runs this test from its
  // beginning up to the exit statement.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  engine->TickStep3();
  // Gives the pixels scattered colours, which JPEG compresses badly, so that the picture is sure
  // to outgrow the 1024 byte limit set below.
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x)
      engine->FillRect(CGXRect(float(x), float(y), float(x + 1), float(y + 1)),
                       0xFF000000u | std::uint32_t(x * 2654435761u ^ y * 40503u));
  engine->TickStep4();
  auto image = engine->CaptureRect(CGXRect(0, 0, 64, 48));
  ASSERT_NE(image, nullptr);
  const std::filesystem::path file = folder.Path() / "full.jpg";
  // SIGXFSZ is ignored so that a write past the limit fails with an error instead of killing the
  // child. The old limit is put back before the checks. The exit code names the first thing that
  // went wrong: 1 for a save reported as done, 2 for a file left with the picture's name in it, 3
  // for a missing log line.
  EXPECT_EXIT(
      {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        const rlim_t previous = limit.rlim_cur;
        limit.rlim_cur = 1024;  // far below the picture, above the log
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const bool saved = engine->SaveImage(*image, platform::Utf8ToWide(file.string()));
        limit.rlim_cur = previous;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        int leftovers = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
          leftovers += entry.path().filename().string().find("full.jpg") != std::string::npos;
        std::ifstream log(CGXLogManager::GetSingletonPtr()->LogFilePath());
        std::stringstream text;
        text << log.rdbuf();
        const bool logged = text.str().find("screen shot not saved") != std::string::npos;
        // The threadsafe style runs this in a fresh process with a folder of
        // its own, which _Exit would leave behind.
        std::error_code ec;
        std::filesystem::remove_all(folder.Path(), ec);
        std::_Exit(saved ? 1 : leftovers != 0 ? 2 : !logged ? 3 : 0);
      },
      ::testing::ExitedWithCode(0), "");
  // Without the limit the same picture is saved whole.
  ASSERT_TRUE(engine->SaveImage(*image, platform::Utf8ToWide(file.string())));
  // Also proves that the limited save had to fail: the whole picture is larger than the limit.
  EXPECT_GT(std::filesystem::file_size(file), 1024u);
}

TEST_F(EngineTest, PrintScreenSavesTheShownFrame) {
  engine->TickStep3();
  engine->TickStep4();
  // The picture's file name is not fixed here, so the test lists the "screen" folder and expects
  // exactly one file, which must decode.
  engine->OnPrintScreen();
  std::vector<std::filesystem::path> shots;
  for (const auto& e : std::filesystem::directory_iterator(folder.Path() / "screen")) shots.push_back(e.path());
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].extension(), ".jpg");
  EXPECT_FALSE(QImage(QString::fromStdString(shots[0].string())).isNull());
}

TEST_F(EngineTest, QtInputBecomesEngineEvents) {
  QWidget window;
  window.resize(64, 48);
  ASSERT_TRUE(engine->AttachWindow(&window));
  EXPECT_FALSE(engine->AttachWindow(nullptr));
  window.show();
  // The window had no children of its own, so the widget found is the canvas made by AttachWindow;
  // input has to be sent to it, not to the window.
  QWidget* canvas = window.findChild<QWidget*>();
  ASSERT_NE(canvas, nullptr);

  struct KeyCase {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    std::uint16_t vk;
  };
  // The expected codes are Windows virtual key codes: letters use their capital's code whatever
  // the shift state, and 5 on the keypad is 101 where the plain 5 is 53.
  const KeyCase keys[] = {
      {Qt::Key_A, Qt::NoModifier, 65},          {Qt::Key_Z, Qt::ShiftModifier, 90},
      {Qt::Key_5, Qt::NoModifier, 53},          {Qt::Key_Return, Qt::NoModifier, 13},
      {Qt::Key_Escape, Qt::NoModifier, 27},     {Qt::Key_Left, Qt::NoModifier, 37},
      {Qt::Key_Down, Qt::NoModifier, 40},       {Qt::Key_F1, Qt::NoModifier, 112},
      {Qt::Key_F12, Qt::NoModifier, 123},       {Qt::Key_Print, Qt::NoModifier, 44},
      {Qt::Key_Space, Qt::ControlModifier, 32}, {Qt::Key_5, Qt::KeypadModifier, 101},
  };
  for (const KeyCase& k : keys) {
    receiver.events.clear();
    QTest::keyPress(canvas, k.key, k.mods);
    QTest::keyRelease(canvas, k.key, k.mods);
    // QTest also presses and releases the modifier keys themselves.
    std::vector<EngineEvent> mine;
    // Keeps only this key's events, as those of Shift or Control would upset the count of one
    // press and one release.
    for (const EngineEvent& e : receiver.events)
      if (e.kind == ENGINE_EVENT_KEY && e.key.keyCode == k.vk) mine.push_back(e);
    ASSERT_EQ(mine.size(), 2u) << k.vk;
    EXPECT_EQ(mine[0].key.pressed, 1);
    EXPECT_EQ(mine[0].key.flag1, (k.mods & Qt::ShiftModifier) ? 1 : 0);
    EXPECT_EQ(mine[0].key.flag2, (k.mods & Qt::ControlModifier) ? 1 : 0);
    EXPECT_EQ(mine[1].key.pressed, 0);
  }
  receiver.events.clear();
  QTest::keyClick(canvas, Qt::Key_Shift);
  ASSERT_FALSE(receiver.events.empty());
  EXPECT_EQ(receiver.events[0].key.keyCode, 16);
  receiver.events.clear();
  QTest::keyClick(canvas, Qt::Key_B);
  // The event carries the typed character beside the key code: a lower-case b here, as Shift is
  // not held.
  EXPECT_EQ(receiver.events.at(0).key.value, u'b');

  receiver.events.clear();
  QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(5, 6));
  QTest::mouseRelease(canvas, Qt::RightButton, {}, QPoint(7, 8));
  // Qt counts 120 units to a wheel notch, so -240 arrives as -2 notches.
  QWheelEvent wheel(QPointF(3, 4), canvas->mapToGlobal(QPointF(3, 4)), QPoint(), QPoint(0, -240), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(canvas, &wheel);
  ASSERT_EQ(receiver.events.size(), 3u);
  EXPECT_EQ(receiver.events[0].mouse.code, LMOUSE_PRESSED_DOWN);
  EXPECT_EQ(receiver.events[0].mouse.x, 5.0f);
  EXPECT_EQ(receiver.events[0].mouse.y, 6.0f);
  EXPECT_EQ(receiver.events[1].mouse.code, RMOUSE_LEFT_UP);
  EXPECT_EQ(receiver.events[2].mouse.code, MOUSE_WHEEL);
  EXPECT_EQ(receiver.events[2].mouse.wheel, -2.0f);

  // Keys are not reported with switch 7 off.
  engine->SetSwitch(ENGINE_SWITCH_KEYBOARD, false);
  receiver.events.clear();
  QTest::keyClick(canvas, Qt::Key_A);
  EXPECT_TRUE(receiver.events.empty());
}

TEST_F(EngineTest, WindowsInputMessagesBecomeEngineEvents) {
  struct Case {
    std::uint32_t message;
    platform::WParam w;
    platform::LParam l;
    std::uint32_t kind, code;
  };
  // Mouse messages pack the position into one number: x = 10 in the low 16 bits, y = 20 in the
  // high ones. The wheel message below likewise carries its distance in the high half of `w`.
  const platform::LParam at = (20 << 16) | 10;
  const Case cases[] = {
      {0x0200, 0, at, ENGINE_EVENT_MOUSE, MOUSE_MOVED},
      {0x0201, 0, at, ENGINE_EVENT_MOUSE, LMOUSE_PRESSED_DOWN},
      {0x0202, 0, at, ENGINE_EVENT_MOUSE, LMOUSE_LEFT_UP},
      {0x0203, 0, at, ENGINE_EVENT_MOUSE, LMOUSE_DBCLICK},
      {0x0204, 0, at, ENGINE_EVENT_MOUSE, RMOUSE_PRESSED_DOWN},
      {0x0206, 0, at, ENGINE_EVENT_MOUSE, RMOUSE_DBCLICK},
      {0x0207, 0, at, ENGINE_EVENT_MOUSE, MMOUSE_PRESSED_DOWN},
      {0x0208, 0, at, ENGINE_EVENT_MOUSE, MMOUSE_LEFT_UP},
      {0x020A, platform::WParam(120) << 16, at, ENGINE_EVENT_MOUSE, MOUSE_WHEEL},
      {0x02A3, 0, 0, ENGINE_EVENT_MOUSE, MOUSE_LEAVE},
      {0x0100, 27, 0, ENGINE_EVENT_KEY, 27},
      {0x0101, 44, 0, ENGINE_EVENT_KEY, 44},
  };
  for (const Case& c : cases) {
    receiver.events.clear();
    // Starts at -1 so that the 0 expected afterwards must have been written by the engine.
    std::intptr_t result = -1;
    ASSERT_TRUE(engine->HandleWindowMessage(1, c.message, c.w, c.l, &result)) << c.message;
    EXPECT_EQ(result, 0);
    ASSERT_EQ(receiver.events.size(), 1u);
    const EngineEvent& e = receiver.events[0];
    EXPECT_EQ(e.kind, c.kind);
    if (c.kind == ENGINE_EVENT_MOUSE) {
      EXPECT_EQ(e.mouse.code, c.code) << c.message;
      // The leave message carries no position, so there is none to compare.
      if (c.code != MOUSE_LEAVE) {
        EXPECT_EQ(e.mouse.x, 10.0f);
        EXPECT_EQ(e.mouse.y, 20.0f);
      }
    } else {
      EXPECT_EQ(e.key.keyCode, c.code);
      EXPECT_EQ(e.key.pressed, c.message == 0x0100 ? 1 : 0);
    }
  }
  EXPECT_EQ(receiver.events[0].key.pressed, 0);
  std::intptr_t result = 0;
  // WM_SIZE is not input: false tells the caller that the engine did not handle the message.
  EXPECT_FALSE(engine->HandleWindowMessage(1, 0x0005, 0, 0, &result));  // not input
}
