// The skin holder: one skin script read from "login.gxp", and the steps that
// place controls, make pictures and dress buttons from its elements.
#pragma once
#include <QImage>
#include <string>
#include <string_view>
#include "login/res_script.h"
#include "resources/gxp_file_loader.h"

class QPaintDevice;
class QWidget;
class CGXImage;
class CBitmapButton;

class CGXLoginRes {
 public:
  CGXLoginRes() = default;
  virtual ~CGXLoginRes() = default;

  // Opens the archive (Windows-style path) and runs the named script entry.
  // False when the archive does not open or the entry is missing.
  bool Load(std::u16string_view archivePath, std::string_view scriptName);
  // The device the pictures' surfaces are made compatible with (borrowed).
  void SetDC(const QPaintDevice* device) { dc_ = device; }

  bool LoadImageElement(const char* element, CGXImage& image);
  bool LoadButtonElement(const char* element, CBitmapButton& button);
  // Moves, raises and shows the window when the element and its "Rect" exist.
  void PlaceControl(const char* element, QWidget* window);

  CResScript& Script() { return script_; }

 private:
  const QPaintDevice* dc_ = nullptr;
  CResScript script_;
  CGXPFileLoader loader_;
};

// A skin bitmap ("TexFile") from disk: Windows-style path, relative to the
// current folder. Null when it cannot be read.
QImage LoadSkinBitmap(std::u16string_view texFile);
// The program folder followed by "login.gxp".
std::u16string LoginArchivePath();
