/*
 * Builds a small installation folder for tests: skin bitmaps painted with Qt, layout scripts
 * compiled by an external Lua compiler and packed into login.gxp, and two ini files.
 * WriteDefaultSkin does it all in one call; a test that needs other scripts can pass its own map
 * to WriteArchive. The scripts name the bitmaps by relative path, so InstallFolder makes its
 * folder the current one while it lives. File names and TexWidth values in the scripts have to
 * agree with the pictures painted here.
 */
#include "support/install_fixture.h"

#include <unistd.h>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QWidget>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>
#include "platform/codepage.h"
#include "platform/program_folder.h"
#include "resources/gxp_format.h"
#include "support/files.h"

namespace fs = std::filesystem;

namespace testsupport {
namespace {

// The bitmaps carry no alpha, so pixels outside a picture's shape keep this colour instead.
const QColor kKey(255, 0, 255);

// Skin text is drawn without smoothing: blended edge pixels next to the key
// colour would show as a coloured fringe.
QFont SkinFont(int px, bool bold = false) {
  QFont f;
  // Families are tried in order; the first one covers the Chinese captions.
  f.setFamilies({"WenQuanYi Micro Hei", "DejaVu Sans"});
  // A size in pixels keeps the text the same height whatever the screen's DPI.
  f.setPixelSize(px);
  f.setBold(bold);
  f.setStyleStrategy(QFont::NoAntialias);
  return f;
}

// A background with key-coloured rounded corners and a title.
QImage Background(int w, int h, QColor top, QColor bottom, const QString& title, int radius = 14,
                  QColor titleColour = QColor(255, 255, 255)) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(kKey);
  QPainter p(&img);
  // With smoothing off, a corner pixel is either the key colour or the gradient, not a blend that
  // no longer equals the key.
  p.setRenderHint(QPainter::Antialiasing, false);
  QLinearGradient g(0, 0, 0, h);
  g.setColorAt(0, top);
  g.setColorAt(1, bottom);
  QPainterPath path;
  path.addRoundedRect(QRectF(0, 0, w, h), radius, radius);
  p.fillPath(path, g);
  p.setPen(titleColour);
  p.setFont(SkinFont(16, true));
  p.drawText(QRect(16, 8, w - 32, 28), Qt::AlignLeft | Qt::AlignVCenter, title);
  return img;
}

// A strip of four pictures (normal, hover, pushed, disabled).
QImage Strip(int pictureW, int h, const QString& text, QColor base) {
  QImage img(pictureW * 4, h, QImage::Format_RGB32);
  img.fill(kKey);
  QPainter p(&img);
  // The order has to match the picture indexes in the scripts: Btn_Normal 0, Btn_Hover 1,
  // Btn_Pushed 2, Btn_Disable 3.
  const QColor states[4] = {base, base.lighter(140), base.darker(150), QColor(150, 150, 150)};
  for (int i = 0; i < 4; ++i) {
    // A border one pixel wide stays in the key colour around each picture. With a width of 80,
    // picture 2 covers x from 161 to 238.
    QRect r(i * pictureW + 1, 1, pictureW - 2, h - 2);
    p.fillRect(r, states[i]);
    p.setPen(QColor(255, 255, 255));
    // The text shrinks with low buttons: a height of 25 gives 14 pixels, a height of 20 gives 12.
    p.setFont(SkinFont(std::min(14, h - 8)));
    p.drawText(r, Qt::AlignCenter, text);
  }
  return img;
}

// Right-aligned in a box 70 wide: at x = 40 the text ends at 110, ten pixels before the
// registration fields at 120.
void Label(QPainter& p, int x, int y, const QString& text, QColor colour = QColor(40, 40, 40)) {
  p.setPen(colour);
  p.setFont(SkinFont(13));
  p.drawText(QRect(x, y, 70, 22), Qt::AlignRight | Qt::AlignVCenter, text);
}

// Throws on failure, so that a test does not go on with half a skin.
void Save(const QImage& img, const fs::path& file) {
  if (!img.save(QString::fromStdString(file.string()), "BMP"))
    throw std::runtime_error("cannot write " + file.string());
}

}  // namespace

// Goes through files because the compiler is a separate program run by the shell. An empty result
// means that it failed; a compiled chunk has at least its header, so the two cannot be confused.
std::string CompileLua(const std::string& source) {
  // Nothing is left behind in the temporary folder, not even the folder.
  TempFolder dir;
  fs::path in = dir / "chunk.lua";
  fs::path out = dir / "chunk.luac";
  WriteFile(in, source);
  // The compiler's messages are discarded, so the caller learns that a script was refused but not
  // why.
  std::string command = std::string(GX_LUAC51) + " -o '" + out.string() + "' '" + in.string() + "' 2>/dev/null";
  return std::system(command.c_str()) == 0 ? ReadFile(out) : std::string();
}

bool SaveScreenshot(QWidget* widget, const std::string& name) {
  // In a 32-bit format setPixel takes a colour value, not a palette index.
  QImage shot = widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  QRegion mask = widget->mask();
  // An empty mask means that the widget has no shape of its own, and painting by it would turn the
  // whole picture grey. Otherwise the pixels outside the shape, which grab() delivers too, become
  // light grey.
  if (!mask.isEmpty()) {
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x)
        if (!mask.contains(QPoint(x, y))) shot.setPixel(x, y, qRgb(200, 200, 200));
  }
  return shot.save(QString::fromStdString((ScreenshotFolder() / (name + ".png")).string()), "PNG");
}

fs::path ScreenshotFolder() {
  // Without the variable the pictures go below the current folder, which a living InstallFolder
  // has changed.
  const char* build = std::getenv("GX_TEST_BINARY_DIR");
  fs::path dir = fs::path(build ? build : ".") / "screenshots";
  fs::create_directories(dir);
  return dir;
}

// Maps archive entry names to Lua source in UTF-8. The names end in .luac, but the text is
// compiled only in WriteArchive, so a caller can replace or add entries before that.
std::map<std::string, std::string> DefaultScripts(int loginPort) {
  std::map<std::string, std::string> s;
  // The tables are not uniform: LOGIN_REISTER_BTN has its TexWidth as a string and a hover index
  // of -1, and LOGIN_LOGIN_BTN has a rectangle of 120 by 40 for pictures of 80 by 25.
  s["Login.luac"] = R"(
LOGIN_MAIN_BG = { Rect = "0,0,550,350", TexFile = "skin\\login_bg.bmp" }
LOGIN_IMAGE = { Rect = "20,300,200,30", TexFile = "skin\\login_logo.bmp" }
LOGIN_MIN_BTN = { Rect = "478,10,25,20", TexFile = "skin\\btn_min.bmp", TexWidth = 25,
                  Btn_Normal = 0, Btn_Hover = 1, Btn_Pushed = 2, Btn_Disable = 3 }
LOGIN_CLOSE_BTN = { Rect = "508,10,25,20", TexFile = "skin\\btn_close.bmp", TexWidth = 25,
                    Btn_Normal = 0, Btn_Hover = 1, Btn_Pushed = 2, Btn_Disable = 3 }
LOGIN_LOGIN_BTN = { Rect = "400,192,120,40", TexFile = "skin\\btn_login.bmp", TexWidth = 80,
                    Btn_Normal = 0, Btn_Hover = 1, Btn_Pushed = 2, Btn_Disable = 3 }
LOGIN_REISTER_BTN = { Rect = "400,232,80,25", TexFile = "skin\\btn_reg.bmp", TexWidth = "80",
                      Btn_Normal = 0, Btn_Hover = -1, Btn_Pushed = 2, Btn_Disable = 3 }
LOGIN_USERNAME_WND = { Rect = "150,192,200,22" }
LOGIN_PASSWORD_WND = { Rect = "150,226,200,22" }
LOGIN_SAVEPASSWORD = { Rect = "150,262,16,16" }
LOGIN_AUTOLOGIN = { Rect = "270,262,16,16" }
)";
  s["msgRes.luac"] = R"(
BOX_BK_IMG = { Rect = "0,0,300,160", TexFile = "skin\\box_bg.bmp" }
BOX_0K_BTN = { Rect = "50,116,80,25", TexFile = "skin\\btn_ok.bmp", TexWidth = 80 }
BOX_CANCEL_BTN = { Rect = "170,116,80,25", TexFile = "skin\\btn_cancel.bmp", TexWidth = 80, Btn_Hover = 1 }
)";
  // The ten field rows start at y = 50 and step by 30, down to 320. WriteBitmaps draws the
  // captions at the same heights, so a moved row needs its caption moved too.
  s["reg.luac"] = R"(
REG_IMG_BK = { Rect = "0,0,500,420", TexFile = "skin\\reg_bg.bmp" }
REG_OK_BTN = { Rect = "120,372,80,25", TexFile = "skin\\btn_regok.bmp", TexWidth = 80 }
REG_CLEAR_BTN = { Rect = "220,372,80,25", TexFile = "skin\\btn_regclear.bmp", TexWidth = 80 }
REG_CLOSE_BTN = { Rect = "468,10,25,20", TexFile = "skin\\btn_close.bmp", TexWidth = 25, Btn_Hover = 1 }
REG_CHECK_BTN = { Rect = "300,302,80,25", TexFile = "skin\\btn_regcheck.bmp", TexWidth = 80 }
REG_PRO_WND = { Rect = "120,50,160,22" }
REG_CITY_WND = { Rect = "120,80,160,22" }
REG_COUN_WND = { Rect = "120,110,160,22" }
REG_USERNAME_WND = { Rect = "120,140,160,22" }
REG_PASSWD1_WND = { Rect = "120,170,160,22" }
REG_PASSWD2_WND = { Rect = "120,200,160,22" }
REG_NICKNAME_WND = { Rect = "120,230,160,22" }
REG_SEX = { Rect = "120,260,80,22" }
REG_REC_WND = { Rect = "120,290,160,22" }
REG_CHECK_WND = { Rect = "120,320,160,22" }
REG_SUREINFO_CHECK = { Rect = "120,346,120,20" }
)";
  // Count gives the number of AddressN fields. The first one leads to the port that the test
  // passes in.
  s["server.luac"] =
      "Login_Server = { { EnName = \"DX\", Count = 2, Address1 = \"127.0.0.1:" + std::to_string(loginPort) +
      "\", Address2 = \"127.0.0.1:1\" } }\n";
  // A district's CODE is its city's CODE plus two digits: 0755 gives 075501. The last province has
  // no CITY table at all.
  s["ProvinceList.luac"] = R"(
PROVINCE_LIST = {
  { NAME = "广东", CITY = {
      { NAME = "广州", CODE = "0200", CITY = { { NAME = "天河", CODE = "020001" }, { NAME = "城区", CODE = "020099" } } },
      { NAME = "深圳", CODE = "0755", CITY = { { NAME = "南山", CODE = "075501" }, { NAME = "城区", CODE = "075599" } } } } },
  { NAME = "浙江", CITY = {
      { NAME = "杭州", CODE = "0571", CITY = { { NAME = "西湖", CODE = "057101" } } } } },
  { NAME = "海外" },
}
)";
  s["CharList.luac"] = "CHARLIST = { \"坏蛋\", \"admin\", 42 }\n";
  return s;
}

InstallFolder::InstallFolder() {
  // QImage::save does not make folders, so "skin" has to exist before WriteBitmaps runs.
  fs::create_directories(folder_ / "skin");
  // Read before the change below, since the destructor goes back to it.
  previousCwd_ = fs::current_path();
  fs::current_path(Path());  // skin bitmaps are relative to the current folder
}

InstallFolder::~InstallFolder() {
  // The error code keeps the destructor from throwing if the former folder is gone. This body runs
  // before the members are destroyed, so the process has left the folder before folder_ goes.
  std::error_code ec;
  fs::current_path(previousCwd_, ec);
}

void InstallFolder::WriteBitmaps() {
  fs::path skin = Path() / "skin";
  // Same size as the Rect of LOGIN_MAIN_BG.
  Save(Background(550, 350, QColor(40, 110, 200), QColor(15, 45, 110), QStringLiteral("游戏大厅 · 登录")),
       skin / "login_bg.bmp");
  {
    QImage logo(200, 30, QImage::Format_RGB32);
    logo.fill(kKey);
    QPainter p(&logo);
    p.setPen(QColor(255, 220, 80));
    p.setFont(SkinFont(13));
    p.drawText(logo.rect(), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("测试皮肤 1.0"));
    // The painter lets go of the image before it is saved.
    p.end();
    Save(logo, skin / "login_logo.bmp");
  }
  Save(Strip(80, 25, QStringLiteral("登录"), QColor(230, 120, 20)), skin / "btn_login.bmp");
  Save(Strip(80, 25, QStringLiteral("注册"), QColor(40, 160, 80)), skin / "btn_reg.bmp");
  Save(Strip(25, 20, QStringLiteral("_"), QColor(60, 60, 160)), skin / "btn_min.bmp");
  // Named by both the login and the registration script.
  Save(Strip(25, 20, QStringLiteral("X"), QColor(180, 40, 40)), skin / "btn_close.bmp");
  Save(Strip(80, 25, QStringLiteral("确定"), QColor(230, 120, 20)), skin / "btn_ok.bmp");
  Save(Strip(80, 25, QStringLiteral("取消"), QColor(120, 120, 120)), skin / "btn_cancel.bmp");
  {
    // The box's caption line stands in the title bar drawn here.
    QImage box = Background(300, 160, QColor(250, 240, 220), QColor(230, 210, 180), QString(), 8);
    QPainter p(&box);
    // The bar is higher than the corner radius of 8, so it covers the key colour in the upper
    // corners; only the lower ones stay cut out.
    p.fillRect(QRect(0, 0, 300, 22), QColor(240, 200, 150));
    p.end();
    Save(box, skin / "box_bg.bmp");
  }
  {
    QImage reg = Background(500, 420, QColor(235, 240, 250), QColor(200, 215, 240), QStringLiteral("注册新帐号"), 14,
                            QColor(20, 60, 140));
    QPainter p(&reg);
    // In the order of the rows in reg.luac, from REG_PRO_WND to REG_CHECK_WND.
    const char16_t* labels[] = {u"省份",     u"城市", u"区县", u"帐号",   u"密码",
                                u"确认密码", u"昵称", u"性别", u"推荐人", u"验证码"};
    for (int i = 0; i < 10; ++i) Label(p, 40, 50 + 30 * i, QString::fromUtf16(labels[i]));
    p.end();
    Save(reg, skin / "reg_bg.bmp");
  }
  Save(Strip(80, 25, QStringLiteral("确定注册"), QColor(230, 120, 20)), skin / "btn_regok.bmp");
  Save(Strip(80, 25, QStringLiteral("重置信息"), QColor(120, 120, 120)), skin / "btn_regclear.bmp");
  Save(Strip(80, 25, QStringLiteral("获得验证码"), QColor(40, 120, 200)), skin / "btn_regcheck.bmp");
}

// The file is a header, then one record per entry, then the entries' bytes end to end. Entries
// follow the map's order, which is sorted by name.
void InstallFolder::WriteArchive(const std::map<std::string, std::string>& scripts) {
  std::vector<std::pair<std::string, std::string>> entries;
  for (const auto& [name, text] : scripts) {
    // The prefix takes an entry past the compiler: "!raw:abc" stores the three bytes "abc". This
    // lets a test pack a chunk that luac would not produce.
    if (text.rfind("!raw:", 0) == 0) {
      entries.emplace_back(name, text.substr(5));
      continue;
    }
    // Converted before compiling, so that the string constants inside the chunk hold ANSI bytes.
    std::string chunk = CompileLua(platform::Utf8ToAnsi(text));
    if (chunk.empty()) throw std::runtime_error("luac5.1 refused " + name);
    entries.emplace_back(name, chunk);
  }
  gxp::Header header;
  header.count = std::uint32_t(entries.size());
  // Counts the directory alone, without the header: the six default scripts give six times
  // kRecordSize.
  header.dataBase = std::uint32_t(gxp::kRecordSize * entries.size());
  std::string directory, data;
  for (const auto& [name, bytes] : entries) {
    // The offset is the data size before this entry is appended, so it counts from the start of
    // the data block: entries of 100 and 50 bytes get 0 and 100.
    gxp::Record r{NameHash(name), std::uint32_t(bytes.size()), std::uint32_t(data.size())};
    auto rec = gxp::EncodeRecord(r);
    directory.append(reinterpret_cast<const char*>(rec.data()), rec.size());
    data += bytes;
  }
  auto head = gxp::EncodeHeader(header);
  // The qualified name is needed: the member WriteFile would recode these bytes as text.
  testsupport::WriteFile(Path() / "login.gxp",
                         std::string(reinterpret_cast<const char*>(head.data()), head.size()) + directory + data);
}

void InstallFolder::WriteFile(const std::string& name, const std::string& text) {
  // Ini files are read in the ANSI code page.
  testsupport::WriteFile(Path() / name, platform::Utf8ToAnsi(text));
}

void InstallFolder::WriteDefaultSkin(int loginPort) {
  WriteBitmaps();
  WriteArchive(DefaultScripts(loginPort));
  // The %s goes into the file as it stands.
  WriteFile("local.ini", "[Name]\nName=测试大厅 %s\n[URL]\nHttp=http://127.0.0.1:1/banner.html\n");
  WriteFile("game.ini", "[VERSION]\nversion=1.0.7\n");
}

}  // namespace testsupport
