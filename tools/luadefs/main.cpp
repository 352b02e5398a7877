// gxluadefs: the Lua language server's definitions of the hall's script
// interface. Opens a hall state as the client does, registers every table
// into it, and writes each function it finds with its description
// (hall_api.txt): DIR/.luarc.json and DIR/definitions/hall_api.lua, so an
// editor with the server completes and checks hall scripts in DIR.
extern "C" {
#include <lauxlib.h>
#include <lua.h>
}
#include <QGuiApplication>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "common/exit_status.h"
#include "definitions.h"
#include "hall/base_window.h"
#include "spritekern/engine.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "usage: gxluadefs DESCRIPTIONS DIR   write DIR/.luarc.json and DIR/definitions/hall_api.lua\n"
    "       gxluadefs --check DESCRIPTIONS  only compare the descriptions with what the client registers\n"
    "DESCRIPTIONS: tools/luadefs/hall_api.txt (a line per table, function, value and callback).\n";

luadefs::Registered RegisteredByTheClient() {
  IGXEngine* engine = CreateEngineObject(32, 32, 1, nullptr);
  luadefs::Registered registered;
  {
    CGXBaseWindow window;
    window.SetEngine(engine);
    lua_State* L = luaL_newstate();
    window.RegisterAPI(L);
    registered = luadefs::ReadRegistered(L);
    lua_close(L);
  }
  engine->Release();
  return registered;
}

bool WriteFile(const fs::path& file, const std::string& text) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  return bool(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
  const bool check = argc == 3 && std::string(argv[1]) == "--check";
  if (argc != 3 || (!check && std::string(argv[1]).starts_with("-"))) {
    std::cerr << kUsage << common::kExitStatusHelp;
    return common::kExitUsage;
  }
  const fs::path descriptions = check ? argv[2] : argv[1];
  std::ifstream in(descriptions, std::ios::binary);
  if (!in) {
    std::cerr << "gxluadefs: " << descriptions.string() << ": cannot read\n";
    return common::kExitFailed;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<luadefs::ApiEntry> entries;
  std::vector<std::string> errors;
  luadefs::ParseApiList(text, entries, errors);

  // A build tool: no window is shown, and none may be needed.
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  const luadefs::Registered registered = RegisteredByTheClient();
  for (const std::string& e : luadefs::Mismatches(entries, registered)) errors.push_back(e);
  if (!errors.empty()) {
    for (const std::string& e : errors) std::cerr << descriptions.string() << ": " << e << "\n";
    return common::kExitFailed;
  }
  if (check) return 0;
  const fs::path dir = argv[2];
  if (!WriteFile(dir / "definitions" / "hall_api.lua", luadefs::MetaFile(entries, registered)) ||
      !WriteFile(dir / ".luarc.json", luadefs::LuarcFile("definitions"))) {
    std::cerr << "gxluadefs: " << dir.string() << ": cannot write\n";
    return common::kExitFailed;
  }
  return 0;
}
