// The engine's script table and its buttons, in a real Lua state.
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "engine_fixture.h"

namespace {

// Adds a Lua state to the engine fixture. The engine has to exist before its functions are
// registered, and the state is closed before the engine is torn down. A test that closes the state
// itself must set L to null, or it would be closed twice.
class ScriptApiTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    L = luaL_newstate();
    // Only the base library is opened, so the scripts here cannot count on string, table or math
    // functions.
    luaopen_base(L);
    engine->RegisterScriptFunctions(L);
  }
  void TearDown() override {
    if (L) lua_close(L);
    EngineTest::TearDown();
  }
  // A failed assertion leaves only this helper, not the calling test. The text shown is the error
  // that Lua left on top of the stack.
  void Run(const char* code) { ASSERT_EQ(luaL_dostring(L, code), 0) << lua_tostring(L, -1); }
  // A global that is missing or not a number reads as 0, so a script turns a boolean into 1 or 0
  // before it is read here.
  double Global(const char* name) {
    lua_getglobal(L, name);
    double v = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return v;
  }
  // The position travels as one number with y in the upper 16 bits: (15, 15) becomes 0x000F000F. A
  // negative x would overwrite the bits of y.
  std::intptr_t Send(std::uint32_t message, int x, int y) {
    std::intptr_t result = 0;
    engine->HandleWindowMessage(1, message, 0, (y << 16) | x, &result);
    return result;
  }
  // GUI events as "code:value" with the button's value read as a string.
  std::vector<std::string> guiEvents;
  std::vector<std::uint32_t> mouseCodes;
  void RecordGui() {
    receiver.onEvent = [this](const EngineEvent& e) {
      if (e.kind == ENGINE_EVENT_MOUSE) mouseCodes.push_back(e.mouse.code);
      if (e.kind != ENGINE_EVENT_GUI) return;
      // Pushing the value changes the stack, so its height is noted and restored. The text is
      // copied into a string first, because Lua owns the characters only while the value is
      // reachable.
      int top = lua_gettop(L);
      e.gui.element->PushScriptValue(L);
      // Numbers count as strings here and are recorded as their digits; a table is recorded by its
      // type name.
      std::string value = lua_isstring(L, -1) ? lua_tostring(L, -1) : lua_typename(L, lua_type(L, -1));
      lua_settop(L, top);
      guiEvents.push_back(std::to_string(e.gui.code) + ":" + value);
    };
  }
  lua_State* L = nullptr;
};

}  // namespace

TEST_F(ScriptApiTest, DrawsRectanglesTextAndImages) {
  folder.Write("tex.png", PngBytes(TestTexture()));
  // Colours are given both as numbers and as '#' texts, alpha first. The sprite's '2,0,2,4' is x,
  // y, width and height, so it starts at the texture's third column.
  Run("Spritekern.FillRect(0, 0, 4, 4, 0xFF0000FF)\n"
      "Spritekern.FillRect(4, 0, 2, 2, '#FFFFFF00')\n"
      "Spritekern.DrawRect(10, 0, 5, 5, 0xFFFFFFFF)\n"
      "Spritekern.DrawImage('tex.png', 20, 0)\n"
      "Spritekern.DrawText('\\196\\227\\186\\195 hall', 0, 20, 16, 0xFFFFFFFF)\n"  // 你好 in CP936
      "width = Spritekern.TextWidth('\\196\\227\\186\\195', 16)\n"
      "w, h = Spritekern.GetScreenSize()\n"
      "id = Spritekern.CreateSprite('tex.png', '2,0,2,4')\n"
      "Spritekern.SetSpriteColor(id, '#FF808080')\n"
      "Spritekern.DrawSprite(id, 30, 0, 0, 1)\n");
  EXPECT_EQ(Pixel(3, 3), 0xFF0000FFu);
  EXPECT_EQ(Pixel(5, 1), 0xFFFFFF00u);
  EXPECT_EQ(Pixel(10, 0), 0xFFFFFFFFu);
  EXPECT_EQ(Pixel(12, 2), 0xFF000000u);  // an outline only
  // The far corner of the outline: 5 pixels starting at 10 end at 14.
  EXPECT_EQ(Pixel(14, 4), 0xFFFFFFFFu);
  EXPECT_EQ(Pixel(20, 0), 0xFFFF0000u);
  // Each channel is multiplied by the tint: 255 * 0x80 / 255 gives 0x80.
  EXPECT_EQ(Pixel(30, 0), 0xFF008000u);  // green tinted by half
  EXPECT_EQ(Global("w"), 64);
  EXPECT_EQ(Global("h"), 48);
  EXPECT_GT(Global("width"), 16);
  int lit = 0;
  // Glyph shapes depend on the font, so pixels that differ from the black ground are counted
  // instead of compared.
  for (int y = 20; y < 40; ++y)
    for (int x = 0; x < 64; ++x) lit += Pixel(x, y) != 0xFF000000u;
  EXPECT_GT(lit, 30);  // the glyphs drew
}

TEST_F(ScriptApiTest, ButtonsRaiseGuiEventsWithTheirValue) {
  RecordGui();
  // The first argument is the value that comes back with the button's events. The second call uses
  // a colon, which passes the Spritekern table as an extra first argument, and the function must
  // accept both forms.
  Run("ok = Spritekern.CreateButton('ok', 10, 10, 20, 10, 'OK')\n"
      "other = Spritekern:CreateButton({}, 40, 10, 10, 10, '')\n");
  ASSERT_EQ(Global("ok"), 1);
  Send(0x0200, 15, 15);  // move in
  Send(0x0201, 15, 15);  // left down
  Send(0x0202, 16, 15);  // left up: a click
  Send(0x0201, 15, 15);
  Send(0x0202, 35, 15);  // released outside: no click
  Send(0x0200, 5, 5);    // move out
  Send(0x0204, 41, 11);  // right down on the other button
  Send(0x0205, 41, 11);
  // Left down is 5 and a release inside is 6. The first button ends at x = 30, so the release at
  // 35 adds no second 6. The right button gives 7 and 8.
  EXPECT_EQ(guiEvents, (std::vector<std::string>{"2:ok", "5:ok", "6:ok", "5:ok", "3:ok", "7:table", "8:table"}));
  // Presses on buttons are the GUI's; moves and presses elsewhere reach the receiver.
  EXPECT_EQ(mouseCodes, (std::vector<std::uint32_t>{MOUSE_MOVED, MOUSE_MOVED}));
  mouseCodes.clear();
  Send(0x0201, 1, 1);
  EXPECT_EQ(mouseCodes, std::vector<std::uint32_t>{LMOUSE_PRESSED_DOWN});

  guiEvents.clear();
  // Neither a disabled nor a hidden button may raise an event, even when pressed squarely inside.
  Run("Spritekern.EnableElement(ok, false)\nSpritekern.ShowElement(other, false)");
  Send(0x0201, 15, 15);
  Send(0x0201, 41, 11);
  EXPECT_TRUE(guiEvents.empty());
  // The moved button covers 0 to 9 across and 30 to 39 down, so the double click at (5, 35) hits
  // it. Removing an element twice must report failure the second time.
  Run("Spritekern.EnableElement(ok, true)\nSpritekern.MoveElement(ok, 0, 30, 10, 10)\n"
      "removed = Spritekern.RemoveElement(other) and 1 or 0\n"
      "again = Spritekern.RemoveElement(other) and 1 or 0");
  EXPECT_EQ(Global("removed"), 1);
  EXPECT_EQ(Global("again"), 0);
  Send(0x0203, 5, 35);  // double click at the new place
  EXPECT_EQ(guiEvents, std::vector<std::string>{"9:ok"});
}

TEST_F(ScriptApiTest, ButtonsAreDrawnInTheFrame) {
  Run("Spritekern.CreateButton(1, 0, 0, 30, 20, 'OK')");
  engine->TickStep3();
  engine->TickStep4();
  // The mask drops alpha, so only the colour is compared.
  EXPECT_EQ(ShownPixel(0, 0) & 0xFFFFFF, 0xD0D8E8u);  // border
  EXPECT_EQ(ShownPixel(3, 3) & 0xFFFFFF, 0x3A5F8Fu);  // face
  EXPECT_EQ(ShownPixel(40, 30) & 0xFFFFFF, 0u);
}

TEST_F(ScriptApiTest, FunctionsDoNothingOnceTheEngineIsGone) {
  Run("id = Spritekern.CreateButton('x', 0, 0, 5, 5, '')");
  // The registered functions stay in the Lua state after the engine is released. Calling them must
  // raise no error, which Run checks, and creating a button gives nil.
  engine->Release();
  engine = nullptr;
  Run("r = Spritekern.CreateButton('y', 0, 0, 5, 5, '')\n"
      "Spritekern.FillRect(0, 0, 5, 5, 0xFFFFFFFF)\n"
      "t = Spritekern.GetTime()");
  lua_getglobal(L, "r");
  EXPECT_TRUE(lua_isnil(L, -1));
  lua_pop(L, 1);
}

TEST_F(ScriptApiTest, StateClosedBeforeTheEngine) {
  RecordGui();
  Run("Spritekern.CreateButton('x', 0, 0, 5, 5, '')");
  lua_close(L);
  L = nullptr;
  // The recording callback uses L, so it must go before the next event arrives.
  receiver.onEvent = nullptr;
  Send(0x0200, 1, 1);  // the button still exists but no longer reaches the state
  engine->TickStep3();
  engine->TickStep4();
  ASSERT_FALSE(receiver.events.empty());
  // The pointer is over the button, yet the move still arrives as an ordinary mouse event.
  EXPECT_EQ(receiver.events.back().kind, ENGINE_EVENT_MOUSE);
}
