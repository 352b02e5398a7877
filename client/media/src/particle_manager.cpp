/*
 * Owns the particle systems by id, building each from a description file and a texture region,
 * then stepping and drawing them together. AddPS registers a system only after both resources have
 * loaded, UpdateAll drops finished ones, and RenderAll draws what is left in id order.
 */
#include "media/particles.h"

#include <string>

#include "platform/codepage.h"
#include "script/content_folder.h"

namespace {
ParticleManager* current = nullptr;
}

ParticleManager::ParticleManager(IGXEngine* engine) : engine_(engine) { current = this; }

ParticleManager::~ParticleManager() {
  // A newer manager may have taken over; destroying an older one must not unset it.
  if (current == this) current = nullptr;
}

ParticleManager* ParticleManager::Current() { return current; }

// CreateSprite takes a size, so edges 10, 20, 42, 84 become a 32 by 64 region at (10, 20).
int ParticleManager::AddPS(std::u16string_view description, std::u16string_view texture, const CGXRect& rect,
                           float anchorX, float anchorY) {
  if (!engine_) return -1;
  // The sprite stays the engine's; it goes when the engine is released.
  ISprite* sprite = engine_->CreateSprite(texture, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  if (!sprite || !sprite->HasTexture()) {
    ReportUnreadableFile("SHParticle.AddPS: " + platform::WideToAnsiLossy(texture) + ": no picture there" +
                         (sprite ? " (or the rectangle misses it)" : ""));
    return -1;
  }
  sprite->SetAnchor(anchorX, anchorY);

  std::size_t size = 0;
  const std::uint8_t* bytes = engine_->LoadResource(description, &size);
  if (!bytes) {
    ReportUnreadableFile("SHParticle.AddPS: " + platform::WideToAnsiLossy(description) + ": not found");
    return -1;
  }
  ParticleDescription info = ParticleDescription::FromBytes(bytes, size);
  engine_->FreeResource(bytes);

  // Incremented first, so ids start at 1, and failed loads use none up.
  int id = ++nextParticleId_;
  systems_.emplace(id, std::make_unique<ParticleSystem>(info, sprite));
  return id;
}

ParticleSystem* ParticleManager::Find(int id) {
  if (id <= 0) return nullptr;
  auto it = systems_.find(id);
  return it == systems_.end() ? nullptr : it->second.get();
}

void ParticleManager::UpdateAll(float dt) {
  for (auto it = systems_.begin(); it != systems_.end();) {
    it->second->Advance(dt);
    if (it->second->Finished()) {
      // Pointers obtained from Find for this system dangle from here on.
      it = systems_.erase(it);
    } else {
      ++it;
    }
  }
}

void ParticleManager::RenderAll() {
  if (!engine_) return;
  for (auto& [id, system] : systems_) system->Draw(*engine_);
}
