/*
 * Checks the particle code from the bytes of a description up to the pixels of a frame. FromBytes
 * fills a ParticleDescription, a ParticleSystem emits and ages particles from it in Advance, and a
 * ParticleManager owns systems by id, steps them with UpdateAll and drops the finished ones. The
 * systems built directly get a null sprite, so they test movement and emission without drawing.
 * Many expected numbers follow from one update being 0.04 s long, and the random draws are
 * compared by seeding the generator twice with the same value.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "media/particles.h"
#include "particle_fixture.h"
#include "spritekern/random.h"

namespace {

using mediatest::BasicDescription;

// The step is 0.04 s, so an emission of 25 gives one birth per update and 10 gives 0.4 of one.
constexpr float kDt = ParticleManager::kFrameStep;

TEST(ParticleDescriptionBytes, FieldsSitAtTheirOffsets) {
  std::uint8_t bytes[128] = {};
  // memcpy writes the float's own bytes at the offset without needing alignment, in the byte order
  // of the machine running the test.
  auto putFloat = [&](int offset, float v) { std::memcpy(bytes + offset, &v, 4); };
  bytes[0] = 0xEE;  // the sprite slot: ignored
  std::int32_t emission = 37;
  std::memcpy(bytes + 4, &emission, 4);
  putFloat(8, -1.0f);
  putFloat(12, 0.5f);
  putFloat(16, 1.5f);
  putFloat(20, 0.25f);
  putFloat(24, 3.0f);
  // A single byte; the next field starts at 32, so bytes 29 to 31 are a gap.
  bytes[28] = 1;
  putFloat(32, 10.0f);
  putFloat(44, -9.0f);
  putFloat(60, 7.0f);
  putFloat(64, 2.0f);
  putFloat(84, 0.75f);
  // Four floats in a row, red first: offsets 88, 92, 96 and 100. The end colour follows in the
  // same way from 104 to 116.
  for (int i = 0; i < 4; ++i) putFloat(88 + 4 * i, 0.1f * float(i + 1));
  for (int i = 0; i < 4; ++i) putFloat(104 + 4 * i, -0.1f * float(i + 1));
  putFloat(120, 0.3f);
  putFloat(124, 0.6f);
  ParticleDescription d = ParticleDescription::FromBytes(bytes, sizeof bytes);
  EXPECT_EQ(d.spriteSlot, 0u);
  EXPECT_EQ(d.emission, 37);
  EXPECT_EQ(d.lifetime, -1.0f);
  EXPECT_EQ(d.particleLifeMin, 0.5f);
  EXPECT_EQ(d.particleLifeMax, 1.5f);
  EXPECT_EQ(d.direction, 0.25f);
  EXPECT_EQ(d.spread, 3.0f);
  EXPECT_EQ(d.relative, 1);
  EXPECT_EQ(d.speedMin, 10.0f);
  EXPECT_EQ(d.gravityMax, -9.0f);
  EXPECT_EQ(d.tangentialAccelMax, 7.0f);
  EXPECT_EQ(d.sizeStart, 2.0f);
  EXPECT_EQ(d.spinVar, 0.75f);
  EXPECT_EQ(d.colorStart, CGXColor(0.1f, 0.2f, 0.3f, 0.4f));
  EXPECT_EQ(d.colorEnd, CGXColor(-0.1f, -0.2f, -0.3f, -0.4f));
  EXPECT_EQ(d.colorVar, 0.3f);
  EXPECT_EQ(d.alphaVar, 0.6f);
}

TEST(ParticleDescriptionBytes, ShortInputIsCompletedWithZerosAndLongInputCut) {
  std::vector<std::uint8_t> bytes(200, 0x41);
  ParticleDescription full = ParticleDescription::FromBytes(bytes.data(), bytes.size());
  // Bytes past 128 have no effect: 200 bytes and 128 bytes give the same last field.
  EXPECT_EQ(full.alphaVar, ParticleDescription::FromBytes(bytes.data(), 128).alphaVar);
  // Ten bytes cover emission at 4 to 7 but only the first two bytes of lifetime at 8 and 9. The
  // field is completed bytewise with zeros, not dropped whole, which is what half reproduces.
  ParticleDescription shortOne = ParticleDescription::FromBytes(bytes.data(), 10);
  std::int32_t emission = 0x41414141;
  EXPECT_EQ(shortOne.emission, emission);
  float lifetime;
  const std::uint8_t half[4] = {0x41, 0x41, 0, 0};
  std::memcpy(&lifetime, half, 4);
  EXPECT_EQ(shortOne.lifetime, lifetime);
  EXPECT_EQ(shortOne.particleLifeMin, 0.0f);
  EXPECT_EQ(shortOne.alphaVar, 0.0f);
  // A null pointer is allowed with a size of 0 and gives a description of zeros.
  ParticleDescription none = ParticleDescription::FromBytes(nullptr, 0);
  EXPECT_EQ(none.emission, 0);
  EXPECT_EQ(none.colorStart, CGXColor());
}

TEST(ParticleSystemAdvance, EmissionResidueIsCarriedFromUpdateToUpdate) {
  ParticleDescription d = BasicDescription();
  d.particleLifeMin = d.particleLifeMax = 100;  // every birth stays
  ParticleSystem ps(d, nullptr);
  ps.FireAt(0, 0);
  const float step = 10 * kDt;
  ps.Advance(kDt);
  EXPECT_EQ(ps.particleCount, 0);
  // Emission is 10 here, so 10 * 0.04 = 0.4 of a birth is owed after one update. It is kept rather
  // than lost; without that, slow emitters would never produce anything.
  EXPECT_FLOAT_EQ(ps.emissionResidue, 0.4f);
  ps.Advance(kDt);
  EXPECT_EQ(ps.particleCount, 0);
  EXPECT_FLOAT_EQ(ps.emissionResidue, 0.8f);
  ps.Advance(kDt);
  EXPECT_EQ(ps.particleCount, 1);
  // The third update brings the residue to 1.2, one birth takes 1 and 0.2 stays. The sum is built
  // by repeated addition to follow the same float rounding as the system.
  EXPECT_FLOAT_EQ(ps.emissionResidue, step + step + step - 1.0f);
  EXPECT_NEAR(ps.emissionResidue, 0.2f, 1e-6);
  // Over 100 updates: 40 births, about two in every five.
  for (int i = 0; i < 97; ++i) ps.Advance(kDt);
  // 100 updates * 0.4 = 40; the margin of one allows for rounding gathered over the additions.
  EXPECT_NEAR(ps.particleCount, 40, 1);
}

TEST(ParticleSystemAdvance, EndlessOnlyForALifetimeOfExactlyMinusOne) {
  ParticleDescription d = BasicDescription();
  d.emission = 100;
  ParticleSystem endless(d, nullptr);
  endless.Fire();
  // An endless emitter holds its age at -1 instead of counting up, so it can't run past a limit.
  EXPECT_EQ(endless.age, -1.0f);
  for (int i = 0; i < 200; ++i) endless.Advance(kDt);
  EXPECT_EQ(endless.age, -1.0f);
  EXPECT_GT(endless.particleCount, 0);

  // nextafter gives the closest float below -1, which shows that the test for endless is an exact
  // comparison and not a range or a sign check.
  for (float lifetime : {-0.5f, -1.5f, -2.0f, std::nextafter(-1.0f, -2.0f)}) {
    d.lifetime = lifetime;
    ParticleSystem ps(d, nullptr);
    ps.Fire();
    EXPECT_EQ(ps.age, 0.0f) << lifetime;
    ps.Advance(kDt);
    // Fire starts these at age 0; the first update takes the age to 0.04, past the negative
    // lifetime, and stops before emitting. At 100 per second that update would otherwise have made
    // 4 births.
    EXPECT_EQ(ps.age, ParticleSystem::kStopped) << lifetime;
    EXPECT_EQ(ps.particleCount, 0) << lifetime;
    EXPECT_TRUE(ps.Finished()) << lifetime;
  }
}

TEST(ParticleSystemAdvance, PositiveLifetimeEmitsThenStops) {
  ParticleDescription d = BasicDescription();
  d.emission = 25;  // one per update
  d.lifetime = 0.1f;
  d.particleLifeMin = d.particleLifeMax = 0.2f;
  ParticleSystem ps(d, nullptr);
  ps.Fire();
  int updates = 0;
  // The cap of 100 updates makes a system that never stops fail the checks below instead of
  // hanging the run.
  while (ps.age != ParticleSystem::kStopped && updates < 100) {
    ps.Advance(kDt);
    ++updates;
  }
  // Ages 0.04, 0.08 emit; at 0.12 the emitter stops before the third birth.
  EXPECT_EQ(updates, 3);
  EXPECT_EQ(ps.particleCount, 2);
  // Stopping ends births only. The two live particles still have to reach 0.2 s before the system
  // counts as finished.
  while (ps.particleCount > 0 && updates < 100) {
    ps.Advance(kDt);
    ++updates;
  }
  EXPECT_TRUE(ps.Finished());
}

// The draws for one new particle, in the documented order.
Particle Expected(const ParticleDescription& d, CGXVector prev, CGXVector at) {
  // Each call takes the next number from the shared generator, so the statements below must stay
  // in this order. Each holds one draw, as C++ leaves open the order in which operands of one
  // expression are evaluated.
  auto R = [](float lo, float hi) { return CGXRandom::Random_Float(lo, hi); };
  Particle p{};
  p.terminalAge = R(d.particleLifeMin, d.particleLifeMax);
  // One draw picks a point on the segment from the previous place to the current one; two more add
  // up to 2 units of jitter in x and then y.
  p.location = prev + (at - prev) * R(0, 1);
  p.location.x += R(-2, 2);
  p.location.y += R(-2, 2);
  // Subtracting a quarter turn makes direction 0 point up, since y grows downwards. The draw is
  // centred on the direction: with 0.3 and a spread of 1.2 the angle lies between about -1.87 and
  // -0.67.
  float angle = d.direction - 1.5707964f + R(0, d.spread) - d.spread * 0.5f;
  // prev - at points back along the movement, and the added quarter turn cancels the one
  // subtracted above. Direction is then measured from the trail instead of from up.
  if (d.relative) angle = (prev - at).Angle() + angle + 1.5707964f;
  p.velocity = CGXVector(std::cos(angle), std::sin(angle)) * R(d.speedMin, d.speedMax);
  p.gravity = R(d.gravityMin, d.gravityMax);
  p.radialAccel = R(d.radialAccelMin, d.radialAccelMax);
  p.tangentialAccel = R(d.tangentialAccelMin, d.tangentialAccelMax);
  // The variation is the share of the way from start to end that the first value may cover: 0.5 to
  // 2.5 with 0.5 draws between 0.5 and 1.5.
  p.size = R(d.sizeStart, d.sizeStart + (d.sizeEnd - d.sizeStart) * d.sizeVar);
  // The rate is fitted to the drawn size and life, so the size arrives at sizeEnd just when the
  // particle dies. Spin and colour work alike.
  p.sizeDelta = (d.sizeEnd - p.size) / p.terminalAge;
  p.spin = R(d.spinStart, d.spinStart + (d.spinEnd - d.spinStart) * d.spinVar);
  p.spinDelta = (d.spinEnd - p.spin) / p.terminalAge;
  p.color.r = R(d.colorStart.r, d.colorStart.r + (d.colorEnd.r - d.colorStart.r) * d.colorVar);
  p.color.g = R(d.colorStart.g, d.colorStart.g + (d.colorEnd.g - d.colorStart.g) * d.colorVar);
  p.color.b = R(d.colorStart.b, d.colorStart.b + (d.colorEnd.b - d.colorStart.b) * d.colorVar);
  // Alpha uses its own variation. From 1.0 to 0.0 with 0.75 the bounds are 1.0 and 0.25, so the
  // range may run downwards.
  p.color.a = R(d.colorStart.a, d.colorStart.a + (d.colorEnd.a - d.colorStart.a) * d.alphaVar);
  p.colorDelta = (d.colorEnd - p.color) * (1.0f / p.terminalAge);
  return p;
}

void ExpectSame(const Particle& got, const Particle& want, int index) {
  // Adds the particle's index to the message of a failure in this function.
  SCOPED_TRACE(index);
  EXPECT_FLOAT_EQ(got.terminalAge, want.terminalAge);
  EXPECT_FLOAT_EQ(got.location.x, want.location.x);
  EXPECT_FLOAT_EQ(got.location.y, want.location.y);
  EXPECT_FLOAT_EQ(got.velocity.x, want.velocity.x);
  EXPECT_FLOAT_EQ(got.velocity.y, want.velocity.y);
  EXPECT_FLOAT_EQ(got.gravity, want.gravity);
  EXPECT_FLOAT_EQ(got.radialAccel, want.radialAccel);
  EXPECT_FLOAT_EQ(got.tangentialAccel, want.tangentialAccel);
  EXPECT_FLOAT_EQ(got.size, want.size);
  EXPECT_FLOAT_EQ(got.sizeDelta, want.sizeDelta);
  EXPECT_FLOAT_EQ(got.spin, want.spin);
  EXPECT_FLOAT_EQ(got.spinDelta, want.spinDelta);
  EXPECT_FLOAT_EQ(got.color.r, want.color.r);
  EXPECT_FLOAT_EQ(got.color.g, want.color.g);
  EXPECT_FLOAT_EQ(got.color.b, want.color.b);
  EXPECT_FLOAT_EQ(got.color.a, want.color.a);
  EXPECT_FLOAT_EQ(got.colorDelta.r, want.colorDelta.r);
  EXPECT_FLOAT_EQ(got.colorDelta.a, want.colorDelta.a);
  // A newborn is not aged in the update that creates it.
  EXPECT_EQ(got.age, 0.0f);
}

TEST(ParticleSystemAdvance, RandomDrawsFollowTheDocumentedOrder) {
  ParticleDescription d{};
  d.emission = 75;  // three births in one 0.04 s update
  d.lifetime = -1.0f;
  d.particleLifeMin = 0.5f, d.particleLifeMax = 2.0f;
  d.direction = 0.3f, d.spread = 1.2f;
  d.speedMin = 10, d.speedMax = 90;
  d.gravityMin = -5, d.gravityMax = 15;
  d.radialAccelMin = 1, d.radialAccelMax = 2;
  d.tangentialAccelMin = -3, d.tangentialAccelMax = -1;
  d.sizeStart = 0.5f, d.sizeEnd = 2.5f, d.sizeVar = 0.5f;
  d.spinStart = 1, d.spinEnd = 4, d.spinVar = 0.25f;
  d.colorStart = CGXColor(0.1f, 0.2f, 0.3f, 1.0f);
  d.colorEnd = CGXColor(0.9f, 0.8f, 0.7f, 0.0f);
  d.colorVar = 0.5f, d.alphaVar = 0.75f;
  // The loop covers both branches of the angle; the draws themselves are the same in number and
  // order.
  for (std::uint8_t relative : {0, 1}) {
    d.relative = relative;
    ParticleSystem ps(d, nullptr);
    ps.FireAt(100, 200);
    ps.Move(30, 40);  // births spread along the way, relative to the movement
    // Seeded just before Advance and again before the expected values, so both sides read the same
    // sequence. Any draw in between would shift it and fail the particles after it.
    CGXRandom::Seed(7);
    ps.Advance(kDt);
    ASSERT_EQ(ps.particleCount, 3);
    CGXRandom::Seed(7);
    for (int i = 0; i < 3; ++i) ExpectSame(ps.particles[i], Expected(d, {100, 200}, {130, 240}), i);
    // The path has been used up: the next update starts from here and does not fill the same
    // stretch again.
    EXPECT_EQ(ps.prevLocation, CGXVector(130, 240));
  }
}

TEST(ParticleSystemAdvance, ForcesMoveALiveParticle) {
  ParticleSystem ps(BasicDescription(), nullptr);
  // Writes the particle straight into the array; particleCount below is what makes it count as
  // live.
  Particle& p = ps.particles[0];
  p = Particle{};
  p.location = CGXVector(10, 0);
  p.radialAccel = 100, p.tangentialAccel = 50, p.gravity = 10;
  p.spinDelta = 2, p.sizeDelta = -1, p.size = 1;
  p.colorDelta = CGXColor(1, 0, 0, -1);
  p.terminalAge = 5;
  ps.particleCount = 1;
  ps.Advance(0.1f);  // stopped: no births
  EXPECT_EQ(ps.particleCount, 1);
  // a = (1, 0) * 100, t = (0, 1) * 50; v = (10, 5) then v.y += 1.
  EXPECT_FLOAT_EQ(p.velocity.x, 10.0f);
  // 50 * 0.1 from the tangential part plus 10 * 0.1 from gravity. The emitter is at the origin, so
  // "radial" is the direction (1, 0).
  EXPECT_FLOAT_EQ(p.velocity.y, 6.0f);
  // The new velocity is already used in this step: 10 + 10 * 0.1 = 11. Moving before accelerating
  // would leave x at 10.
  EXPECT_FLOAT_EQ(p.location.x, 11.0f);
  EXPECT_FLOAT_EQ(p.location.y, 0.6f);
  EXPECT_FLOAT_EQ(p.spin, 0.2f);
  EXPECT_FLOAT_EQ(p.size, 0.9f);
  EXPECT_FLOAT_EQ(p.color.r, 0.1f);
  // Alpha passes below zero, so Advance does not clamp colours.
  EXPECT_FLOAT_EQ(p.color.a, -0.1f);
  EXPECT_FLOAT_EQ(p.age, 0.1f);
}

TEST(ParticleSystemAdvance, DeadParticleIsReplacedByTheLastLiveOne) {
  ParticleSystem ps(BasicDescription(), nullptr);
  for (int i = 0; i < 4; ++i) {
    ps.particles[i] = Particle{};
    ps.particles[i].terminalAge = 10;
    ps.particles[i].size = float(i);  // a mark
  }
  ps.particles[0].terminalAge = 0.01f;
  ps.particles[1].terminalAge = 0.01f;
  ps.particleCount = 4;
  ps.Advance(kDt);
  ASSERT_EQ(ps.particleCount, 2);
  // Slot 0 took #3; the same slot was processed again and kept it. Slot 1
  // took #2 after #1 died.
  EXPECT_EQ(ps.particles[0].size, 3.0f);
  EXPECT_EQ(ps.particles[1].size, 2.0f);
  // Both survivors have aged by one step, although each was moved into a slot already visited in
  // this update.
  EXPECT_FLOAT_EQ(ps.particles[0].age, kDt);
  EXPECT_FLOAT_EQ(ps.particles[1].age, kDt);
}

TEST(ParticleSystemAdvance, BirthsStopAtFiveHundredWhileTheResidueAdvances) {
  ParticleDescription d = BasicDescription();
  d.emission = 12510;  // 500.4 per update
  d.particleLifeMin = d.particleLifeMax = 100;
  ParticleSystem ps(d, nullptr);
  ps.Fire();
  ps.Advance(kDt);
  EXPECT_EQ(ps.particleCount, 500);
  float first = ps.emissionResidue;
  EXPECT_NEAR(first, 0.4f, 1e-3);
  ps.Advance(kDt);
  // The array is full, so no birth fits, yet the whole births are still taken off the residue.
  // Otherwise a debt would build up and burst out once places came free.
  EXPECT_EQ(ps.particleCount, 500);
  EXPECT_NEAR(ps.emissionResidue, 0.8f, 2e-3);
}

TEST(ParticleSystemAdvance, SpreadZeroAndDirectionZeroGoStraightUp) {
  ParticleDescription d = BasicDescription();
  // Ten births per update, so 50 in the five updates below.
  d.emission = 250;
  d.speedMin = 50, d.speedMax = 150;
  ParticleSystem ps(d, nullptr);
  ps.FireAt(40, 60);
  for (int i = 0; i < 5; ++i) ps.Advance(kDt);
  ASSERT_GT(ps.particleCount, 40);
  for (int i = 0; i < ps.particleCount; ++i) {
    const Particle& p = ps.particles[i];
    float speed = p.velocity.Length();
    // The cosine of a float quarter turn is not exactly zero; the limit grows with the speed to
    // allow for that.
    EXPECT_LT(std::fabs(p.velocity.x), 1e-5f * speed) << i;
    EXPECT_FLOAT_EQ(p.velocity.y, -speed) << i;
    // Moved up from its birth place only: x stays within the birth jitter.
    EXPECT_LE(std::fabs(p.location.x - 40), 2.0f) << i;
    // The lowest birth is 60 + 2 of jitter, and movement can only take y below that.
    EXPECT_LE(p.location.y, 62.0f) << i;
  }
}

TEST(ParticleSystemMove, MoveToCarriesLiveParticlesAlong) {
  ParticleDescription d = BasicDescription();
  d.emission = 250;
  ParticleSystem ps(d, nullptr);
  ps.FireAt(10, 10);
  for (int i = 0; i < 3; ++i) ps.Advance(kDt);
  ASSERT_GT(ps.particleCount, 0);
  std::vector<CGXVector> before;
  // Copies the places, since MoveTo changes them within the array.
  for (int i = 0; i < ps.particleCount; ++i) before.push_back(ps.particles[i].location);
  ps.MoveTo(60, -20, true);
  for (int i = 0; i < ps.particleCount; ++i) {
    EXPECT_EQ(ps.particles[i].location, before[std::size_t(i)] + CGXVector(50, -30)) << i;
  }
  EXPECT_EQ(ps.location, CGXVector(60, -20));
  EXPECT_EQ(ps.prevLocation, CGXVector(60, -20));  // (10, 10) + (50, -30)
}

TEST(ParticleSystemMove, MoveToWithoutParticlesFillsThePath) {
  ParticleDescription d = BasicDescription();
  d.emission = 2500;  // 100 per update
  // Without speed a particle stays where it was born, so x shows the point drawn on the path.
  d.speedMin = d.speedMax = 0;
  ParticleSystem ps(d, nullptr);
  ps.FireAt(0, 0);
  ps.MoveTo(1000, 0, false);
  EXPECT_EQ(ps.prevLocation, CGXVector(0, 0));
  ps.Advance(kDt);
  ASSERT_EQ(ps.particleCount, 100);
  float low = 1e9f, high = -1e9f;
  for (int i = 0; i < ps.particleCount; ++i) {
    low = std::min(low, ps.particles[i].location.x);
    high = std::max(high, ps.particles[i].location.x);
  }
  // With 100 draws spread evenly over 0 to 1000, the chance that none lands in the first fifth is
  // 0.8 to the power of 100, so the test needs no seed.
  EXPECT_LT(low, 200);
  EXPECT_GT(high, 800);

  // Stopped: the path is not filled; the next Fire starts at the new place.
  ParticleSystem stopped(d, nullptr);
  // Never fired, hence stopped: there is no trail to fill, and keeping the old place would smear
  // the next births across the jump.
  stopped.MoveTo(500, 500, false);
  EXPECT_EQ(stopped.prevLocation, CGXVector(500, 500));
  stopped.Fire();
  stopped.Advance(kDt);
  ASSERT_EQ(stopped.particleCount, 100);
  for (int i = 0; i < stopped.particleCount; ++i) {
    EXPECT_LE(std::fabs(stopped.particles[i].location.x - 500), 2.0f) << i;
  }
}

TEST(ParticleSystemMove, MoveShiftsOnlyTheEmitter) {
  ParticleSystem ps(BasicDescription(), nullptr);
  ps.FireAt(5, 5);
  ps.Move(3, -4);
  EXPECT_EQ(ps.location, CGXVector(8, 1));
  // The old place is kept, so the next update spreads its births between (5, 5) and (8, 1).
  EXPECT_EQ(ps.prevLocation, CGXVector(5, 5));
  ps.Stop();
  EXPECT_EQ(ps.age, ParticleSystem::kStopped);
}

class ParticleManagerTest : public mediatest::ParticleEngineTest {};

TEST_F(ParticleManagerTest, AddPSMakesAStoppedSystemWithItsSprite) {
  int id = Add("basic.psi", CGXRect(2, 1, 6, 7), 1.5f, 2.5f);
  ASSERT_EQ(id, 1);
  ParticleSystem* ps = manager->Find(id);
  ASSERT_NE(ps, nullptr);
  EXPECT_EQ(ps->age, ParticleSystem::kStopped);
  EXPECT_EQ(ps->particleCount, 0);
  EXPECT_EQ(ps->emissionResidue, 0.0f);
  EXPECT_EQ(ps->location, CGXVector());
  EXPECT_EQ(ps->info.emission, 10);
  ASSERT_NE(ps->sprite, nullptr);
  CGXRect region = ps->sprite->Region();
  EXPECT_EQ(region.left, 2);
  EXPECT_EQ(region.top, 1);
  // The rectangle holds edges, not sizes: 6 - 2 = 4 wide and 7 - 1 = 6 high.
  EXPECT_EQ(region.GetWidth(), 4);
  EXPECT_EQ(region.GetHeight(), 6);
  EXPECT_EQ(ps->sprite->Anchor(), CGXVector(1.5f, 2.5f));
  EXPECT_EQ(Add(), 2);
  EXPECT_EQ(manager->Count(), 2u);
}

TEST_F(ParticleManagerTest, MissingFilesGiveMinusOne) {
  EXPECT_EQ(Add("missing.psi"), -1);
  EXPECT_EQ(manager->AddPS(Path("basic.psi"), Path("missing.png"), CGXRect(0, 0, 8, 8), 0, 0), -1);
  // The temporary stream closes at the end of the statement, so the bytes are on disk before AddPS
  // reads them.
  std::ofstream(folder / "broken.png") << "not a picture";
  EXPECT_EQ(manager->AddPS(Path("basic.psi"), Path("broken.png"), CGXRect(0, 0, 8, 8), 0, 0), -1);
  EXPECT_EQ(manager->AddPS(u"", Path("spark.png"), CGXRect(), 0, 0), -1);
  EXPECT_EQ(manager->Count(), 0u);
  EXPECT_EQ(Add(), 1);  // failures use no id
}

TEST_F(ParticleManagerTest, ShortDescriptionFileIsCompletedWithZeros) {
  ParticleDescription d = BasicDescription();
  // Twelve bytes hold the sprite slot, emission and lifetime; the rest of the description must
  // come out as zeros.
  mediatest::WriteDescription(folder / "short.psi", d, 12);
  mediatest::WriteDescription(folder / "empty.psi", d, 0);
  int id = Add("short.psi");
  ASSERT_GT(id, 0);
  const ParticleDescription& got = manager->Find(id)->info;
  EXPECT_EQ(got.emission, 10);
  EXPECT_EQ(got.lifetime, -1.0f);
  EXPECT_EQ(got.particleLifeMin, 0.0f);
  EXPECT_EQ(got.colorStart, CGXColor());
  // An empty file still makes a system, one that emits nothing. A missing file is what gives -1.
  int empty = Add("empty.psi");
  ASSERT_GT(empty, 0);
  EXPECT_EQ(manager->Find(empty)->info.emission, 0);
}

TEST_F(ParticleManagerTest, SystemNotFiredIsGoneAfterOneUpdate) {
  int alone = Add();
  int fired = Add();
  manager->Find(fired)->FireAt(20, 20);
  manager->UpdateAll(kDt);
  EXPECT_EQ(manager->Find(alone), nullptr);
  ASSERT_NE(manager->Find(fired), nullptr);
  EXPECT_EQ(Add(), 3);  // ids are not reused
}

TEST_F(ParticleManagerTest, StoppedSystemIsRemovedOnceItsParticlesDied) {
  int id = Add();
  // The pointer is good only while the manager keeps the system, so the end of this test asks Find
  // again instead of using it.
  ParticleSystem* ps = manager->Find(id);
  ps->info.emission = 100;
  ps->info.particleLifeMin = ps->info.particleLifeMax = 0.1f;
  ps->FireAt(0, 0);
  manager->UpdateAll(kDt);
  ASSERT_GT(ps->particleCount, 0);
  ps->Stop();
  manager->UpdateAll(kDt);
  ASSERT_EQ(manager->Find(id), ps);  // still has live particles
  // The particles are 0.04 s old here and die once past 0.1, at 0.12, so two further updates
  // suffice and five leave room.
  for (int i = 0; i < 5 && manager->Find(id); ++i) manager->UpdateAll(kDt);
  EXPECT_EQ(manager->Find(id), nullptr);
  EXPECT_EQ(manager->Find(0), nullptr);
  EXPECT_EQ(manager->Find(-3), nullptr);
}

// One particle of a single colour in the middle of a black frame.
class ParticleColourTest : public mediatest::ParticleEngineTest {
 protected:
  // Draws one motionless particle and returns the pixel at its emitter. Start and end colour are
  // equal, so the colour does not drift with age or variation, and 25 per second gives one birth
  // in the single update.
  QRgb CentrePixelAfterOneBirth(const CGXColor& start, std::uint32_t spriteColour) {
    ParticleDescription d = mediatest::BasicDescription();
    d.emission = 25;
    d.speedMin = d.speedMax = 0;
    d.colorStart = d.colorEnd = start;
    mediatest::WriteDescription(folder / "one.psi", d);
    int id = Add("one.psi");
    ParticleSystem* ps = manager->Find(id);
    ps->sprite->SetColor(spriteColour, -1);
    ps->FireAt(48, 48);
    // Must come before the frame is rendered, since the birth happens here.
    manager->UpdateAll(kDt);
    EXPECT_EQ(ps->particleCount, 1);
    RenderFrame();
    // Rendering tints the sprite for each particle; the colour set above has to be back
    // afterwards, or it would leak into the next use of the sprite.
    EXPECT_EQ(ps->sprite->GetColor(0), spriteColour) << "the sprite's colour is restored";
    return engine->ShownFrame().pixel(48, 48);
  }
};

TEST_F(ParticleColourTest, NegativeRedKeepsTheSpriteColourAndFadesOnlyAlpha) {
  QRgb kept = CentrePixelAfterOneBirth(CGXColor(-1.0f, 0.0f, 0.0f, 0.5f), 0xFF3366CC);
  // 0x3366CC at alpha 127 over black.
  EXPECT_NEAR(qRed(kept), 0x33 * 127 / 255, 2);
  EXPECT_NEAR(qGreen(kept), 0x66 * 127 / 255, 2);
  EXPECT_NEAR(qBlue(kept), 0xCC * 127 / 255, 2);
}

TEST_F(ParticleColourTest, OtherwiseTheParticleColourReplacesTheSpriteColour) {
  QRgb red = CentrePixelAfterOneBirth(CGXColor(1.0f, 0.0f, 0.0f, 1.0f), 0xFF3366CC);
  // Replaced, not multiplied: a product with the sprite's red of 0x33 would show 51.
  EXPECT_EQ(qRed(red), 255);
  EXPECT_EQ(qGreen(red), 0);
  EXPECT_EQ(qBlue(red), 0);
}

TEST_F(ParticleColourTest, RenderAllWithoutSystemsDrawsNothing) {
  RenderFrame();
  // The mask drops alpha and leaves the three colour channels.
  EXPECT_EQ(engine->ShownFrame().pixel(48, 48) & 0xFFFFFF, 0u);
}

}  // namespace
