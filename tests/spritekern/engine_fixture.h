// An engine over a temporary program folder, with a receiver that records
// every event it gets.
#pragma once
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <vector>

#include "spritekern/engine.h"
#include "spritekern/log_manager.h"
#include "support/temp_folder.h"

class RecordingReceiver : public IEventReceiver {
 public:
  bool OnEvent(const EngineEvent& event) override {
    events.push_back(event);
    if (onEvent) onEvent(event);
    return true;
  }
  std::vector<EngineEvent> events;
  std::function<void(const EngineEvent&)> onEvent;
};

// PNG bytes of an image.
inline std::string PngBytes(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

// 4 x 4: left half opaque red, right half opaque green, (3, 3) transparent.
inline QImage TestTexture() {
  QImage image(4, 4, QImage::Format_ARGB32);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) image.setPixel(x, y, x < 2 ? 0xFFFF0000u : 0xFF00FF00u);
  image.setPixel(3, 3, 0x00000000u);
  return image;
}

// A 16 x 16 ball with soft edges.
inline QImage SoftBallImage() {
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(250, 200, 40));
  p.drawEllipse(QRectF(1, 1, 14, 14));
  p.end();
  return image;
}

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CGXLogManager::GetSingletonPtr()->SetLogFile(u"log.txt"));
    engine = CreateEngineObject(64, 48, 1, &receiver);
    ASSERT_NE(engine, nullptr);
  }
  void TearDown() override {
    if (engine) engine->Release();
    CGXLogManager::GetSingletonPtr()->CloseLogFile();
  }
  // The back buffer's pixel as 0xAARRGGBB (opaque frames: premultiplied = plain).
  std::uint32_t Pixel(int x, int y) const { return engine->BackBuffer().pixel(x, y); }
  std::uint32_t ShownPixel(int x, int y) const { return engine->ShownFrame().pixel(x, y); }

  testsupport::ProgramFolder folder;
  RecordingReceiver receiver;
  IGXEngine* engine = nullptr;
};
