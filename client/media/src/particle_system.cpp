/*
 * Simulates and draws one particle emitter. Advance ages the emitter, moves the live particles and
 * then fills free places through Emit; Draw turns the result into sprite instances. The live
 * particles always fill the first particleCount places of the array, and all loops rely on that. A
 * stopped emitter gives no births, but its remaining particles live out their time.
 */
#include <bit>
#include <cmath>
#include <cstring>

#include "media/geometry.h"
#include "media/particles.h"
#include "spritekern/random.h"

static_assert(std::endian::native == std::endian::little, "descriptions are copied as little-endian bytes");

namespace {

constexpr float kHalfPi = 1.5707964f;  // pi/2 as a single

float Random(float low, float high) { return CGXRandom::Random_Float(low, high); }

// A value drawn between `start` and the point `var` of the way towards `end`.
float RandomTowards(float start, float end, float var) { return Random(start, start + (end - start) * var); }

}  // namespace

ParticleDescription ParticleDescription::FromBytes(const std::uint8_t* bytes, std::size_t size) {
  ParticleDescription d{};
  // Short input leaves the remaining fields zero, and bytes beyond kSize are ignored.
  if (bytes) std::memcpy(static_cast<void*>(&d), bytes, size < kSize ? size : kSize);
  d.spriteSlot = 0;
  return d;
}

ParticleSystem::ParticleSystem(const ParticleDescription& description, ISprite* spriteToDraw)
    : info(description), sprite(spriteToDraw) {}

void ParticleSystem::FireAt(float x, float y) {
  // Both positions are set, so the first births do not spread along a path from the old place.
  prevLocation = location = CGXVector(x, y);
  Fire();
}

void ParticleSystem::Fire() { age = info.lifetime == kEndless ? kEndless : 0.0f; }

void ParticleSystem::Move(float dx, float dy) { location += CGXVector(dx, dy); }

void ParticleSystem::MoveTo(float x, float y, bool moveParticles) {
  CGXVector to(x, y);
  if (moveParticles) {
    CGXVector d = to - location;
    for (int i = 0; i < particleCount; ++i) particles[i].location += d;
    // Shifted by the same offset as the particles, so the pending birth path keeps its shape.
    prevLocation += d;
  } else {
    // A running emitter spreads its next births from the old place to the new one; a stopped one
    // simply jumps.
    prevLocation = age == kStopped ? to : location;
  }
  location = to;
}

void ParticleSystem::Advance(float dt) {
  if (age >= 0.0f) {
    age += dt;
    if (age >= info.lifetime) age = kStopped;
  }

  for (int i = 0; i < particleCount;) {
    Particle& p = particles[i];
    p.age += dt;
    if (p.age >= p.terminalAge) {
      // The index stays where it is, so the particle moved in here is updated in this same pass.
      p = particles[particleCount - 1];  // keep the live ones packed at the front
      --particleCount;
      continue;
    }
    CGXVector radial = p.location - location;
    radial.Normalize();
    // The outward direction turned by a quarter, for the sideways pull.
    CGXVector tangential(-radial.y, radial.x);
    radial *= p.radialAccel;
    tangential *= p.tangentialAccel;
    p.velocity += (radial + tangential) * dt;
    p.velocity.y += p.gravity * dt;
    p.location += p.velocity * dt;
    p.spin += p.spinDelta * dt;
    p.size += p.sizeDelta * dt;
    p.color += p.colorDelta * dt;
    ++i;
  }

  if (age != kStopped) {
    float needed = static_cast<float>(info.emission) * dt + emissionResidue;
    std::int32_t births = geometry::TruncateToInt32(needed);
    // The fraction is carried over so that slow rates still emit. With emission 50 and dt 0.016,
    // 0.8 gives no birth; the next step has 1.6, gives one and keeps 0.6.
    emissionResidue = needed - static_cast<float>(births);
    // Births that find the array full are dropped, not put off, as the residue holds only the
    // fraction.
    for (std::int32_t n = 0; n < births && particleCount < kMaxParticles; ++n) {
      Emit(particles[particleCount]);
      ++particleCount;
    }
  }
  prevLocation = location;
}

// The draws happen in exactly this order.
void ParticleSystem::Emit(Particle& p) {
  p.age = 0.0f;
  p.terminalAge = Random(info.particleLifeMin, info.particleLifeMax);

  // A random point on the path travelled since the last step, so a moving emitter leaves a trail
  // instead of clumps.
  p.location = prevLocation + (location - prevLocation) * Random(0.0f, 1.0f);
  p.location.x += Random(-2.0f, 2.0f);
  p.location.y += Random(-2.0f, 2.0f);

  // The spread is centred on the direction: a spread of 1.0 gives up to 0.5 to either side.
  // Direction 0 points along negative y.
  float angle = info.direction - kHalfPi + Random(0.0f, info.spread) - info.spread * 0.5f;
  // Measured from the way back along the movement; the added quarter turn cancels the one taken
  // off above.
  if (info.relative) angle = (prevLocation - location).Angle() + angle + kHalfPi;
  p.velocity = CGXVector(std::cos(angle), std::sin(angle)) * Random(info.speedMin, info.speedMax);

  p.gravity = Random(info.gravityMin, info.gravityMax);
  p.radialAccel = Random(info.radialAccelMin, info.radialAccelMax);
  p.tangentialAccel = Random(info.tangentialAccelMin, info.tangentialAccelMax);

  p.size = RandomTowards(info.sizeStart, info.sizeEnd, info.sizeVar);
  // The rate that reaches the end size just at the terminal age: from 0.8 to 0 over a life of 2 it
  // is -0.4. Spin and colour work the same way.
  p.sizeDelta = (info.sizeEnd - p.size) / p.terminalAge;
  p.spin = RandomTowards(info.spinStart, info.spinEnd, info.spinVar);
  p.spinDelta = (info.spinEnd - p.spin) / p.terminalAge;

  const CGXColor& s = info.colorStart;
  const CGXColor& e = info.colorEnd;
  p.color.r = RandomTowards(s.r, e.r, info.colorVar);
  p.color.g = RandomTowards(s.g, e.g, info.colorVar);
  p.color.b = RandomTowards(s.b, e.b, info.colorVar);
  p.color.a = RandomTowards(s.a, e.a, info.alphaVar);
  p.colorDelta = (info.colorEnd - p.color) * (1.0f / p.terminalAge);
}

// Every particle is the system's sprite in the particle's colour; the
// engine draws them in one pass. The sprite's own colour is left as it was.
void ParticleSystem::Draw(IGXEngine& engine) {
  if (!sprite || particleCount == 0) return;
  const std::uint32_t spriteColour = sprite->GetColor(0);
  // A negative start red is a flag, not a colour: the sprite keeps its own colour and only the
  // alpha follows the particle.
  const bool keepSpriteColor = info.colorStart.r < 0.0f;
  std::array<SpriteInstance, kMaxParticles> instances;
  for (int i = 0; i < particleCount; ++i) {
    const Particle& p = particles[i];
    std::uint32_t colour;
    if (keepSpriteColor) {
      // Only the alpha byte changes: the sprite's own colour fades.
      auto alpha = static_cast<std::uint32_t>(geometry::TruncateToInt32(double(p.color.a) * -255.0));
      // The alpha is negative, so subtracting it puts the positive value in the top byte: 0.5
      // gives -127, and the byte becomes 127 (0x7F).
      colour = (spriteColour & 0x00FFFFFFu) - (alpha << 24);
    } else {
      colour = p.color.GetHWColor();
    }
    instances[std::size_t(i)] = SpriteInstance{p.location.x, p.location.y, p.spin * p.age, p.size, colour};
  }
  engine.DrawSprites(sprite, instances.data(), std::size_t(particleCount));
}
