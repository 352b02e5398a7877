/*
 * Runs short Lua chunks against the SHParticle table and checks the outcome both inside the script
 * and on the C++ side. Run gives an empty text when a chunk succeeds, so a failed Lua assert shows
 * up as a mismatch in the C++ assertion around it. Names that a chunk assigns without `local`
 * become globals, which the test then reads with Number, while the state of a particle system is
 * read through the manager's Find. The last test uses no fixture, to cover the calls when no
 * manager exists.
 */
#include <gtest/gtest.h>

#include "lua_state.h"
#include "particle_fixture.h"

namespace {

// Adds a Lua state to the engine fixture and passes the paths of its two files in as the globals
// psi and png, so the chunks can stay plain raw strings with no path pasted in.
class ParticleScriptTest : public mediatest::ParticleEngineTest {
 protected:
  void SetUp() override {
    // This override replaces the base SetUp, so the engine's own preparation runs only because it
    // is called here.
    mediatest::ParticleEngineTest::SetUp();
    // Lua copies the text, so the temporary string may die at the end of the statement;
    // lua_setglobal pops the value again and leaves the stack balanced.
    lua_pushstring(lua.get(), (folder / "basic.psi").string().c_str());
    lua_setglobal(lua.get(), "psi");
    lua_pushstring(lua.get(), (folder / "spark.png").string().c_str());
    lua_setglobal(lua.get(), "png");
  }
  // As a member of the derived class it is destroyed before the members of the base fixture.
  mediatest::LuaState lua;
};

// The name list finds missing functions; the count over the whole table also fails on an extra
// one.
TEST_F(ParticleScriptTest, TableHoldsTheThirtyTwoFunctions) {
  ASSERT_EQ(lua.Run(R"(
    local names = {"AddPS", "FireAt", "Fire", "Move", "MoveTo", "Stop", "SetAmount", "SetStartColor",
      "SetEndColor", "SetColorVar", "SetAlphaVar", "SetGravityMax", "SetGravityMin", "SetDirection",
      "SetSpread", "SetSizeStart", "SetSizeEnd", "SetSizeVar", "SetLifetime", "SetParticleLifeMin",
      "SetParticleLifeMax", "SetSpeedMin", "SetSpeedMax", "SetRadialAccelMin", "SetRadialAccelMax",
      "SetSpinStart", "SetSpinEnd", "SetSpinVar", "SetTangentialAccelMin", "SetTangentialAccelMax",
      "SetRelative", "GetVecLocation"}
    for _, name in ipairs(names) do assert(type(SHParticle[name]) == "function", name) end
    local count = 0
    for _ in pairs(SHParticle) do count = count + 1 end
    assert(count == 32, count)
  )"),
            "");
}

// Follows one system: FireAt puts it at (120, -30), Move adds (5, 6) to give (125, -24), and
// MoveTo sets (10, 20) outright. The colon call passes the table itself as an extra first argument
// and must still find the id.
TEST_F(ParticleScriptTest, AddPSFireAtAndLocation) {
  ASSERT_EQ(lua.Run(R"(
    id = SHParticle.AddPS(psi, png, "0,0,8,8", 4, 4)
    SHParticle.FireAt(id, 120.7, -30.2)
    x, y = SHParticle.GetVecLocation(id)
    SHParticle.Move(id, 5, 6)
    mx, my = SHParticle.GetVecLocation(id)
    SHParticle.MoveTo(id, 10, 20, false)
    tx, ty = SHParticle:GetVecLocation(id)
    ux, uy = SHParticle.GetVecLocation(99)
    zn = select('#', SHParticle.GetVecLocation(0))
    bad1 = SHParticle.AddPS(nil, png, "0,0,8,8", 0, 0)
    bad2 = SHParticle.AddPS(psi, {}, "0,0,8,8", 0, 0)
    bad3 = SHParticle.AddPS(psi .. ".missing", png, "0,0,8,8", 0, 0)
  )"),
            "");
  EXPECT_EQ(lua.Number("id"), 1);
  EXPECT_EQ(lua.Number("x"), 120);  // integers: 120.7 is read as 120
  EXPECT_EQ(lua.Number("y"), -30);
  EXPECT_EQ(lua.Number("mx"), 125);
  EXPECT_EQ(lua.Number("my"), -24);
  EXPECT_EQ(lua.Number("tx"), 10);
  EXPECT_EQ(lua.Number("ty"), 20);
  // An unknown id gives the pair 0, 0. The count in zn shows that id 0 also returns two values, so
  // a script can always unpack them.
  EXPECT_EQ(lua.Number("ux"), 0);
  EXPECT_EQ(lua.Number("uy"), 0);
  EXPECT_EQ(lua.Number("zn"), 2);
  // A nil path, a table as path and a missing file each give -1, and none leaves a system behind:
  // the count below is still 1.
  EXPECT_EQ(lua.Number("bad1"), -1);
  EXPECT_EQ(lua.Number("bad2"), -1);
  EXPECT_EQ(lua.Number("bad3"), -1);
  ParticleSystem* ps = manager->Find(1);
  ASSERT_NE(ps, nullptr);
  EXPECT_EQ(ps->age, -1.0f);
  // The previous location is where Move had left the system, not the MoveTo target.
  EXPECT_EQ(ps->prevLocation, CGXVector(125, -24));  // emitting: the path is filled
  EXPECT_EQ(manager->Count(), 1u);
}

// The numeric setters in the loop each get a different value, so one that writes a neighbour's
// field is caught. pairs visits them in no fixed order, so the result may not depend on it.
TEST_F(ParticleScriptTest, SettersWriteTheDescription) {
  ASSERT_EQ(lua.Run(R"(
    id = SHParticle.AddPS(psi, png, "0,0,8,8", 4, 4)
    SHParticle.SetAmount(id, 33.9)
    SHParticle.SetStartColor(id, "#80FF0000")
    SHParticle.SetEndColor(id, "0.1, 0.2, 0.3, 0.4")
    local values = {SetColorVar = 0.11, SetAlphaVar = 0.12, SetGravityMax = 13, SetGravityMin = -14,
      SetDirection = 1.5, SetSpread = 0.6, SetSizeStart = 1.7, SetSizeEnd = 1.8, SetSizeVar = 0.19,
      SetLifetime = 2.5, SetParticleLifeMin = 0.21, SetParticleLifeMax = 0.22, SetSpeedMin = 23,
      SetSpeedMax = 24, SetRadialAccelMin = -25, SetRadialAccelMax = 26, SetSpinStart = 2.7,
      SetSpinEnd = 2.8, SetSpinVar = 0.29, SetTangentialAccelMin = -30, SetTangentialAccelMax = 31}
    for name, v in pairs(values) do SHParticle[name](id, v) end
    SHParticle.SetRelative(id, true)
  )"),
            "");
  const ParticleDescription& d = manager->Find(1)->info;
  EXPECT_EQ(d.emission, 33);
  // The hex text has alpha first: 0x80 is 128, hence 128/255, and the FF after it is a red of 1.
  EXPECT_FLOAT_EQ(d.colorStart.a, 128.0f / 255.0f);
  EXPECT_EQ(d.colorStart.r, 1.0f);
  EXPECT_EQ(d.colorStart.g, 0.0f);
  EXPECT_EQ(d.colorEnd, CGXColor(0.1f, 0.2f, 0.3f, 0.4f));
  EXPECT_EQ(d.colorVar, 0.11f);
  EXPECT_EQ(d.alphaVar, 0.12f);
  EXPECT_EQ(d.gravityMax, 13.0f);
  EXPECT_EQ(d.gravityMin, -14.0f);
  EXPECT_EQ(d.direction, 1.5f);
  EXPECT_EQ(d.spread, 0.6f);
  EXPECT_EQ(d.sizeStart, 1.7f);
  EXPECT_EQ(d.sizeEnd, 1.8f);
  EXPECT_EQ(d.sizeVar, 0.19f);
  EXPECT_EQ(d.lifetime, 2.5f);
  EXPECT_EQ(d.particleLifeMin, 0.21f);
  EXPECT_EQ(d.particleLifeMax, 0.22f);
  EXPECT_EQ(d.speedMin, 23.0f);
  EXPECT_EQ(d.speedMax, 24.0f);
  EXPECT_EQ(d.radialAccelMin, -25.0f);
  EXPECT_EQ(d.radialAccelMax, 26.0f);
  EXPECT_EQ(d.spinStart, 2.7f);
  EXPECT_EQ(d.spinEnd, 2.8f);
  EXPECT_EQ(d.spinVar, 0.29f);
  EXPECT_EQ(d.tangentialAccelMin, -30.0f);
  EXPECT_EQ(d.tangentialAccelMax, 31.0f);
  EXPECT_EQ(d.relative, 1);
}

// Wrong ids and wrong types must be ignored without a Lua error, since an error would end the
// chunk and make Run's result non-empty.
TEST_F(ParticleScriptTest, BadIdsAndWrongTypesDoNothing) {
  ASSERT_EQ(lua.Run(R"(
    id = SHParticle.AddPS(psi, png, "0,0,8,8", 4, 4)
    SHParticle.FireAt(id, 50, 60)
    for _, bad in ipairs({0, -1, 99, "x"}) do
      SHParticle.FireAt(bad, 1, 1); SHParticle.Fire(bad); SHParticle.Stop(bad)
      SHParticle.Move(bad, 1, 1); SHParticle.MoveTo(bad, 1, 1, true)
      SHParticle.SetAmount(bad, 1); SHParticle.SetGravityMin(bad, 1)
      SHParticle.SetStartColor(bad, "#FF000000"); SHParticle.SetRelative(bad, true)
    end
    assert(select('#', SHParticle.Fire(id)) == 0)
    SHParticle.SetGravityMin(id, "heavy")
    SHParticle.SetGravityMin(id, {})
    SHParticle.SetAmount(id, nil)
    SHParticle.SetStartColor(id, "no colour")
    SHParticle.SetStartColor(id, {})
    SHParticle.FireAt(id, "a", 1)
    SHParticle.Move(id, {}, 1)
    SHParticle.MoveTo(id, 1, nil, true)
    SHParticle.SetSpeedMin(id, "42")  -- a numeric text is a number
  )"),
            "");
  ParticleSystem* ps = manager->Find(1);
  ASSERT_NE(ps, nullptr);
  // The loaded description is the baseline: a field that still equals it was not touched by the
  // rejected calls.
  ParticleDescription basic = mediatest::BasicDescription();
  EXPECT_EQ(ps->info.gravityMin, basic.gravityMin);
  EXPECT_EQ(ps->info.emission, basic.emission);
  EXPECT_EQ(ps->info.colorStart, basic.colorStart);
  EXPECT_EQ(ps->info.relative, 0);
  EXPECT_EQ(ps->info.speedMin, 42.0f);
  // One bad coordinate cancels the whole call: MoveTo with 1 and nil does not move x alone.
  EXPECT_EQ(ps->location, CGXVector(50, 60));
  EXPECT_EQ(ps->age, -1.0f);
}

TEST_F(ParticleScriptTest, CreateAndFireInOneCallSurvivesTheFrame) {
  ASSERT_EQ(lua.Run(R"(
    alone = SHParticle.AddPS(psi, png, "0,0,8,8", 4, 4)
    fired = SHParticle.AddPS(psi, png, "0,0,8,8", 4, 4)
    SHParticle.FireAt(fired, 10, 10)
  )"),
            "");
  // One step drops the system that was never fired and keeps the one fired in the chunk that
  // created it.
  manager->UpdateAll(ParticleManager::kFrameStep);
  EXPECT_EQ(manager->Find(1), nullptr);
  EXPECT_NE(manager->Find(2), nullptr);
  // The script still holds the id of the dropped system; Fire must neither fail nor bring it back.
  ASSERT_EQ(lua.Run(R"(
    SHParticle.Fire(alone)
    ax, ay = SHParticle.GetVecLocation(alone)
    fx, fy = SHParticle.GetVecLocation(fired)
  )"),
            "");
  EXPECT_EQ(lua.Number("ax"), 0);
  EXPECT_EQ(lua.Number("fx"), 10);
}

TEST(ParticleScriptWithoutManager, CallsDoNothing) {
  // A manager left over from another test would make the calls below do real work, so its absence
  // is checked first.
  ASSERT_EQ(ParticleManager::Current(), nullptr);
  mediatest::LuaState lua;
  EXPECT_EQ(lua.Run(R"(
    assert(SHParticle.AddPS("a.psi", "a.png", "0,0,1,1", 0, 0) == -1)
    SHParticle.FireAt(1, 0, 0); SHParticle.SetAmount(1, 5)
    local x, y = SHParticle.GetVecLocation(1)
    assert(x == 0 and y == 0)
  )"),
            "");
}

}  // namespace
