/*
 * Turns requests to draw sprites into FrameOps handed to Submit, and owns the sprites themselves.
 * A single sprite becomes a blitter job when SpriteJob::Make accepts it, else a QPainter call;
 * many instances of one sprite are gathered into batches of prepared copies, with the single path
 * as the fallback for whatever has no copy. The paths share smoothHint_, which turned or scaled
 * drawings change for the drawings after them, so the order of calls matters. Sprites stay in
 * sprites_, while the script numbers and the picture-name map hold plain pointers.
 */
#include <algorithm>
// Sprites: made from textures, drawn one by one or many at once from
// prepared turned and scaled copies, and the ones scripts name by number.
#include <cmath>

#include "engine_geometry.h"
#include "engine_impl.h"

namespace spritekern {

// The engine owns the sprite. Each one is allocated on its own, so the returned pointer stays
// valid when sprites_ grows.
ISprite* Engine::CreateSprite(std::u16string_view texture, float x, float y, float w, float h) {
  sprites_.push_back(std::make_unique<Sprite>(textures_.Get(texture), x, y, w, h));
  return sprites_.back().get();
}

// The cast requires that the sprite is a Sprite, as those from CreateSprite are.
void Engine::DrawSprite(ISprite* sprite, float x, float y, float rotation, float scale, float vscale) {
  if (!sprite || !sprite->HasTexture()) return;
  auto* s = static_cast<Sprite*>(sprite);
  DrawSpriteIn(s, s->GetColor(0), x, y, rotation, scale, vscale);
}

// Tries the blitter first and falls back to QPainter. A vscale of 0 means "the same as scale", so
// scale 2 with vscale 0 draws at 2 by 2; a scale of 0 draws nothing.
void Engine::DrawSpriteIn(Sprite* s, std::uint32_t color, float x, float y, float rotation, float scale, float vscale) {
  if (vscale == 0.0f) vscale = scale;
  if ((color >> 24) == 0 || scale == 0.0f) return;
  const bool smooth = switches_[ENGINE_SWITCH_SMOOTH];
  const bool turnedOrScaled = !(rotation == 0.0f && scale == 1.0f && vscale == 1.0f);
  const Sprite::Texels& texels = s->TextureTexels();
  const CGXVector anchor = s->Anchor();
  FrameOp op;
  DrawKey& key = op.key;
  key.kind = DrawKey::kSprite;
  key.argb = color;
  key.image = texels.key;
  key.a = s->TextureRegion().x(), key.b = s->TextureRegion().y();
  key.c = s->TextureRegion().width(), key.d = s->TextureRegion().height();
  key.x = x, key.y = y, key.rotation = rotation, key.hscale = scale, key.vscale = vscale;
  key.anchorX = anchor.x, key.anchorY = anchor.y;
  // Both settings change the pixels, so they belong to the key: otherwise a sprite drawn with
  // another smoothing would pass for unchanged.
  key.flags = (smooth ? 1u : 0u) | (smoothHint_ ? 2u : 0u);
  if (switches_[ENGINE_SWITCH_BLITTER]) {
    SpriteDrawing d;
    d.texels = texels.bits;
    d.texelStride = texels.stride;
    d.textureWidth = texels.width, d.textureHeight = texels.height;
    d.region = s->TextureRegion();
    d.argb = color;
    d.anchorX = anchor.x, d.anchorY = anchor.y;
    d.x = x, d.y = y, d.rotation = rotation, d.hscale = scale, d.vscale = vscale;
    d.smooth = smooth;
    d.painterSmooth = smoothHint_;
    bool skip = false;
    if (SpriteJob::Make(d, width_, height_, op.job, skip)) {
      // The key and the job already hold the earlier hint; the new one is for later drawings. It
      // is set before the skip test, so a sprite that draws nothing still changes it.
      if (turnedOrScaled) smoothHint_ = smooth;
      if (skip) return;
      op.bounds = op.job.bounds;
      // Tinted, turned or scaled: texels ready-made when the region comes often.
      op.wantsTexels = op.job.kind != SpriteJob::kPlain || (color & 0x00FFFFFFu) != 0x00FFFFFFu;
      op.texelKey = texels.key;
      op.texels = d.texels;
      op.texelStride = d.texelStride;
      op.region = d.region;
      Submit(std::move(op));
      return;
    }
  }
  // Reached with the blitter switched off or when Make returned false. The other kind keeps this
  // drawing from comparing equal to a blitted one.
  key.kind = DrawKey::kPainterSprite;
  op.painter = true;
  op.painterHint = smoothHint_;
  op.bounds = s->DrawBounds(x, y, rotation, scale, vscale);
  // The sprite is captured as a plain pointer, so it must outlive the op.
  op.paint = [s, x, y, rotation, scale, vscale, smooth, color](QPainter& painter) {
    s->Draw(painter, x, y, rotation, scale, vscale, smooth, color);
  };
  if (turnedOrScaled) smoothHint_ = smooth;
  Submit(std::move(op));
}

// Draws the instances in array order, joining neighbours that have prepared copies into one op.
// Without all three switches each instance goes through DrawSpriteIn, where the final 0 makes the
// vertical scale follow the horizontal one.
void Engine::DrawSprites(ISprite* sprite, const SpriteInstance* instances, std::size_t count) {
  if (!sprite || !sprite->HasTexture() || !instances) return;
  auto* s = static_cast<Sprite*>(sprite);
  if (!switches_[ENGINE_SWITCH_BLITTER] || !switches_[ENGINE_SWITCH_SMOOTH] || !switches_[ENGINE_SWITCH_PREPARED]) {
    for (std::size_t i = 0; i < count; ++i) {
      const SpriteInstance& one = instances[i];
      DrawSpriteIn(s, one.argb, one.x, one.y, one.rotation, one.scale, 0.0f);
    }
    return;
  }
  const Sprite::Texels& texels = s->TextureTexels();
  const CGXVector anchor = s->Anchor();
  const PreparedSource source{texels.bits, texels.stride,      texels.width, texels.height,
                              texels.key,  s->TextureRegion(), anchor.x,     anchor.y};
  FrameOp op;
  QRect bounds;
  // The pictures so far go as one drawing.
  auto finish = [&] {
    if (op.items.empty()) return;
    op.key.kind = DrawKey::kBatch;
    op.key.image = texels.key;
    // The key holds just the number of pictures; their positions, colours and texels are compared
    // through the op's items.
    op.key.a = int(op.items.size());
    op.bounds = bounds;
    SpriteJob::MakeBatch(op.items.data(), int(op.items.size()), bounds, op.job);
    Submit(std::move(op));
    // The op was moved from, so the next run of pictures needs a fresh one, with bounds that start
    // empty.
    op = FrameOp();
    bounds = QRect();
  };
  for (std::size_t i = 0; i < count; ++i) {
    const SpriteInstance& one = instances[i];
    const int alpha = BlendAlpha(one.argb >> 24);
    if (alpha == 0 || one.scale == 0.0f) continue;
    const PreparedCopy* copy = nullptr;
    if (Finite(one.x, one.y) && std::abs(one.x) < 1e6f && std::abs(one.y) < 1e6f) {
      copy = prepared_.Get(source, one.rotation, one.scale);
    }
    if (!copy) {  // drawn exactly, in its place in the order
      // Submitting the gathered pictures first keeps them below this one.
      finish();
      DrawSpriteIn(s, one.argb, one.x, one.y, one.rotation, one.scale, 0.0f);
      continue;
    }
    // Smoothing is on in this path, so this matches what DrawSpriteIn does, also for instances
    // that turn out empty or off the screen.
    if (one.rotation != 0.0f || one.scale != 1.0f) smoothHint_ = true;
    if (copy->width == 0) continue;
    const BatchItem item{copy->texels.data(),
                         copy->width,
                         copy->height,
                         copy->stride,
                         RoundHalfAway(double(one.x) - copy->originX),
                         RoundHalfAway(double(one.y) - copy->originY),
                         one.argb & 0x00FFFFFFu,
                         std::uint32_t(alpha)};
    // The clipped area only decides whether the picture shows and how far the bounds reach; the
    // item keeps its whole size and position.
    const QRect area = QRect(item.x, item.y, item.width, item.height) & Screen();
    if (area.isEmpty()) continue;
    bounds |= area;
    op.items.push_back(item);
  }
  finish();
}

// Numbers start at 1: the first sprite is stored at index 0 and gets number 1, so 0 is never a
// valid number.
int Engine::AddScriptSprite(ISprite* sprite) {
  scriptSprites_.push_back(sprite);
  return int(scriptSprites_.size());
}

ISprite* Engine::ScriptSprite(int id) const {
  if (id < 1 || std::size_t(id) > scriptSprites_.size()) return nullptr;
  return scriptSprites_[std::size_t(id) - 1];
}

// The names from DropChanged are used directly as keys of imageSprites_ and compared with FoldName
// results, so they must be in folded form.
std::size_t Engine::ReloadChangedPictures() {
  const std::vector<std::u16string> changed = textures_.DropChanged();
  if (changed.empty()) return 0;
  // The whole-picture sprites of those names are made again at their next
  // use; the old ones stay among the engine's sprites (a reload is rare).
  for (const std::u16string& name : changed) imageSprites_.erase(name);
  gui_.RefreshStrips([this](const Texture& old) { return textures_.Get(old.name); },
                     [&](const Texture& strip) {
                       return std::find(changed.begin(), changed.end(), FoldName(strip.name)) != changed.end();
                     });
  return changed.size();
}

// One sprite per folded name, made at the first request. Erasing the entry, as a reload does,
// makes the next request create a new sprite, while pointers handed out before still lead to the
// old one.
ISprite* Engine::ImageSprite(std::u16string_view file) {
  std::u16string key = FoldName(file);
  auto it = imageSprites_.find(key);
  if (it != imageSprites_.end()) return it->second;
  ISprite* sprite = CreateSprite(file, 0, 0, 0, 0);
  imageSprites_.emplace(std::move(key), sprite);
  return sprite;
}

}  // namespace spritekern
