// Showing a drawn frame: all of it, or only where it differs from the
// frame shown before.
#include <cstring>

#include "engine_impl.h"

namespace spritekern {

namespace {

// Past this share of the screen a frame is drawn whole.
constexpr long long kWholeTenths = 6;

}  // namespace

void Engine::Present() {
  ++frames_;
  if (recording_) {
    recording_ = false;
    PresentChanges();
  } else {
    PresentWhole();
  }
}

void Engine::PresentWhole() {
  EndPainting();
  std::swap(back_, shown_);
  // Without clearing, the next frame draws over the one just shown.
  if (!switches_[ENGINE_SWITCH_CLEAR]) back_ = shown_.copy();
  fullRedraw_ = true;
  backBehind_ = false;
  ops_.clear();
  lastOps_.clear();
  ++presented_;
  lastPresented_ = Screen();
  if (canvas_) canvas_->update();
}

void Engine::PresentChanges() {
  Damage damage(width_, height_);
  if (fullRedraw_)
    damage.AddAll();
  else
    AddDifferences(lastOps_, ops_, damage);
  if (!damage.Empty()) {
    const bool whole = damage.Area() * 10 > (long long)width_ * height_ * kWholeTenths;
    const std::vector<QRect> rects = whole ? std::vector<QRect>{Screen()} : damage.Rects();
    // After a whole frame the back buffer holds the one before it; a frame
    // drawn in part is drawn over the one shown.
    if (!whole && backBehind_) {
      std::memcpy(back_.bits(), shown_.constBits(), std::size_t(back_.sizeInBytes()));
      backBehind_ = false;
    }
    Compose(back_, whole ? nullptr : &rects);
    QRegion shown;
    if (whole) {
      std::swap(back_, shown_);
      backBehind_ = true;
      shown = Screen();
    } else {
      const long stride = back_.bytesPerLine();
      const std::uint8_t* from = back_.constBits();
      std::uint8_t* to = shown_.bits();
      for (const QRect& r : rects) {
        for (int y = r.top(); y <= r.bottom(); ++y) {
          const std::ptrdiff_t at = y * stride + std::ptrdiff_t{r.left()} * 4;
          std::memcpy(to + at, from + at, std::size_t(r.width()) * 4);
        }
        shown += r;
      }
    }
    ++presented_;
    lastPresented_ = shown.boundingRect();
    if (canvas_) canvas_->update(shown);
  }
  fullRedraw_ = false;
  std::swap(lastOps_, ops_);
  ops_.clear();
  heldBytes_ = 0;
}

CGXRect Engine::LastPresentedBounds() const {
  return CGXRect(float(lastPresented_.left()), float(lastPresented_.top()), float(lastPresented_.right() + 1),
                 float(lastPresented_.bottom() + 1));
}

}  // namespace spritekern
