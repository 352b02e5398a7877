/*
 * Reads skin elements from a script inside the login archive and applies them to images, buttons
 * and other controls. Load must come first, as the element calls look their names up in the script
 * it ran; SetDC must precede image loading. An element that is absent leaves its control or image
 * untouched, so the caller's own layout remains.
 */
#include "login/login_res.h"

#include <QImageReader>
#include <QWidget>
#include "login/bitmap_button.h"
#include "login/gx_image.h"
#include "platform/paths.h"
#include "platform/program_folder.h"

// No separator is added, so the folder text has to end with one.
std::u16string LoginArchivePath() { return platform::ProgramFolderWide() + u"login.gxp"; }

QImage LoadSkinBitmap(std::u16string_view texFile) {
  // An empty name, like a file that cannot be read, gives a null image, which CGXImage::Create
  // refuses.
  if (texFile.empty()) return {};
  std::filesystem::path native = platform::NativePath(texFile);
  // Skin bitmaps are Windows bitmaps; the reader is told so and does not guess.
  QImageReader reader(QString::fromStdString(native.string()), "BMP");
  QImage image = reader.read();
  return image;
}

bool CGXLoginRes::Load(std::u16string_view archivePath, std::string_view scriptName) {
  // The archive is opened once; while it is open, later calls read other scripts from it and
  // ignore archivePath.
  if (!loader_.IsOpen() && !loader_.Open(archivePath)) return false;
  const std::uint8_t* bytes = nullptr;
  std::uint32_t size = 0;
  if (!loader_.ReadEntry(scriptName, &bytes, &size)) return false;
  script_.LoadBuffer(bytes, size, "login.gxp/" + std::string(scriptName));
  return true;
}

namespace {

// Truncation toward zero. A damaged "Rect" may hold "nan", "inf" or numbers
// beyond any screen; those become 0 or the nearest bound instead of an
// undefined conversion.
int Truncate(float v) {
  constexpr float kBound = 1e9f;
  // NaN is the one value unequal to itself. It needs its own test, since both bound checks below
  // are false for it.
  if (!(v == v)) return 0;
  if (v >= kBound) return int(kBound);
  if (v <= -kBound) return -int(kBound);
  // In range, only the fraction is dropped: 12.9 gives 12 and -3.7 gives -3.
  return int(v);
}

EdgeRect Truncated(const CGXRect& r) {
  return {Truncate(r.left), Truncate(r.top), Truncate(r.right), Truncate(r.bottom)};
}

}  // namespace

void CGXLoginRes::PlaceControl(const char* element, QWidget* window) {
  if (!window || !script_.PushGlobal(element)) return;
  CGXRect r;
  if (script_.GetRect("Rect", r)) {
    window->setGeometry(Truncate(r.left), Truncate(r.top), Truncate(r.GetWidth()), Truncate(r.GetHeight()));
    window->raise();
    window->show();
  }
  // Each successful PushGlobal is matched by one Pop; the early return above happens with nothing
  // pushed.
  script_.Pop();
}

bool CGXLoginRes::LoadImageElement(const char* element, CGXImage& image) {
  if (!script_.PushGlobal(element)) return false;
  CGXRect r;
  r.clean = false;
  script_.GetRect("Rect", r);
  std::u16string texFile = script_.GetWString("TexFile", u"");
  image.Create(dc_, LoadSkinBitmap(texFile), Truncated(r));
  script_.Pop();
  // True means that the element exists; the picture may still be empty if its bitmap could not be
  // read.
  return true;
}

bool CGXLoginRes::LoadButtonElement(const char* element, CBitmapButton& button) {
  PlaceControl(element, &button);
  // PlaceControl has already popped the element, so it is pushed again for the remaining keys.
  if (!script_.PushGlobal(element)) return false;
  std::u16string texFile = script_.GetWString("TexFile", u"");
  int texWidth = script_.GetInt("TexWidth", 0);
  button.SetImageList(LoadSkinBitmap(texFile), texWidth);
  button.SetExtendedStyle(CBitmapButton::kHover | CBitmapButton::kAutoSize);
  button.SizeToImage();
  const struct {
    const char* key;
    CBitmapButton::Slot slot;
  } stateSlots[] = {{"Btn_Normal", CBitmapButton::kNormal},
                    {"Btn_Hover", CBitmapButton::kFocusOrHover},
                    {"Btn_Pushed", CBitmapButton::kPushed},
                    {"Btn_Disable", CBitmapButton::kDisabled}};
  for (const auto& s : stateSlots) {
    // A missing key counts as picture 0, while an explicit -1 skips the call and leaves that slot
    // as it was.
    int index = script_.GetInt(s.key, 0);
    if (index != -1) button.SetImageIndex(s.slot, index);
  }
  script_.Pop();
  return true;
}
