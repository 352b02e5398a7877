// contentgen: draws the demo installation's pictures, sounds and particle
// description at build time, so no binary is kept in the sources.
//   contentgen OUTPUT_DIR
// writes the skins (key-coloured corners, button strips of four pictures),
// the updater's background and bar, the hall's images, generated WAV
// sounds, a particle description with its texture and the program's icon
// (icon/), under OUTPUT_DIR.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "program_icon.h"

namespace {

const QColor kKey(255, 0, 255);  // transparent in every skin bitmap
QString gOut;

QFont Font(int pixels, bool bold = false) {
  QFont f("WenQuanYi Micro Hei");
  f.setPixelSize(pixels);
  f.setBold(bold);
  return f;
}

bool Save(const QImage& image, const QString& relative) {
  QString path = gOut + "/" + relative;
  QDir().mkpath(QFileInfo(path).absolutePath());
  // Skins and the updater's pictures are 24-bit Windows bitmaps.
  QImage out = relative.endsWith(".bmp") ? image.convertToFormat(QImage::Format_RGB888) : image;
  if (!out.save(path)) {
    std::fprintf(stderr, "contentgen: cannot write %s\n", qPrintable(path));
    return false;
  }
  return true;
}

// A key-coloured image with a rounded, aliased shape filled by `fill`, so the
// outline has no blended pixels between the shape and the key colour.
QImage Shaped(int w, int h, int radius, const std::function<void(QPainter&)>& fill) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(kKey);
  QPainter p(&img);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(0, 0, w, h), radius, radius);
  p.setClipPath(shape);
  fill(p);
  p.end();
  return img;
}

void Text(QPainter& p, const QRect& r, const QString& text, int px, const QColor& colour, int flags = Qt::AlignCenter,
          bool bold = false) {
  p.setRenderHint(QPainter::TextAntialiasing, true);
  p.setFont(Font(px, bold));
  p.setPen(colour);
  p.drawText(r, flags, text);
}

// Four pictures side by side: normal, hover, pushed, disabled. Skin strips
// have key-coloured corners and their caption drawn in; hall strips
// (`caption` empty) are transparent around the face, and the engine draws
// the button's caption over them.
QImage ButtonStrip(int w, int h, const QString& caption, QColor base, int px = 14) {
  const bool skin = !caption.isEmpty();
  QImage strip(w * 4, h, skin ? QImage::Format_RGB32 : QImage::Format_ARGB32);
  strip.fill(skin ? kKey : QColor(Qt::transparent));
  QPainter p(&strip);
  if (!skin) p.setRenderHint(QPainter::Antialiasing);
  const QColor faces[4] = {base, base.lighter(125), base.darker(130), QColor(150, 150, 150)};
  for (int i = 0; i < 4; ++i) {
    QPainterPath shape;
    shape.addRoundedRect(QRectF(i * w, 0, w, h), 5, 5);
    p.save();
    p.setClipPath(shape);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, faces[i].lighter(140));
    g.setColorAt(1, faces[i]);
    p.fillRect(QRect(i * w, 0, w, h), g);
    p.setPen(faces[i].darker(160));
    p.drawRect(QRect(i * w, 0, w - 1, h - 1));
    int shift = i == 2 ? 1 : 0;  // pushed: the caption moves down a pixel
    if (skin) Text(p, QRect(i * w + shift, shift, w, h), caption, px, i == 3 ? QColor(220, 220, 220) : Qt::white);
    p.restore();
  }
  return strip;
}

// Small title-bar buttons: a drawn symbol instead of a caption.
QImage SymbolStrip(int w, int h, bool close) {
  QImage strip(w * 4, h, QImage::Format_RGB32);
  strip.fill(kKey);
  QPainter p(&strip);
  const QColor faces[4] = {QColor(40, 90, 160), QColor(close ? 210 : 70, close ? 60 : 130, close ? 50 : 210),
                           QColor(20, 50, 110), QColor(140, 140, 140)};
  for (int i = 0; i < 4; ++i) {
    QRect r(i * w, 0, w, h);
    p.fillRect(r.adjusted(1, 1, -1, -1), faces[i]);
    p.setPen(QPen(Qt::white, 2));
    QPoint c = r.center();
    if (close) {
      p.drawLine(c + QPoint(-4, -4), c + QPoint(4, 4));
      p.drawLine(c + QPoint(-4, 4), c + QPoint(4, -4));
    } else {
      p.drawLine(c + QPoint(-5, 4), c + QPoint(5, 4));
    }
  }
  return strip;
}

// The small button beside the password box: a keyboard.
QImage KeyboardStrip(int w, int h) {
  QImage strip(w * 4, h, QImage::Format_RGB32);
  strip.fill(kKey);
  QPainter p(&strip);
  const QColor faces[4] = {QColor(40, 90, 160), QColor(70, 130, 210), QColor(20, 50, 110), QColor(140, 140, 140)};
  for (int i = 0; i < 4; ++i) {
    QRect r(i * w, 0, w, h);
    p.fillRect(r.adjusted(1, 1, -1, -1), faces[i]);
    const QRect keys = r.adjusted(4, 6, -4, -6);
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 4; ++col)
        p.fillRect(QRect(keys.left() + col * keys.width() / 4, keys.top() + row * keys.height() / 3,
                         keys.width() / 4 - 1, keys.height() / 3 - 1),
                   Qt::white);
  }
  return strip;
}

void Background(QPainter& p, int w, int h, QColor top, QColor bottom) {
  QLinearGradient g(0, 0, 0, h);
  g.setColorAt(0, top);
  g.setColorAt(1, bottom);
  p.fillRect(0, 0, w, h, g);
}

bool LoginSkin() {
  // Login dialog: 550 × 350. The web banner sits at (21, 45) 510 × 127.
  QImage bg = Shaped(550, 350, 14, [](QPainter& p) {
    Background(p, 550, 350, QColor(38, 96, 170), QColor(16, 44, 96));
    Text(p, QRect(18, 8, 300, 30), "游戏平台 · 用户登录", 20, Qt::white, Qt::AlignLeft | Qt::AlignVCenter, true);
    p.fillRect(QRect(19, 43, 514, 131), QColor(10, 30, 70));  // frame of the banner
    p.fillRect(QRect(21, 45, 510, 127), QColor(230, 238, 250));
    Text(p, QRect(21, 45, 510, 127), "欢迎来到游戏平台", 26, QColor(38, 96, 170));
    Text(p, QRect(60, 192, 80, 24), "帐  号：", 15, Qt::white, Qt::AlignRight | Qt::AlignVCenter);
    Text(p, QRect(60, 226, 80, 24), "密  码：", 15, Qt::white, Qt::AlignRight | Qt::AlignVCenter);
    Text(p, QRect(170, 260, 90, 20), "保存密码", 14, Qt::white, Qt::AlignLeft | Qt::AlignVCenter);
    Text(p, QRect(290, 260, 90, 20), "自动登录", 14, Qt::white, Qt::AlignLeft | Qt::AlignVCenter);
  });
  // The overlay: a strip along the bottom edge, on the same gradient as the
  // background behind it (text drawn on the key colour would blend into it).
  QImage logo(510, 30, QImage::Format_RGB32);
  {
    QPainter p(&logo);
    QLinearGradient g(0, -310, 0, 40);
    g.setColorAt(0, QColor(38, 96, 170));
    g.setColorAt(1, QColor(16, 44, 96));
    p.fillRect(0, 0, 510, 30, g);
    p.fillRect(QRect(0, 6, 510, 1), QColor(120, 160, 220));
    Text(p, QRect(0, 8, 510, 22), "演示帐号 demo / demo123  ·  开发平台 127.0.0.1", 13, QColor(200, 220, 250));
  }
  return Save(bg, "skin/login_bg.bmp") && Save(logo, "skin/login_logo.bmp") &&
         Save(SymbolStrip(25, 20, false), "skin/btn_min.bmp") &&
         Save(SymbolStrip(25, 20, true), "skin/btn_close.bmp") &&
         Save(ButtonStrip(100, 34, "登  录", QColor(230, 120, 20), 17), "skin/btn_login.bmp") &&
         Save(ButtonStrip(100, 26, "注册帐号", QColor(40, 150, 80)), "skin/btn_reg.bmp") &&
         Save(KeyboardStrip(24, 24), "skin/btn_keyboard.bmp");
}

bool BoxSkin() {
  QImage bg = Shaped(300, 150, 10, [](QPainter& p) {
    Background(p, 300, 150, QColor(255, 250, 235), QColor(245, 225, 190));
    // The caption line of the box is drawn by the dialog at its top left.
    p.fillRect(QRect(0, 0, 300, 24), QColor(255, 236, 200));
    p.fillRect(QRect(0, 24, 300, 2), QColor(230, 140, 40));
  });
  return Save(bg, "skin/box_bg.bmp") && Save(ButtonStrip(80, 26, "确  定", QColor(230, 120, 20)), "skin/btn_ok.bmp") &&
         Save(ButtonStrip(80, 26, "取  消", QColor(120, 120, 140)), "skin/btn_cancel.bmp");
}

bool RegSkin() {
  QImage bg = Shaped(500, 430, 14, [](QPainter& p) {
    Background(p, 500, 430, QColor(235, 244, 255), QColor(200, 220, 245));
    p.fillRect(QRect(0, 0, 500, 36), QColor(38, 96, 170));
    Text(p, QRect(18, 0, 400, 36), "注册新帐号", 19, Qt::white, Qt::AlignLeft | Qt::AlignVCenter, true);
    const char* labels[] = {"省    份：", "城    市：", "区    县：", "用 户 名：", "密    码：",
                            "确认密码：", "昵    称：", "性    别：", "推 荐 人：", "验 证 码："};
    for (int i = 0; i < 10; ++i)
      Text(p, QRect(20, 50 + 30 * i, 95, 22), QString::fromUtf8(labels[i]), 14, QColor(20, 40, 80),
           Qt::AlignRight | Qt::AlignVCenter);
    const char* hints[] = {
        "", "", "", "4-12位字母或数字", "4-20个字符", "再输入一次密码", "4-12个字节，一个汉字占两个", "", "选填", ""};
    for (int i = 0; i < 10; ++i)
      Text(p, QRect(290, 50 + 30 * i, 200, 22), QString::fromUtf8(hints[i]), 12, QColor(90, 100, 120),
           Qt::AlignLeft | Qt::AlignVCenter);
  });
  return Save(bg, "skin/reg_bg.bmp") &&
         Save(ButtonStrip(90, 28, "确定注册", QColor(230, 120, 20)), "skin/btn_regok.bmp") &&
         Save(ButtonStrip(90, 28, "重置信息", QColor(120, 120, 140)), "skin/btn_regclear.bmp") &&
         Save(ButtonStrip(90, 24, "获得验证码", QColor(40, 150, 80), 13), "skin/btn_regcheck.bmp");
}

bool UpdaterPictures() {
  // 550 × 286: the web page at (21, 47) 510 × 127, texts on y = 205, the bar at (25, 225).
  QImage bg(550, 286, QImage::Format_RGB32);
  {
    QPainter p(&bg);
    Background(p, 550, 286, QColor(38, 96, 170), QColor(225, 235, 250));
    Text(p, QRect(14, 6, 300, 28), "游戏平台 · 更新", 17, Qt::white, Qt::AlignLeft | Qt::AlignVCenter, true);
    p.fillRect(QRect(19, 45, 514, 131), QColor(10, 30, 70));
    p.fillRect(QRect(21, 47, 510, 127), QColor(240, 245, 252));
    Text(p, QRect(21, 47, 510, 127), "正在检查新版本，请稍候……", 20, QColor(38, 96, 170));
    p.fillRect(QRect(15, 198, 520, 60), QColor(245, 248, 255));
    p.setPen(QColor(150, 170, 200));
    p.drawRect(QRect(24, 224, 501, 13));
  }
  QImage bar(500, 12, QImage::Format_RGB32);
  {
    QPainter p(&bar);
    Background(p, 500, 12, QColor(120, 220, 120), QColor(30, 150, 40));
  }
  return Save(bg, "res/Image/img_updatebk.bmp") && Save(bar, "res/Image/Loading.bmp");
}

bool HallImages() {
  const int w = 1024, h = 724;
  QImage bg(w, h, QImage::Format_RGB32);
  {
    QPainter p(&bg);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient g(w / 2, h / 3, w * 0.8);
    g.setColorAt(0, QColor(40, 110, 180));
    g.setColorAt(1, QColor(8, 24, 60));
    p.fillRect(0, 0, w, h, g);
    p.fillRect(QRect(0, 0, w, 56), QColor(0, 0, 0, 110));
    Text(p, QRect(20, 0, 400, 56), "游戏大厅", 28, Qt::white, Qt::AlignLeft | Qt::AlignVCenter, true);
    // Panels: rooms on the left, chat on the right.
    p.setPen(QColor(120, 170, 230));
    p.setBrush(QColor(255, 255, 255, 28));
    p.drawRoundedRect(QRect(20, 130, 460, 440), 10, 10);
    p.drawRoundedRect(QRect(500, 130, 504, 440), 10, 10);
    Text(p, QRect(36, 134, 200, 30), "房间列表", 18, QColor(220, 235, 255), Qt::AlignLeft | Qt::AlignVCenter, true);
    Text(p, QRect(516, 134, 200, 30), "聊天室", 18, QColor(220, 235, 255), Qt::AlignLeft | Qt::AlignVCenter, true);
    p.setBrush(QColor(0, 0, 0, 90));
    p.drawRoundedRect(QRect(500, 580, 504, 36), 6, 6);  // the chat input line
  }
  // A room card: a diamond that hit tests go by (GXGeometry), 96 × 96.
  QImage card(96, 96, QImage::Format_ARGB32);
  card.fill(Qt::transparent);
  {
    QPainter p(&card);
    p.setRenderHint(QPainter::Antialiasing);
    QPolygonF diamond({QPointF(48, 2), QPointF(94, 48), QPointF(48, 94), QPointF(2, 48)});
    QLinearGradient g(0, 0, 96, 96);
    g.setColorAt(0, QColor(250, 200, 80));
    g.setColorAt(1, QColor(220, 110, 20));
    p.setBrush(g);
    p.setPen(QPen(QColor(255, 240, 200), 2));
    p.drawPolygon(diamond);
  }
  // Head picture frame and a row highlight.
  QImage frame(72, 72, QImage::Format_ARGB32);
  frame.fill(Qt::transparent);
  {
    QPainter p(&frame);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(250, 210, 90), 4));
    p.drawRoundedRect(QRectF(2, 2, 68, 68), 8, 8);
  }
  return Save(bg, "Hall/Image/hall_bg.png") && Save(card, "Hall/Image/room_card.png") &&
         Save(frame, "Hall/Image/head_frame.png") &&
         Save(ButtonStrip(110, 32, "", QColor(200, 80, 60)), "Hall/Image/btn_back.png") &&
         Save(ButtonStrip(110, 32, "", QColor(40, 130, 200)), "Hall/Image/btn_shot.png") &&
         Save(ButtonStrip(80, 32, "", QColor(40, 150, 80)), "Hall/Image/btn_send.png") &&
         Save(ButtonStrip(110, 32, "", QColor(230, 120, 20)), "Hall/Image/btn_rooms.png") &&
         Save(ButtonStrip(110, 32, "", QColor(120, 90, 190)), "Hall/Image/btn_music.png");
}

// A particle description: the 128-byte file SHParticle.AddPS reads
// (little-endian; floats single precision).
struct ParticleDescription {
  std::int32_t emission = 60;  // particles a second
  float lifetime = -1.0f;      // seconds; -1 endless until Stop
  float life[2] = {0.8f, 1.6f};
  float direction = 0.0f;  // straight up
  float spread = 1.2f;
  float speed[2] = {80.0f, 160.0f};
  float gravity[2] = {60.0f, 120.0f};
  float radial[2] = {-10.0f, 10.0f};
  float tangential[2] = {-20.0f, 20.0f};
  float size[3] = {0.9f, 0.2f, 0.4f};  // start, end, variation
  float spin[3] = {0.0f, 6.0f, 0.5f};
  float colourStart[4] = {1.0f, 0.9f, 0.3f, 1.0f}, colourEnd[4] = {1.0f, 0.3f, 0.1f, 0.0f};
  float colourVar = 0.3f, alphaVar = 0.2f;
};

bool WriteParticleFile(const ParticleDescription& p, const QString& relative) {
  std::vector<std::uint8_t> d(128, 0);
  auto f = [&](int at, float v) { std::memcpy(d.data() + at, &v, 4); };
  std::memcpy(d.data() + 4, &p.emission, 4);
  f(8, p.lifetime);
  f(12, p.life[0]);
  f(16, p.life[1]);
  f(20, p.direction);
  f(24, p.spread);
  d[28] = 0;  // absolute direction
  f(32, p.speed[0]);
  f(36, p.speed[1]);
  f(40, p.gravity[0]);
  f(44, p.gravity[1]);
  f(48, p.radial[0]);
  f(52, p.radial[1]);
  f(56, p.tangential[0]);
  f(60, p.tangential[1]);
  for (int i = 0; i < 3; ++i) f(64 + 4 * i, p.size[i]);
  for (int i = 0; i < 3; ++i) f(76 + 4 * i, p.spin[i]);
  for (int i = 0; i < 4; ++i) f(88 + 4 * i, p.colourStart[i]);
  for (int i = 0; i < 4; ++i) f(104 + 4 * i, p.colourEnd[i]);
  f(120, p.colourVar);
  f(124, p.alphaVar);
  QString path = gOut + "/" + relative;
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(reinterpret_cast<const char*>(d.data()), 128) == 128;
}

// The particle texture: four 32 × 32 sprites (a soft dot, a star, a ring, a spark).
QImage ParticleTexture() {
  QImage tex(128, 32, QImage::Format_ARGB32);
  tex.fill(Qt::transparent);
  {
    QPainter p(&tex);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient dot(16, 16, 15);
    dot.setColorAt(0, QColor(255, 255, 255, 255));
    dot.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(QRect(0, 0, 32, 32), dot);
    QPolygonF star;
    for (int i = 0; i < 10; ++i) {
      double a = M_PI / 5 * i - M_PI / 2, r = i % 2 ? 6 : 15;
      star << QPointF(48 + r * std::cos(a), 16 + r * std::sin(a));
    }
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    p.drawPolygon(star);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 3));
    p.drawEllipse(QPointF(80, 16), 11, 11);
    p.drawLine(QPointF(100, 16), QPointF(124, 16));
    p.drawLine(QPointF(112, 4), QPointF(112, 28));
  }
  return tex;
}

bool ParticleFiles() {
  // The hall's firework: the description's defaults, emitting until Stop.
  if (!WriteParticleFile(ParticleDescription{}, "Hall/Prop/firework.psi")) return false;
  return Save(ParticleTexture(), "Hall/Prop/particles.png");
}

// 16-bit mono PCM at 22050 Hz.
bool Wav(const QString& relative, const std::vector<float>& samples) {
  QString path = gOut + "/" + relative;
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  const std::uint32_t rate = 22050, bytes = std::uint32_t(samples.size() * 2);
  auto u32 = [&](std::uint32_t v) { file.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { file.write(reinterpret_cast<const char*>(&v), 2); };
  file.write("RIFF", 4);
  u32(36 + bytes);
  file.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(1);
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  file.write("data", 4);
  u32(bytes);
  for (float s : samples) u16(std::uint16_t(std::int16_t(std::lround(std::clamp(s, -1.0f, 1.0f) * 30000))));
  return file.error() == QFileDevice::NoError;
}

// Notes (frequency, seconds) with a short attack and a decaying tail.
std::vector<float> Tune(const std::vector<std::pair<float, float>>& notes, float volume, float decay) {
  std::vector<float> out;
  for (auto [freq, secs] : notes) {
    int n = int(secs * 22050);
    for (int i = 0; i < n; ++i) {
      float t = float(i) / 22050;
      float env = std::min(1.0f, t * 200) * std::exp(-t * decay);
      float v = freq > 0 ? std::sin(2 * float(M_PI) * freq * t) + 0.3f * std::sin(4 * float(M_PI) * freq * t) : 0;
      out.push_back(volume * env * v / 1.3f);
    }
  }
  return out;
}

bool Sounds() {
  // Background: a calm loop of four bars (C, Am, F, G arpeggios).
  std::vector<std::pair<float, float>> loop;
  const float chords[4][3] = {
      {261.6f, 329.6f, 392.0f}, {220.0f, 261.6f, 329.6f}, {174.6f, 220.0f, 261.6f}, {196.0f, 246.9f, 293.7f}};
  for (auto& c : chords)
    for (int r = 0; r < 2; ++r)
      for (float f : c) loop.push_back({f, 0.25f});
  return Wav("Hall/Sound/bk_music.wav", Tune(loop, 0.35f, 3.0f)) &&
         Wav("Hall/Sound/click.wav", Tune({{880.0f, 0.08f}}, 0.6f, 30.0f)) &&
         Wav("Hall/Sound/chat.wav", Tune({{660.0f, 0.12f}, {990.0f, 0.25f}}, 0.5f, 8.0f)) &&
         Wav("Hall/Sound/welcome.wav", Tune({{523.3f, 0.15f}, {659.3f, 0.15f}, {784.0f, 0.4f}}, 0.5f, 5.0f)) &&
         // The game's: a stone put down, and a short fanfare for the five.
         Wav("Game/Sound/stone.wav", Tune({{330.0f, 0.09f}}, 0.7f, 45.0f)) &&
         Wav("Game/Sound/win.wav",
             Tune({{523.3f, 0.12f}, {659.3f, 0.12f}, {784.0f, 0.12f}, {1046.5f, 0.5f}}, 0.5f, 4.0f));
}

// The demo game's pictures (its image group): the board, the stones, the
// marks of the last move and of the winning five, the view's background
// and buttons, and the burst fired along the winning line.
constexpr int kBoardLines = 15, kBoardSpacing = 36, kBoardMargin = 28;

QImage Stone(bool black) {
  QImage stone(34, 34, QImage::Format_ARGB32);
  stone.fill(Qt::transparent);
  QPainter p(&stone);
  p.setRenderHint(QPainter::Antialiasing);
  QRadialGradient g(12, 11, 20);
  g.setColorAt(0, black ? QColor(110, 110, 110) : QColor(255, 255, 255));
  g.setColorAt(1, black ? QColor(10, 10, 10) : QColor(200, 200, 190));
  p.setBrush(g);
  p.setPen(QPen(black ? QColor(0, 0, 0) : QColor(150, 150, 140), 1));
  p.drawEllipse(QRectF(1, 1, 32, 32));
  return stone;
}

bool GameImages() {
  const int side = 2 * kBoardMargin + (kBoardLines - 1) * kBoardSpacing;
  QImage board(side, side, QImage::Format_RGB32);
  {
    QPainter p(&board);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient wood(0, 0, side, side);
    wood.setColorAt(0, QColor(232, 192, 120));
    wood.setColorAt(1, QColor(206, 158, 88));
    p.fillRect(0, 0, side, side, wood);
    p.setPen(QPen(QColor(80, 50, 20), 1));
    const int last = kBoardMargin + (kBoardLines - 1) * kBoardSpacing;
    for (int i = 0; i < kBoardLines; ++i) {
      const int at = kBoardMargin + i * kBoardSpacing;
      p.drawLine(at, kBoardMargin, at, last);
      p.drawLine(kBoardMargin, at, last, at);
    }
    p.setPen(QPen(QColor(80, 50, 20), 2));
    p.drawRect(QRect(kBoardMargin, kBoardMargin, last - kBoardMargin, last - kBoardMargin));
    // The star points: the centre and the four at 3 from the corners.
    p.setBrush(QColor(80, 50, 20));
    const int stars[5][2] = {{7, 7}, {3, 3}, {11, 3}, {3, 11}, {11, 11}};
    for (const auto& star : stars)
      p.drawEllipse(QPointF(kBoardMargin + star[0] * kBoardSpacing, kBoardMargin + star[1] * kBoardSpacing), 4, 4);
  }
  QImage bg(1024, 724, QImage::Format_RGB32);
  {
    QPainter p(&bg);
    Background(p, 1024, 724, QColor(60, 40, 24), QColor(24, 16, 10));
    p.fillRect(QRect(0, 0, 1024, 56), QColor(0, 0, 0, 110));
    Text(p, QRect(20, 0, 400, 56), "五子棋", 28, QColor(250, 220, 150), Qt::AlignLeft | Qt::AlignVCenter, true);
    p.setPen(QColor(150, 110, 60));
    p.setBrush(QColor(255, 255, 255, 20));
    p.drawRoundedRect(QRect(650, 80, 354, 560), 10, 10);  // the panel beside the board
  }
  // The last move: a small red square; the winning five: a gold ring.
  QImage last(12, 12, QImage::Format_ARGB32);
  last.fill(QColor(220, 30, 30));
  QImage ring(40, 40, QImage::Format_ARGB32);
  ring.fill(Qt::transparent);
  {
    QPainter p(&ring);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 200, 40), 4));
    p.drawEllipse(QRectF(3, 3, 34, 34));
  }
  ParticleDescription burst;
  burst.emission = 150;
  burst.lifetime = 0.6f;  // stops by itself
  burst.life[0] = 0.5f;
  burst.life[1] = 1.2f;
  burst.spread = 6.2832f;  // every direction
  burst.speed[0] = 60.0f;
  burst.speed[1] = 150.0f;
  burst.gravity[0] = 20.0f;
  burst.gravity[1] = 60.0f;
  burst.size[0] = 0.8f;
  burst.size[1] = 0.1f;
  const float gold[4] = {1.0f, 0.85f, 0.2f, 1.0f}, red[4] = {1.0f, 0.2f, 0.1f, 0.0f};
  std::copy(gold, gold + 4, burst.colourStart);
  std::copy(red, red + 4, burst.colourEnd);
  return Save(board, "Game/Image/board.png") && Save(bg, "Game/Image/game_bg.png") &&
         Save(Stone(true), "Game/Image/black.png") && Save(Stone(false), "Game/Image/white.png") &&
         Save(last, "Game/Image/last.png") && Save(ring, "Game/Image/five.png") &&
         Save(ButtonStrip(130, 36, "", QColor(170, 110, 40)), "Game/Image/btn_game.png") &&
         Save(ParticleTexture(), "Game/Image/spark.png") && WriteParticleFile(burst, "Game/Image/burst.psi");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: contentgen OUTPUT_DIR\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  gOut = QString::fromLocal8Bit(argv[1]);
  bool ok = LoginSkin() && BoxSkin() && RegSkin() && UpdaterPictures() && HallImages() && ParticleFiles() && Sounds() &&
            GameImages() && WriteProgramIcon(gOut + "/icon", "hallclient");
  return ok ? 0 : 1;
}
