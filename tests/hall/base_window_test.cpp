// The hall window's raisers on a real state made from an archive list.
#include "hall/base_window.h"
#include "hall_fixture.h"
#include "platform/program_folder.h"
#include "support/archives.h"

namespace {

class BaseWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CGXLogManager::GetSingletonPtr()->SetLogFile(u"log.txt");
    testsupport::MakeArchive(folder / "s.gxp", {{"a.luac", "l_GameWnd = {}"}});
    engine = CreateEngineObject(32, 32, 1, nullptr);
    ASSERT_TRUE(engine->MountArchive(platform::ProgramFolderWide() + u"s.gxp"));
    window.SetEngine(engine);
  }
  void TearDown() override {
    window.Close();
    engine->Release();
    CGXLogManager::GetSingletonPtr()->CloseLogFile();
  }
  void Start() {
    const std::string list = "a.lua";
    window.RunList(reinterpret_cast<const std::uint8_t*>(list.data()), list.size());
    ASSERT_NE(window.State(), nullptr);
  }

  testsupport::ProgramFolder folder;
  IGXEngine* engine = nullptr;
  CGXBaseWindow window;
};

}  // namespace

// With no state there is no script to ask, so the raisers answer true by themselves. The mouse is
// the exception and answers false.
TEST_F(BaseWindowTest, WithoutAStateOnlyTheMouseIsUnhandled) {
  EXPECT_TRUE(window.InitWindow());
  EXPECT_EQ(engine->EventReceiver(), &window);
  EXPECT_TRUE(window.FrameUpdate());
  EXPECT_TRUE(window.BeginRender());
  EXPECT_TRUE(window.EndRender());
  EXPECT_TRUE(window.OnGUIEvent(nullptr, nullptr, 5));
  EXPECT_TRUE(window.OnKeyEvent(0, 65, 1, 0, 0, 0));
  EXPECT_TRUE(window.OnSystemMessage(0, 5, 0, 0, ""));
  EXPECT_TRUE(window.OnPacketMessage(1, 1));
  EXPECT_TRUE(window.OnUserMessage(1, 2));
  EXPECT_FALSE(window.OnMouseEvent(1, 2, 0, MOUSE_MOVED));
  EXPECT_FALSE(window.FindCallback("l_GameWnd", "lf_FrameUpdate"));
}

TEST_F(BaseWindowTest, OnlyTheBooleanTrueCountsAsHandled) {
  Start();
  lua_State* L = window.State();
  struct Case {
    const char* body;
    bool handled;
  };
  const Case cases[] = {
      {"return true", true},         {"", false},
      {"return 1", false},           {"return 'true'", false},
      {"return false", false},       {"return nil, true", false},
      {"return {}", false},          {"return true, false", true},
      {"local x = nil; x()", false},
  };
  for (const Case& c : cases) {
    RunLua(L, std::string("function l_GameWnd:lf_FrameUpdate() ") + c.body + " end");
    int top = lua_gettop(L);
    EXPECT_EQ(window.FrameUpdate(), c.handled) << c.body;
    EXPECT_EQ(lua_gettop(L), top) << c.body;
  }
}

TEST_F(BaseWindowTest, MissingCallbacksAreNotCalledAndLeaveTheStack) {
  Start();
  lua_State* L = window.State();
  // From no table at all, over a value that is no table and an empty table, to fields that hold
  // something other than a function.
  const char* setups[] = {"l_GameWnd = nil", "l_GameWnd = 'text'", "l_GameWnd = {}",
                          "l_GameWnd = { lf_InitWindow = 3, lf_KeyEvent = 'x' }"};
  for (const char* setup : setups) {
    RunLua(L, setup);
    int top = lua_gettop(L);
    EXPECT_FALSE(window.InitWindow()) << setup;
    EXPECT_FALSE(window.FrameUpdate()) << setup;
    EXPECT_FALSE(window.OnKeyEvent(0, 65, 1, 0, 0, 0)) << setup;
    EXPECT_FALSE(window.OnMouseEvent(0, 0, 0, 0)) << setup;
    EXPECT_FALSE(window.FindCallback("l_GameWnd", "lf_KeyEvent"));
    EXPECT_EQ(lua_gettop(L), top) << setup;
  }
  // A missing callback is no error, so nothing is logged for it.
  EXPECT_TRUE(folder.Lines("log.txt").empty());
}

TEST_F(BaseWindowTest, InitWindowIsTrueEvenWhenItsScriptFails) {
  Start();
  // Calling the nil local f raises an error inside the callback; it costs one log line but does
  // not change the answer.
  RunLua(window.State(), "function l_GameWnd:lf_InitWindow() local f; f() end");
  EXPECT_TRUE(window.InitWindow());
  ASSERT_EQ(folder.Lines("log.txt").size(), 1u);
  EXPECT_EQ(folder.Lines("log.txt")[0].rfind(kLogPrefix, 0), 0u);
}

TEST_F(BaseWindowTest, FindCallbackPushesFunctionAndSelf) {
  Start();
  lua_State* L = window.State();
  RunLua(L, "function l_GameWnd:lf_X() end");
  int top = lua_gettop(L);
  ASSERT_TRUE(window.FindCallback("l_GameWnd", "lf_X"));
  // On success the function lies below its self table, ready for further arguments and lua_pcall.
  // The caller must clear both, as the lua_settop below does.
  EXPECT_EQ(lua_gettop(L), top + 2);
  EXPECT_EQ(window.StackMark(), top + 2);
  EXPECT_TRUE(lua_isfunction(L, -2));
  EXPECT_TRUE(lua_istable(L, -1));
  lua_settop(L, top);
}

TEST_F(BaseWindowTest, UserMessageGivesTheSecondNumberAsUnsignedText) {
  Start();
  RunLua(window.State(), "function l_GameWnd:lf_UserMessage(a, b) got = a .. '|' .. b; return true end");
  // The largest 32-bit value shows the sign handling: read as a signed int it would arrive as -1.
  EXPECT_TRUE(window.OnUserMessage(7, 4294967295u));
  EXPECT_EQ(LuaGlobal(window.State(), "got"), "7|4294967295");
}

TEST_F(BaseWindowTest, RegistersTheScriptTablesInOrder) {
  Start();
  lua_State* L = window.State();
  for (const char* table :
       {"GXGame", "Spritekern", "GXXml", "GXSocket", "GXPacket", "SHMusic", "SHParticle", "GXGeometry"})
    EXPECT_EQ(LuaGlobal(L, table), "table") << table;
  EXPECT_EQ(LuaGlobal(L, "print"), "nil");  // no standard library
  RunLua(L, "p = GXGame.Pointer");
  EXPECT_EQ(LuaGlobal(L, "p"), "0");  // no game main object in this window
}
