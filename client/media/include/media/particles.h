// Sprite particle effects for scripts (SHParticle). A system is an emitter
// with a 128-byte description of how its particles are born, move, grow,
// spin and change colour, and up to 500 live particles held inline. The main
// window owns one ParticleManager, advances it with a fixed step each frame
// and draws it once per frame through the engine's sprites.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string_view>

#include "spritekern/engine.h"
#include "spritekern/values.h"

// The description file, byte for byte (little-endian, IEEE singles).
struct ParticleDescription {
  std::uint32_t spriteSlot;  // 0: ignored in the file; the sprite lives in ParticleSystem::sprite
  std::int32_t emission;     // particles born per second
  float lifetime;            // seconds the emitter runs after Fire; exactly -1: endless
  float particleLifeMin, particleLifeMax;
  float direction;        // radians; 0 points to -y (up), positive turns towards +x
  float spread;           // width of the emission cone, centred on the direction
  std::uint8_t relative;  // direction relative to the emitter's movement
  std::uint8_t padding[3];
  float speedMin, speedMax;
  float gravityMin, gravityMax;
  float radialAccelMin, radialAccelMax;
  float tangentialAccelMin, tangentialAccelMax;
  float sizeStart, sizeEnd, sizeVar;
  float spinStart, spinEnd, spinVar;
  CGXColor colorStart;  // a red below 0 keeps the sprite's own colour
  CGXColor colorEnd;
  float colorVar, alphaVar;

  static constexpr std::size_t kSize = 128;
  // The first 128 bytes of a file; a shorter file is completed with zeros.
  static ParticleDescription FromBytes(const std::uint8_t* bytes, std::size_t size);
};
static_assert(sizeof(ParticleDescription) == ParticleDescription::kSize);
static_assert(offsetof(ParticleDescription, relative) == 28);
static_assert(offsetof(ParticleDescription, speedMin) == 32);
static_assert(offsetof(ParticleDescription, colorStart) == 88);
static_assert(offsetof(ParticleDescription, colorVar) == 120);

struct Particle {
  CGXVector location;
  CGXVector velocity;
  float gravity, radialAccel, tangentialAccel;
  float spin, spinDelta;
  float size, sizeDelta;
  CGXColor color, colorDelta;
  float age, terminalAge;
};

class ParticleSystem {
 public:
  static constexpr int kMaxParticles = 500;
  static constexpr float kStopped = -2.0f;
  static constexpr float kEndless = -1.0f;

  ParticleSystem(const ParticleDescription& description, ISprite* sprite);

  void FireAt(float x, float y);
  void Fire();
  void Stop() { age = kStopped; }
  void Move(float dx, float dy);
  void MoveTo(float x, float y, bool moveParticles);
  // One step: ages the emitter and the particles, moves them, gives birth.
  void Advance(float dt);
  void Draw(IGXEngine& engine);

  bool Finished() const { return age == kStopped && particleCount == 0; }

  ParticleDescription info;
  ISprite* sprite;
  float age = kStopped;  // -2 stopped, -1 endless, else seconds since Fire
  float emissionResidue = 0.0f;
  CGXVector prevLocation;
  CGXVector location;
  int particleCount = 0;
  std::array<Particle, kMaxParticles> particles{};

 private:
  void Emit(Particle& p);
};

class ParticleManager {
 public:
  static constexpr float kFrameStep = 0.04f;  // the main window's fixed step

  // `engine` loads descriptions, makes sprites and draws; it must outlive the
  // manager. The newest manager is Current() until it is destroyed.
  explicit ParticleManager(IGXEngine* engine);
  ~ParticleManager();
  ParticleManager(const ParticleManager&) = delete;
  ParticleManager& operator=(const ParticleManager&) = delete;

  static ParticleManager* Current();

  // A stopped, empty system with a sprite of region `rect` (edges) of the
  // texture, anchored at (anchorX, anchorY). -1 when the texture or the
  // description cannot be loaded.
  int AddPS(std::u16string_view description, std::u16string_view texture, const CGXRect& rect, float anchorX,
            float anchorY);
  // The system under `id`, or null (ids of 0 or less never exist).
  ParticleSystem* Find(int id);

  // Advances every system; removes those that are stopped and empty.
  void UpdateAll(float dt);
  void RenderAll();

  std::size_t Count() const { return systems_.size(); }
  int NextParticleId() const { return nextParticleId_; }

 private:
  IGXEngine* engine_;
  std::map<int, std::unique_ptr<ParticleSystem>> systems_;
  int nextParticleId_ = 0;
};
