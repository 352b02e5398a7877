// A real hall state: the main window made offscreen over a program folder
// with the hall archives, whose hall script records the system messages it
// gets. The standard Lua library is opened in it for the tests' own checks.
#pragma once
#include <initializer_list>
#include <optional>
#include <utility>

#include "core/gx_app.h"
#include "core/services.h"
#include "gxgame_fixture.h"
#include "hall/game_api.h"
#include "hall_fixture.h"

inline constexpr const char* kHallScript = R"(
sys = ""
l_GameWnd = {}
function l_GameWnd:lf_BeginRender()
  Spritekern.FillRect(0, 0, 10, 10, 0xFFFF0000)
  return true
end
function l_GameWnd:lf_SystemMessage(payload, code, p1, p2, text)
  if code ~= 4 then  -- connection reports of the servers the window connects
    sys = sys .. payload .. "," .. code .. "," .. p1 .. "," .. p2 .. "," .. text .. ";"
  end
  return true
end
)";

// Joins all results of a call as text: join(GXGame.F(...)) == "a,b,c".
inline constexpr const char* kJoin = R"(
function join(...)
  local parts = {}
  for i = 1, select("#", ...) do parts[i] = tostring((select(i, ...))) end
  return table.concat(parts, ",")
end
)";

class HallScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core::ClientServices services;
    InstallHallServices(services);
    core::InstallClientServices(services);
    CGXApp& app = CGXApp::GetInstance();
    app.hallAddress.clear();
    app.picAddress.clear();
    install.Build(kHallScript);
    cwd.emplace(install.folder.Path());
    main = CSHMainWnd::Instance();
    ASSERT_TRUE(main->Create(u"平台", 320, 240));
    L = main->HallWindow().State();
    ASSERT_NE(L, nullptr);
    luaL_openlibs(L);
    RunAnsi(L, kJoin);
  }
  void TearDown() override {
    CloseMainWindow();
    AppEvent event{};
    while (CGXApp::GetInstance().TakeEvent(event)) {
    }
    core::InstallClientServices(core::ClientServices{});
    cwd.reset();
  }
  std::filesystem::path At(const std::string& name) const { return install.folder.Path() / name; }
  std::string Eval(const std::string& expression) { return ::Eval(L, expression); }
  // Each call's results joined: {"GXGame.F(1)", "a,b"}.
  void ExpectResults(std::initializer_list<std::pair<const char*, const char*>> cases) {
    for (const auto& [call, results] : cases) EXPECT_EQ(Eval("join(" + std::string(call) + ")"), results) << call;
  }
  void Run(const std::string& chunk) { RunAnsi(L, chunk); }

  HallInstall install;
  std::optional<ScopedCurrentFolder> cwd;
  CSHMainWnd* main = nullptr;
  lua_State* L = nullptr;
};
