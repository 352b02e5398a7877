// Skin scripts, pictures, bitmap buttons, the key-colour shape and the two
// colour-managed controls.
#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QPainter>
#include <QTest>
#include <QWidget>
#include <string>
#include <vector>
#include "support/install_fixture.h"
#include "support/lua_chunks.h"
#include "login/bitmap_button.h"
#include "login/colour_controls.h"
#include "login/gx_image.h"
#include "login/login_res.h"
#include "login/window_shape.h"
#include "platform/debug_output.h"

namespace {

// A holder loaded with one test script from a fresh installation.
struct LoadedSkin {
  // The bitmaps are written along with the script because elements refer to them by file name. The
  // script takes the full path through the archive, and the result is kept in loaded for the test
  // to assert on.
  explicit LoadedSkin(const std::string& source) {
    folder.WriteBitmaps();
    folder.WriteArchive({{"t.luac", source}});
    loaded = res.Load(LoginArchivePath(), "t.luac");
  }
  // Declared before the holder, so the files exist first and are removed only after the holder is
  // gone.
  testsupport::InstallFolder folder;
  CGXLoginRes res;
  bool loaded = false;
};

QImage Solid(int w, int h, QRgb colour) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(colour);
  return img;
}

// Sends the enter or leave event directly, so the result does not depend on where the real mouse
// pointer is.
void Hover(QWidget* w, bool in) {
  if (in) {
    QEnterEvent e(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(w, &e);
  } else {
    QEvent e(QEvent::Leave);
    QCoreApplication::sendEvent(w, &e);
  }
}

}  // namespace

// A Rect holds left, top, width and height. Controls cut each number to an integer by itself,
// while pictures add first and cut the resulting edges. So in B the control is 30 wide, but the
// picture's right edge is 10.9 + 30.9 = 41.8, cut to 41.
TEST(SkinScript, RectTruncationForControlsAndPictures) {
  LoadedSkin skin(R"(
    A = { Rect = "10,20,30,40", TexFile = "skin\\login_logo.bmp" }
    B = { Rect = "10.9,20.9,30.9,40.9", TexFile = "skin\\login_logo.bmp" }
    C = { Rect = "5,6,7", TexFile = "skin\\login_logo.bmp" }
    D = { Rect = "" }
    E = { TexFile = "skin\\login_logo.bmp" }
    F = { Rect = "nan,inf,1e30,-1e30", TexFile = "skin\\login_logo.bmp" }
    G = { Rect = "-3e9,7,512,8" }
  )");
  ASSERT_TRUE(skin.loaded);
  // In C the missing fourth number leaves the bottom edge at 0, so the height works out as 0 - 6 =
  // -6. In F the left edge is not a number, and neither is the right edge computed from it, so
  // both become 0; the infinite top and bottom edges stop at the limit.
  struct Case {
    const char* element;
    QRect control;     // after PlaceControl (unmoved: the initial geometry)
    EdgeRect picture;  // after LoadImageElement
  } cases[] = {
      {"A", QRect(10, 20, 30, 40), {10, 20, 40, 60}},
      {"B", QRect(10, 20, 30, 40), {10, 20, 41, 61}},
      {"C", QRect(5, 6, 7, -6), {5, 6, 12, 0}},  // the bottom edge keeps its zero
      {"D", QRect(1, 2, 3, 4), {0, 0, 0, 0}},    // empty Rect: not moved, picture zero
      {"E", QRect(1, 2, 3, 4), {0, 0, 0, 0}},    // no Rect
      // Numbers no screen holds: not-a-number edges are 0, the others stop
      // at +-10^9 (nothing undefined happens on the way).
      {"F", QRect(0, 1000000000, 0, 0), {0, 1000000000, 0, 1000000000}},
      {"G", QRect(-1000000000, 7, 512, 8), {-1000000000, 7, -1000000000, 15}},
  };
  for (const auto& c : cases) {
    QWidget parent;
    QWidget child(&parent);
    // An odd starting geometry, so that a control that was never moved can be told from one placed
    // at zero.
    child.setGeometry(1, 2, 3, 4);
    skin.res.PlaceControl(c.element, &child);
    // A widget cannot have a negative size, so for such a row only the position is compared.
    QRect expected = c.control.height() < 0 ? QRect(c.control.x(), c.control.y(), c.control.width(), 0) : c.control;
    EXPECT_EQ(child.pos(), expected.topLeft()) << c.element;
    if (c.control.height() >= 0) {
      EXPECT_EQ(child.size(), expected.size()) << c.element;
    }
    CGXImage image;
    // Loading succeeds as long as the element exists, even when it has no Rect or no TexFile. Only
    // the unknown name after the loop fails.
    EXPECT_TRUE(skin.res.LoadImageElement(c.element, image)) << c.element;
    EXPECT_EQ(image.GetRect(), c.picture) << c.element;
  }
  CGXImage missing;
  EXPECT_FALSE(skin.res.LoadImageElement("NO_SUCH", missing));
  EXPECT_TRUE(missing.IsEmpty());
}

// The third and fourth numbers are sizes, but the result holds edges: "1,2,3,4" gives right 1 + 3
// = 4 and bottom 2 + 4 = 6. Reading stops at the first field that is no number, and edges not
// reached stay 0, so "7" has a right edge of 0 and not 7.
TEST(SkinScript, RectTextParsing) {
  struct Case {
    const char* text;
    float l, t, r, b;
  } cases[] = {
      {"1,2,3,4", 1, 2, 4, 6}, {" 1.5 , 2 ,3,4", 1.5f, 2, 4.5f, 6}, {"7", 7, 0, 0, 0}, {"abc", 0, 0, 0, 0},
      {"1,,3,4", 1, 0, 0, 0},  {"-5,+6,10,10", -5, 6, 5, 16},
  };
  for (const auto& c : cases) {
    CGXRect r = ParseSkinRect(c.text);
    EXPECT_FLOAT_EQ(r.left, c.l) << c.text;
    EXPECT_FLOAT_EQ(r.top, c.t) << c.text;
    EXPECT_FLOAT_EQ(r.right, c.r) << c.text;
    EXPECT_FLOAT_EQ(r.bottom, c.b) << c.text;
  }
}

TEST(SkinScript, ReadersAndTraversalKeepTheStackBalanced) {
  CResScript s;
  std::string chunk = testsupport::CompileLua(R"(
    T = { n = 7.9, ns = "12", s = "text", num = 3, list = { "a", "b", 5 }, empty = {} }
    N = 5
  )");
  ASSERT_FALSE(chunk.empty());
  ASSERT_TRUE(s.LoadBuffer(chunk.data(), chunk.size()));
  // The table stays on the Lua stack, and the readers below look their fields up in it until the
  // Pop.
  ASSERT_TRUE(s.PushGlobal("T"));
  // Numbers are cut, not rounded, and a string of digits is accepted as a number. Other text and
  // missing fields give the caller's default.
  EXPECT_EQ(s.GetInt("n", -1), 7);
  EXPECT_EQ(s.GetInt("ns", -1), 12);
  EXPECT_EQ(s.GetInt("s", -1), -1);
  EXPECT_EQ(s.GetInt("missing", -2), -2);
  EXPECT_EQ(s.GetString("num", "d"), "3");
  EXPECT_EQ(s.GetWString("s", u"d"), u"text");
  // A table cannot be read as text, so the default comes back; the number read above was turned
  // into "3".
  EXPECT_EQ(s.GetWString("list", u"d"), u"d");
  // A failed push leaves nothing behind, so it must not be followed by a Pop.
  EXPECT_FALSE(s.PushField("missing"));
  EXPECT_FALSE(s.FirstOfField("empty"));
  std::u16string joined;
  ASSERT_TRUE(s.FirstOfField("list"));
  // The current value is on top of the stack while the loop runs. When NextEntry reports the end
  // it has already removed what the traversal pushed, so the single Pop below only has to drop T.
  do joined += s.TopAsWString();
  while (s.NextEntry());
  EXPECT_EQ(joined, u"ab5");
  s.Pop();
  EXPECT_EQ(lua_gettop(s.State()), 0);
  EXPECT_FALSE(s.PushGlobal("missing"));
  EXPECT_FALSE(s.FirstOfGlobal("N"));  // not a table
  EXPECT_EQ(lua_gettop(s.State()), 0);
}

// LoadBuffer returns true even when the script fails, so callers have to look for the globals they
// need. What ran before the error stays: A is set here, while B comes after the error and is not.
TEST(SkinScript, ErroringAndDamagedScriptsLoadWhatTheySet) {
  CResScript s;
  std::string chunk = testsupport::CompileLua("A = { Rect = \"1,2,3,4\" }\nerror(\"broken skin\")\nB = {}\n");
  ASSERT_TRUE(s.LoadBuffer(chunk.data(), chunk.size()));
  EXPECT_TRUE(s.PushGlobal("A"));
  s.Pop();
  EXPECT_FALSE(s.PushGlobal("B"));
  // Half a chunk cannot run. That A is now missing shows that each load starts afresh and does not
  // keep the globals of the one before.
  std::string damaged = chunk.substr(0, chunk.size() / 2);
  ASSERT_TRUE(s.LoadBuffer(damaged.data(), damaged.size()));
  EXPECT_FALSE(s.PushGlobal("A"));
  const char garbage[] = "\x1bLua\x51\x00garbage";
  ASSERT_TRUE(s.LoadBuffer(garbage, sizeof garbage));
  EXPECT_FALSE(s.PushGlobal("A"));
  // After Close the readers still answer, with failure or the given default.
  s.Close();
  EXPECT_FALSE(s.PushGlobal("A"));
  EXPECT_EQ(s.GetInt("x", 9), 9);
}

TEST(SkinScript, LoadAndRunErrorsAreLoggedWithTheEntryName) {
  std::vector<std::string> lines;
  // The copy function is global and refers to the local list, so it has to be removed at the end
  // of the test.
  platform::SetDebugLineCopy([&](std::string_view line) { lines.emplace_back(line); });
  // Data scripts run without libraries: calling one fails at run time.
  const std::string erroring = testsupport::CompileLua("A = {}\nerror(\"broken skin\")\n");
  const std::string good = testsupport::CompileLua("A = {}\n");
  const char garbage[] = "\x1bLua\x51\x00garbage";
  // Code that Lua's own check lets through and that runs past its end.
  const auto crafted = testsupport::luachunk::ChunkOf(testsupport::luachunk::LoadBoolPastTheEnd(), "@Login");
  // Each row fails at a different stage: while running, in the check of the instructions, at the
  // chunk header, and in the parser for plain source text.
  struct Case {
    std::string bytes;
    const char* name;
    const char* says;  // part of the logged message
  } cases[] = {
      {erroring, "login.gxp/LoginDlg.luac", ":2: attempt to call global 'error'"},
      {std::string(crafted.begin(), crafted.end()), "login.gxp/Login.luac",
       "bad code (instruction 1 of the main function, LOADBOOL: boolean or skip is not 0 or 1)"},
      {std::string(garbage, sizeof garbage), "login.gxp/server.luac", "unsupported header in precompiled chunk"},
      {"A = {", "login.gxp/words.luac", "unexpected symbol near '<eof>'"},
  };
  for (const Case& c : cases) {
    lines.clear();
    CResScript s;
    s.LoadBuffer(c.bytes.data(), c.bytes.size(), c.name);
    // One failure gives exactly one line. Searching backwards from position 0 can only match at
    // the start, so the next check tests the prefix with the entry name.
    ASSERT_EQ(lines.size(), 1u) << c.name;
    EXPECT_EQ(lines[0].rfind(std::string("login: ") + c.name + ": ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(c.says), std::string::npos) << lines[0];
  }
  // The counterpart: a script that loads and runs without error must not log anything.
  lines.clear();
  CResScript s;
  s.LoadBuffer(good.data(), good.size(), "login.gxp/LoginDlg.luac");
  EXPECT_TRUE(lines.empty());
  platform::SetDebugLineCopy({});
}

TEST(SkinButtons, HoverMinusOneKeepsNormalMissingKeyShowsPictureZero) {
  // Every state of MINUS has a different picture number, so the number shown tells which state was
  // used. MISSING sets only the normal one.
  LoadedSkin skin(R"(
    MINUS = { Rect = "0,0,80,25", TexFile = "skin\\btn_login.bmp", TexWidth = 80,
              Btn_Normal = 2, Btn_Hover = -1, Btn_Pushed = 1, Btn_Disable = 3 }
    MISSING = { Rect = "0,0,80,25", TexFile = "skin\\btn_login.bmp", TexWidth = 80, Btn_Normal = 2 }
  )");
  QWidget parent;
  CBitmapButton minus(QString(), &parent), missing(QString(), &parent);
  ASSERT_TRUE(skin.res.LoadButtonElement("MINUS", minus));
  ASSERT_TRUE(skin.res.LoadButtonElement("MISSING", missing));
  parent.show();
  EXPECT_EQ(minus.CurrentImage(), 2);
  EXPECT_EQ(missing.CurrentImage(), 2);
  Hover(&minus, true);
  Hover(&missing, true);
  EXPECT_TRUE(minus.IsHovered());
  EXPECT_EQ(minus.CurrentImage(), 2);    // unset slot: the normal picture
  EXPECT_EQ(missing.CurrentImage(), 0);  // missing key: picture 0
  Hover(&missing, false);
  EXPECT_EQ(missing.CurrentImage(), 2);
  // The pointer is still over this button, so the pushed picture takes precedence over hovering.
  // The same holds below for the disabled one.
  minus.setDown(true);
  EXPECT_EQ(minus.CurrentImage(), 1);
  minus.setDown(false);
  minus.setEnabled(false);
  EXPECT_EQ(minus.CurrentImage(), 3);
}

TEST(SkinButtons, StripOfFour80x25PicturesSizesTheButton) {
  LoadedSkin skin(R"(
    BTN = { Rect = "400,192,120,40", TexFile = "skin\\btn_login.bmp", TexWidth = 80 }
    SQUARE = { Rect = "5,5,50,50", TexFile = "skin\\btn_min.bmp" }
    NOFILE = { Rect = "7,8,50,50", TexFile = "skin\\missing.bmp", TexWidth = 80 }
  )");
  QWidget parent;
  CBitmapButton button(QString(), &parent), square(QString(), &parent), nofile(QString(), &parent);
  ASSERT_TRUE(skin.res.LoadButtonElement("BTN", button));
  // The position comes from the Rect, but the size comes from the pictures: the 120 by 40 in the
  // script gives way to 80 by 25.
  EXPECT_EQ(button.geometry(), QRect(400, 192, 80, 25));
  EXPECT_EQ(button.ImageCount(), 4);
  // The key colour is the strip's mask: the picture's corner pixel is clear.
  QImage first = button.Image(0)->toImage();
  EXPECT_EQ(qAlpha(first.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(first.pixel(40, 12)), 255);
  // Width 0: pictures as wide as the strip is high (100 x 20 strip: 5 of 20).
  ASSERT_TRUE(skin.res.LoadButtonElement("SQUARE", square));
  EXPECT_EQ(square.ImageCount(), 5);
  EXPECT_EQ(square.size(), QSize(20, 20));
  // A missing bitmap: placed by its Rect, no pictures, draws nothing.
  ASSERT_TRUE(skin.res.LoadButtonElement("NOFILE", nofile));
  EXPECT_EQ(nofile.geometry(), QRect(7, 8, 50, 50));
  EXPECT_EQ(nofile.ImageCount(), 0);
  EXPECT_EQ(nofile.CurrentImage(), 0);
  EXPECT_EQ(nofile.Image(0), nullptr);
  // The element itself is missing here, which is a failure; a missing bitmap, as above, is not.
  EXPECT_FALSE(skin.res.LoadButtonElement("NO_SUCH", nofile));
}

// The shape is built row by row from runs of pixels that are not the key colour. Row 2 has two
// such runs, one pixel at x = 1 and two pixels at x = 3, and row 1 adds nothing.
TEST(WindowShape, RowsAndRuns) {
  const QRgb key = kKeyColour, ink = qRgb(10, 20, 30);
  QImage img = Solid(6, 4, ink);
  for (int x = 0; x < 6; ++x) img.setPixel(x, 1, key);  // row 1: all key colour
  img.setPixel(0, 2, key);                              // row 2: key, ink, key, ink, ink, key
  img.setPixel(2, 2, key);
  img.setPixel(5, 2, key);
  QRegion r = RegionOutsideKeyColour(img);
  QRegion expected;
  expected += QRect(0, 0, 6, 1);
  expected += QRect(1, 2, 1, 1);
  expected += QRect(3, 2, 2, 1);
  expected += QRect(0, 3, 6, 1);
  EXPECT_EQ(r, expected);
  // A picture made only of key colour gives an empty region, and one without any gives the full
  // rectangle.
  EXPECT_TRUE(RegionOutsideKeyColour(Solid(5, 5, key)).isEmpty());
  EXPECT_EQ(RegionOutsideKeyColour(Solid(5, 5, ink)), QRegion(0, 0, 5, 5));
}

TEST(WindowShape, KeyColouredCornersAreCutFromTheDialog) {
  testsupport::InstallFolder folder;
  folder.WriteBitmaps();
  QImage bg = LoadSkinBitmap(u"skin\\login_bg.bmp");
  ASSERT_FALSE(bg.isNull());
  ASSERT_EQ(bg.size(), QSize(550, 350));
  // The second picture is never created; it is passed along to show that empty pictures are
  // skipped when the shape is built.
  CGXImage picture, never;
  ASSERT_TRUE(picture.Create(nullptr, bg, {0, 0, 550, 350}));
  QWidget window;
  window.resize(550, 350);
  QRegion shape = ShapeByKeyColour(&window, {&picture, &never});
  EXPECT_FALSE(shape.contains(QPoint(0, 0)));
  EXPECT_FALSE(shape.contains(QPoint(549, 349)));
  EXPECT_TRUE(shape.contains(QPoint(275, 175)));
  // The middle of the left edge stays inside, so only the corners are cut away and not the whole
  // border.
  EXPECT_TRUE(shape.contains(QPoint(0, 175)));
  // The function also sets the shape as the window's mask, besides returning it.
  EXPECT_EQ(window.mask(), shape);
  // Without key-coloured pixels the dialog stays rectangular.
  CGXImage plain;
  plain.Create(nullptr, Solid(550, 350, qRgb(1, 2, 3)), {0, 0, 550, 350});
  EXPECT_EQ(ShapeByKeyColour(&window, {&plain}), QRegion(0, 0, 550, 350));
}

TEST(SkinPictures, DrawIsStretchedAndKeyColourTransparent) {
  QImage bitmap = Solid(2, 2, qRgb(0, 0, 255));
  bitmap.setPixel(1, 1, kKeyColour);
  CGXImage picture;
  // The 2 by 2 bitmap is stretched to 4 by 4, so each source pixel covers a 2 by 2 block of the
  // target. The key-coloured one lands on x and y 4 to 5, which is why pixel (5, 5) keeps its
  // white, while (1, 1) lies outside the picture.
  ASSERT_TRUE(picture.Create(nullptr, bitmap, {2, 2, 6, 6}));
  QImage target = Solid(8, 8, qRgb(255, 255, 255));
  picture.Draw(target);
  EXPECT_EQ(target.pixel(2, 2), qRgb(0, 0, 255));
  EXPECT_EQ(target.pixel(3, 3), qRgb(0, 0, 255));
  EXPECT_EQ(target.pixel(5, 5), qRgb(255, 255, 255));  // key colour left the target alone
  EXPECT_EQ(target.pixel(1, 1), qRgb(255, 255, 255));
  CGXImage empty;
  QImage untouched = target;
  empty.Draw(target);  // never created: draws nothing and does not fail
  EXPECT_EQ(target, untouched);
  CMemDC surface;
  // A surface with no width is refused.
  EXPECT_FALSE(surface.Create(nullptr, 0, 5));
  EXPECT_TRUE(surface.Create(nullptr, 3, 4));
  EXPECT_EQ(surface.GetSize(), QSize(3, 4));
}

TEST(ColourControls, CheckButtonLayoutAndToggle) {
  QWidget parent;
  CGXCheckButton check(QStringLiteral("记住我"), &parent);
  check.setGeometry(0, 0, 100, 20);
  parent.show();
  QRect square, caption;
  // The square is centred vertically, (20 - 12) / 2 = 4. The caption starts 5 pixels after it, at
  // 12 + 5 = 17, and takes the remaining 83.
  check.LayoutItem(QRect(0, 0, 100, 20), 12, square, caption);
  EXPECT_EQ(square, QRect(0, 4, 12, 12));
  EXPECT_EQ(caption, QRect(17, 4, 83, 12));
  check.SetButtonStyle(CGXCheckButton::kLeftText);
  // Mirrored: the square moves to 100 - 12 = 88 and the caption ends 5 pixels before it, so its
  // width is unchanged.
  check.LayoutItem(QRect(0, 0, 100, 20), 12, square, caption);
  EXPECT_EQ(square, QRect(88, 4, 12, 12));
  EXPECT_EQ(caption, QRect(0, 4, 83, 12));
  EXPECT_TRUE(check.TransparentBackground());
  EXPECT_EQ(check.CaptionColour(), QColor(255, 255, 255));
  EXPECT_FALSE(check.IsChecked());
  // Pressing alone only marks the button as pressed; the tick changes on release. Press and
  // release are therefore sent separately.
  QTest::mousePress(&check, Qt::LeftButton, {}, QPoint(5, 10));
  EXPECT_TRUE(check.IsPressed());
  QTest::mouseRelease(&check, Qt::LeftButton, {}, QPoint(5, 10));
  EXPECT_FALSE(check.IsPressed());
  EXPECT_TRUE(check.IsChecked());
  QTest::mouseClick(&check, Qt::LeftButton, {}, QPoint(5, 10));
  EXPECT_FALSE(check.IsChecked());
  // Rendering into a picture runs the control's own painting code once.
  QImage shot = check.grab().toImage();
  EXPECT_FALSE(shot.isNull());

  CGXListBox list;
  EXPECT_EQ(list.TextColour(), QColor(0, 0, 0));
  EXPECT_EQ(list.BackgroundColour(), QColor(255, 255, 255));
  list.SetTextColour(QColor(200, 62, 0));
  // The colour must also reach the Qt palette, and not just the control's own getter.
  EXPECT_EQ(list.palette().color(QPalette::Text), QColor(200, 62, 0));
}
