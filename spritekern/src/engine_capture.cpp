// Pictures of the screen: screen shots into the program's "screen" folder,
// captured rectangles and saving them as JPEG.
#include <QBuffer>
#include <QDateTime>

#include "engine_impl.h"
#include "platform/paths.h"
#include "spritekern/log_manager.h"
#include "spritekern_paths.h"

namespace spritekern {

namespace {

class EngineImageImpl final : public EngineImage {
 public:
  explicit EngineImageImpl(QImage image) : image_(std::move(image)) {}
  int Width() const override { return image_.width(); }
  int Height() const override { return image_.height(); }
  const QImage& Image() const override { return image_; }

 private:
  QImage image_;
};

// Encodes the picture as JPEG in memory and puts it in place through a
// temporary file and a rename, so a full disk leaves no empty picture
// under the final name; a failure is written to the log.
bool SaveJpeg(const QImage& image, const std::filesystem::path& file) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  bool ok = buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "JPEG", 90);
  ok = ok && platform::ReplaceFileContents(file, std::string_view(bytes.constData(), std::size_t(bytes.size())));
  if (!ok) CGXLogManager::GetSingletonPtr()->LogMessageUtf8("screen shot not saved: " + file.string(), LML_NORMAL);
  return ok;
}

}  // namespace

void Engine::OnPrintScreen() {
  std::filesystem::path folder = ResolveProgramPath(u"screen");
  platform::CreateFolders(folder);
  QString name = QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss-zzz") + ".jpg";
  SaveJpeg(shown_, folder / name.toStdString());
}

std::unique_ptr<EngineImage> Engine::CaptureRect(const CGXRect& screenRect) {
  QPoint origin = canvas_ ? canvas_->mapToGlobal(QPoint(0, 0)) : QPoint(0, 0);
  int left = int(screenRect.left) - origin.x(), top = int(screenRect.top) - origin.y();
  int w = int(screenRect.right) - int(screenRect.left), h = int(screenRect.bottom) - int(screenRect.top);
  if (w <= 0 || h <= 0 || qint64(w) * h > qint64(1) << 28) return nullptr;
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::black);
  QPainter painter(&image);
  painter.drawImage(QPoint(0, 0), shown_, QRect(left, top, w, h));
  painter.end();
  return std::make_unique<EngineImageImpl>(std::move(image));
}

bool Engine::SaveImage(const EngineImage& image, std::u16string_view name) {
  if (name.empty()) return false;
  return SaveJpeg(image.Image(), platform::NativePath(name));
}

}  // namespace spritekern
