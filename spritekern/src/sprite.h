// A sprite: a texture region, one ARGB colour and an anchor. The engine
// draws it with its own blitter (sprite_raster.h) or, as here, with a
// QPainter. A colour other than white tints the region by multiplying its
// channels; alpha scales the opacity. For the QPainter drawing, tinted
// copies of the region are kept for the last few colours.
#pragma once
#include <QImage>
#include <QPainter>
#include <array>
#include <memory>

#include "spritekern/engine.h"
#include "texture.h"

namespace spritekern {

class Sprite final : public ISprite {
 public:
  Sprite(std::shared_ptr<Texture> texture, float x, float y, float w, float h);

  std::uint32_t GetColor(int vertex) const override;
  void SetColor(std::uint32_t argb, int vertex) override;
  void SetAnchor(float x, float y) override;
  CGXVector Anchor() const override { return anchor_; }
  CGXRect Region() const override;
  bool HasTexture() const override { return texture_ && texture_->Ok() && !region_.isEmpty(); }

  // Draws with the painter's current state in colour `argb` (the sprite's
  // colour when it was asked for); `smooth` filters turned or scaled sprites.
  void Draw(QPainter& painter, float x, float y, float rotation, float hscale, float vscale, bool smooth,
            std::uint32_t argb);
  // The target rectangle Draw may touch (before clipping to the target).
  QRect DrawBounds(float x, float y, float rotation, float hscale, float vscale) const;

  // What the blitter needs (HasTexture() true): the texture's pixels.
  struct Texels {
    const std::uint32_t* bits = nullptr;
    long stride = 0;  // pixels a row
    int width = 0, height = 0;
    std::int64_t key = 0;  // QImage::cacheKey
  };
  const Texels& TextureTexels() const { return texels_; }
  const QRect& TextureRegion() const { return region_; }

 private:
  const QImage* Tinted(std::uint32_t rgb);

  std::shared_ptr<Texture> texture_;
  Texels texels_;
  QRect region_;  // clipped to the texture
  std::uint32_t color_ = 0xFFFFFFFF;
  CGXVector anchor_;

  struct TintEntry {
    std::uint32_t rgb = 0;
    QImage image;
  };
  static constexpr std::size_t kTintSlots = 8;
  std::array<TintEntry, kTintSlots> tints_;
  std::size_t nextTint_ = 0;
};

// Multiplies every pixel of a premultiplied image by an RGB colour.
QImage TintImage(const QImage& source, std::uint32_t rgb);

}  // namespace spritekern
