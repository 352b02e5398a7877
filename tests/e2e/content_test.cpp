// The demo content as installed: the login archive's data scripts, the
// skins' pictures, the hall's script list and the update server's folder.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <algorithm>
#include <cstring>
#include <set>

#include "e2e_support.h"
#include "platform/codepage.h"
#include "resources/gxp_file_loader.h"

namespace e2e {
namespace {

// One entry of an archive of the demo folder.
std::string Entry(const fs::path& archive, const std::string& name) {
  CGXPFileLoader loader;
  if (!loader.Open(platform::Utf8ToWide(archive.string()))) return {};
  const std::uint8_t* bytes = nullptr;
  std::uint32_t size = 0;
  if (!loader.ReadEntry(name, &bytes, &size)) return {};
  return std::string(reinterpret_cast<const char*>(bytes), size);
}

// A Lua state (no libraries, as the client runs data scripts) that ran `chunk`.
struct State {
  // The initialiser of `ok` runs before this body, so it stays false unless the chunk both loads
  // and runs. A successful run asks for no results and leaves the stack empty, so the first
  // lua_getglobal of a test lands at index 1.
  explicit State(const std::string& chunk) : L(luaL_newstate()) {
    // The && matters: lua_pcall may only run when luaL_loadbuffer has left a function on the
    // stack, not an error message.
    ok = luaL_loadbuffer(L, chunk.data(), chunk.size(), "res") == 0 && lua_pcall(L, 0, 0, 0) == 0;
  }
  // Closing the state frees every Lua string in it, so text that must outlive the State is copied
  // into a std::string first.
  ~State() { lua_close(L); }
  lua_State* L;
  bool ok = false;
};

// `table` may be relative, such as -1: it is used once, before anything is pushed, and the pop
// restores the stack, so calls can follow each other with the same index. A missing or non-text
// field gives "", while a number is accepted and turned into text. The copy is taken before the
// pop, while the value is still held.
std::string Field(lua_State* L, int table, const char* key) {
  lua_getfield(L, table, key);
  std::string v = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
  lua_pop(L, 1);
  return v;
}
// A missing field reads as 0, so a loop up to a missing "Count" runs no rounds.
double Number(lua_State* L, int table, const char* key) {
  lua_getfield(L, table, key);
  double v = lua_tonumber(L, -1);
  lua_pop(L, 1);
  return v;
}
// Text that cannot be converted becomes an empty string. Sizes of the result count UTF-16 units,
// not bytes.
std::u16string Wide(const std::string& ansi) { return platform::AnsiToWide(ansi).value_or(u""); }
// Both bounds are inclusive. An empty string has no wrong character, so only `min` keeps it out.
bool Digits(const std::string& s, std::size_t min, std::size_t max) {
  return s.size() >= min && s.size() <= max && s.find_first_not_of("0123456789") == std::string::npos;
}

// Calls `each` for every value of the table on top of the stack.
template <class F>
void ForEach(lua_State* L, F each) {
  // The table's index is fixed as an absolute one, since the keys and values pushed below would
  // shift a relative one.
  int t = lua_gettop(L);
  lua_pushnil(L);
  while (lua_next(L, t)) {
    // The callback gets the absolute index of the value, which is also the top of the stack. It
    // must pop whatever it pushes: the next line removes one value and leaves the key that
    // lua_next needs to go on. After the last entry the table is on top again.
    each(lua_gettop(L));
    lua_pop(L, 1);
  }
}

struct Bitmap {
  int width = 0, height = 0, bits = 0;
  std::uint32_t TopLeft = 0;  // 0xRRGGBB
  std::uint32_t Centre = 0;
};
Bitmap ReadBitmap(const fs::path& file) {
  const BitmapFile read = ReadBitmapFile(file);
  // The values are positional and must follow the order of Bitmap's members. A pixel that cannot
  // be read becomes 0, which fails the key-colour check of the corner.
  return {read.width, read.height, read.bits, read.Pixel(0, 0).value_or(0),
          read.Pixel(read.width / 2, read.height / 2).value_or(0)};
}

class DemoContent : public ::testing::Test {
 protected:
  // The fixture is built anew for each test, so no test sees files another one has written.
  DemoFolder demo_;
  fs::path Login() const { return demo_.Path() / "login.gxp"; }
};

// Three nested ForEach calls share one Lua stack. The list is at index 1, a province at 3, its
// CITY table at 4, a city at 6, the inner CITY table at 7 and a county at 9. Each level pushes its
// table just before the loop over it and pops it right after.
TEST_F(DemoContent, RegionListHasRealProvincesCitiesAndCounties) {
  State s(Entry(Login(), "ProvinceList.luac"));
  ASSERT_TRUE(s.ok);
  lua_getglobal(s.L, "PROVINCE_LIST");
  ASSERT_TRUE(lua_istable(s.L, -1));
  int provinces = 0, cities = 0, counties = 0;
  // Declared outside the loops, so a county code must be unique in the whole list and not just
  // within its city.
  std::set<std::string> countyCodes;
  std::vector<std::u16string> names;
  ForEach(s.L, [&](int province) {
    ++provinces;
    names.push_back(Wide(Field(s.L, province, "NAME")));
    lua_getfield(s.L, province, "CITY");
    ForEach(s.L, [&](int city) {
      ++cities;
      std::string code = Field(s.L, city, "CODE");
      EXPECT_TRUE(Digits(code, 3, 4)) << "a city's code is its area code and fits 4 units: " << code;
      // Safe for an empty code too: index 0 of an empty string reads as a null character, and the
      // check just fails.
      EXPECT_EQ(code[0], '0');
      // Counties hang under the same key, CITY, as the cities do one level up.
      lua_getfield(s.L, city, "CITY");
      ForEach(s.L, [&](int county) {
        ++counties;
        std::string c = Field(s.L, county, "CODE");
        EXPECT_TRUE(Digits(c, 6, 6)) << c;
        EXPECT_TRUE(countyCodes.insert(c).second) << "county code twice: " << c;
        EXPECT_LE(Wide(Field(s.L, county, "NAME")).size(), 12u);
      });
      lua_pop(s.L, 1);
    });
    lua_pop(s.L, 1);
  });
  EXPECT_GE(provinces, 5);
  EXPECT_GE(cities, 10);
  EXPECT_GE(counties, 100);
  EXPECT_EQ(names.front(), u"北京市");
  EXPECT_EQ(countyCodes.count("110101"), 1u);  // 东城区
  EXPECT_EQ(countyCodes.count("440305"), 1u);  // 南山区
}

TEST_F(DemoContent, WordListAndLoginServers) {
  State words(Entry(Login(), "CharList.luac"));
  ASSERT_TRUE(words.ok);
  lua_getglobal(words.L, "CHARLIST");
  std::set<std::u16string> list;
  // During the callback the word is the top of the stack, hence -1 with the index argument unused.
  ForEach(words.L, [&](int) { list.insert(Wide(lua_tostring(words.L, -1))); });
  EXPECT_TRUE(list.count(u"管理员"));
  // Wide also yields an empty string for a word it cannot convert, so this catches badly encoded
  // words as well.
  EXPECT_FALSE(list.count(u"")) << "an empty word would refuse every nickname";

  State servers(Entry(Login(), "server.luac"));
  ASSERT_TRUE(servers.ok);
  lua_getglobal(servers.L, "Login_Server");
  std::vector<std::string> addresses;
  std::string firstGroup;
  ForEach(servers.L, [&](int group) {
    // Only the first group visited sets the name; later ones find it filled.
    if (firstGroup.empty()) firstGroup = Field(servers.L, group, "EnName");
    // The addresses are numbered from 1: a Count of 2 reads Address1 and Address2.
    for (int i = 1; i <= int(Number(servers.L, group, "Count")); ++i)
      addresses.push_back(Field(servers.L, group, ("Address" + std::to_string(i)).c_str()));
  });
  EXPECT_EQ(firstGroup, "DX") << "the login dialog logs in to DX1";
  ASSERT_FALSE(addresses.empty());
  // The demo's login servers are the demo platform's login port, the one
  // before the registration port of update.ini.
  std::string updateIni = ReadFile(demo_.Path() / "update.ini");
  auto at = updateIni.find("PORT=");
  ASSERT_NE(at, std::string::npos);
  // The 5 skips the characters of "PORT=", and atoi stops at the end of the digits. With PORT=7001
  // the login servers must be on 7000 and the update server on 7005.
  int regPort = std::atoi(updateIni.c_str() + at + 5);
  for (const auto& a : addresses) EXPECT_EQ(a, "127.0.0.1:" + std::to_string(regPort - 1));
  EXPECT_NE(updateIni.find("Address0=127.0.0.1:" + std::to_string(regPort + 4)), std::string::npos)
      << "the update server is the platform's HTTP port";
}

// Every picture a skin names exists as a 24-bit bitmap; buttons are strips of
// four pictures of TexWidth; backgrounds have key-coloured corners.
TEST_F(DemoContent, SkinsNameTheirPictures) {
  // These names must match the scripts' globals letter for letter: BOX_0K_BTN, for one, has the
  // digit zero.
  const struct {
    const char* script;
    const char* background;
    std::vector<const char*> buttons;
  } skins[] = {
      {"Login.luac", "LOGIN_MAIN_BG", {"LOGIN_MIN_BTN", "LOGIN_CLOSE_BTN", "LOGIN_LOGIN_BTN", "LOGIN_REISTER_BTN"}},
      {"msgRes.luac", "BOX_BK_IMG", {"BOX_0K_BTN", "BOX_CANCEL_BTN"}},
      {"reg.luac", "REG_IMG_BK", {"REG_OK_BTN", "REG_CLOSE_BTN", "REG_CLEAR_BTN", "REG_CHECK_BTN"}},
  };
  for (const auto& skin : skins) {
    SCOPED_TRACE(skin.script);
    State s(Entry(Login(), skin.script));
    ASSERT_TRUE(s.ok);
    lua_getglobal(s.L, skin.background);
    ASSERT_TRUE(lua_istable(s.L, -1));
    std::string tex = Field(s.L, -1, "TexFile");
    // The scripts write paths with backslashes, which are ordinary characters in a file name here,
    // so they are turned before the path is used.
    std::replace(tex.begin(), tex.end(), '\\', '/');
    Bitmap bg = ReadBitmap(demo_.Path() / tex);
    EXPECT_EQ(bg.bits, 24) << tex;
    EXPECT_EQ(bg.TopLeft, 0xFF00FFu) << "key-coloured corner in " << tex;
    EXPECT_NE(bg.Centre, 0xFF00FFu);
    // The skin's rectangle must cover the whole picture: a 320 by 200 background needs
    // "0,0,320,200".
    EXPECT_EQ(Field(s.L, -1, "Rect"), "0,0," + std::to_string(bg.width) + "," + std::to_string(bg.height));
    lua_pop(s.L, 1);
    for (const char* button : skin.buttons) {
      lua_getglobal(s.L, button);
      ASSERT_TRUE(lua_istable(s.L, -1)) << button;
      std::string file = Field(s.L, -1, "TexFile");
      std::replace(file.begin(), file.end(), '\\', '/');
      Bitmap strip = ReadBitmap(demo_.Path() / file);
      EXPECT_EQ(strip.bits, 24) << file;
      // A TexWidth of 60 asks for a strip 240 pixels wide.
      EXPECT_EQ(strip.width, 4 * int(Number(s.L, -1, "TexWidth"))) << button;
      lua_pop(s.L, 1);
    }
  }
  // The updater's pictures.
  EXPECT_EQ(ReadBitmap(demo_.Path() / "res/Image/img_updatebk.bmp").width, 550);
  EXPECT_EQ(ReadBitmap(demo_.Path() / "res/Image/Loading.bmp").width, 500);
}

TEST_F(DemoContent, HallListNamesCompiledScriptsAndTheServerIsNewer) {
  const fs::path script = demo_.Path() / "hall/Script/script.gxp";
  std::string list = Entry(script, "Hall\\Script\\GameWnd.ll");
  ASSERT_FALSE(list.empty());
  int lines = 0;
  // Lines are cut at '\r' and any '\n' is dropped. In "a.lua\r\nb.lua" the first cut is at 5, the
  // next line starts at 6 as "\nb.lua" and is cleaned to "b.lua". A last line without '\r' runs to
  // the end of the text, and `start` then lies past it, which ends the loop.
  for (std::size_t start = 0; start < list.size();) {
    std::size_t end = list.find('\r', start);
    if (end == std::string::npos) end = list.size();
    std::string line = list.substr(start, end - start);
    line.erase(std::remove(line.begin(), line.end(), '\n'), line.end());
    start = end + 1;
    // A final "\r\n" leaves a lone '\n' behind, which is empty by now and must not be counted.
    if (line.empty()) continue;
    ++lines;
    // This has to stop the test: replace() below would throw on a position that was not found.
    ASSERT_NE(line.find(".lua"), std::string::npos) << line;
    // replace() changes `line` itself, so the messages below show the name without its ending.
    std::string chunk = Entry(script, line.replace(line.find(".lua"), 4, "") + ".luac");
    ASSERT_FALSE(chunk.empty()) << line;
    // Each script gets a new state without libraries, so one that calls a library function or
    // needs another script's tables while loading fails here.
    State s(chunk);
    EXPECT_TRUE(s.ok) << line << " (the scripts define tables and functions only when run)";
  }
  EXPECT_EQ(lines, 9);
  for (const char* entry : {"Hall\\UI\\Layout.luac"})
    EXPECT_TRUE(State(Entry(demo_.Path() / "hall/UI/ui.gxp", entry)).ok);
  EXPECT_TRUE(State(Entry(demo_.Path() / "hall/sound/sound.gxp", "Hall\\Sound\\SoundList.luac")).ok);
  EXPECT_EQ(Entry(demo_.Path() / "hall/prop/prop.gxp", "Hall\\Prop\\firework.psi").size(), 128u);
  EXPECT_FALSE(Entry(demo_.Path() / "hall/Image/image.gxp", "Hall\\Image\\hall_bg.png").empty());
  for (const char* wav : {"bk_music.wav", "click.wav", "chat.wav", "welcome.wav"})
    EXPECT_EQ(ReadFile(demo_.Path() / "hall/sound" / wav).substr(0, 4), "RIFF") << wav;

  // The update server serves a newer hall script group than the one installed.
  EXPECT_NE(ReadFile(demo_.Path() / "hall/Script/game.ini").find("version=1.0.0"), std::string::npos);
  EXPECT_NE(ReadFile(demo_.Path() / "platform/www/ver.lua").find("hall_script=1.0.1"), std::string::npos);
  // The served archive is opened too, so that the version its script reports agrees with the one
  // ver.lua announces.
  std::string served = Entry(demo_.Path() / "platform/www/hall/script/script.gxp", "Hall\\Script\\Version.luac");
  State version(served);
  ASSERT_TRUE(version.ok);
  lua_getglobal(version.L, "HALL_VERSION");
  EXPECT_STREQ(lua_tostring(version.L, -1), "1.0.1");
}

// The game: GameInfo names scripts the game archives hold, which run one
// after the other in one state and define the view; every picture the
// layout names is in the image archive and every sound is installed.
TEST_F(DemoContent, TheGameScriptsRunAndEveryPictureAndSoundTheyNameIsThere) {
  const fs::path scripts = demo_.Path() / "game/script/script.gxp", ui = demo_.Path() / "game/ui/ui.gxp",
                 images = demo_.Path() / "game/image/image.gxp";
  // This one state also runs all the game's scripts below, so each can use the globals of those
  // before it.
  State s(Entry(scripts, "Game\\Script\\GameInfo.luac"));
  ASSERT_TRUE(s.ok);
  lua_getglobal(s.L, "GAME_INFO");
  ASSERT_TRUE(lua_istable(s.L, -1));
  EXPECT_EQ(platform::AnsiToUtf8(Field(s.L, -1, "name")), "五子棋") << "the room it is played in";
  lua_getfield(s.L, -1, "scripts");
  ASSERT_TRUE(lua_istable(s.L, -1));
  std::vector<std::string> names;
  for (int i = 1; i <= int(lua_objlen(s.L, -1)); ++i) {
    lua_rawgeti(s.L, -1, i);
    // The names are copied out first, so nothing a script does to GAME_INFO can alter the list
    // being run.
    names.push_back(lua_tostring(s.L, -1));
    lua_pop(s.L, 1);
  }
  lua_settop(s.L, 0);
  EXPECT_EQ(names.size(), 4u);
  for (const std::string& name : names) {
    std::string chunk = Entry(name.rfind("Game\\UI\\", 0) == 0 ? ui : scripts, name);
    ASSERT_FALSE(chunk.empty()) << name;
    ASSERT_EQ(luaL_loadbuffer(s.L, chunk.data(), chunk.size(), name.c_str()), 0) << name;
    // A failure ends the test, as later scripts build on this one. The message is then the error
    // text on top of the stack.
    ASSERT_EQ(lua_pcall(s.L, 0, 0, 0), 0) << name << ": " << lua_tostring(s.L, -1);
  }
  lua_getglobal(s.L, "GAME_VIEW");
  EXPECT_TRUE(lua_istable(s.L, -1));
  lua_getglobal(s.L, "GAME_BOARD");
  lua_getfield(s.L, -1, "images");
  ASSERT_TRUE(lua_istable(s.L, -1));
  int pictures = 0;
  // With just the key on top, the table is at -2. The step pops the value, which restores that
  // layout for the next round, and counts the picture.
  for (lua_pushnil(s.L); lua_next(s.L, -2) != 0; lua_pop(s.L, 1), ++pictures)
    EXPECT_FALSE(Entry(images, lua_tostring(s.L, -1)).empty()) << lua_tostring(s.L, -1);
  EXPECT_EQ(pictures, 7);
  lua_settop(s.L, 0);
  lua_getglobal(s.L, "GAME_BOARD");
  lua_getfield(s.L, -1, "burst");
  EXPECT_EQ(Entry(images, Field(s.L, -1, "file")).size(), 128u);
  EXPECT_FALSE(Entry(images, Field(s.L, -1, "texture")).empty());
  lua_settop(s.L, 0);
  lua_getglobal(s.L, "GAME_SOUNDS");
  for (const char* sound : {"stone", "win"}) {
    std::string file = Field(s.L, -1, sound);
    // Installed in lower case; the client's lookup ignores case.
    for (char& c : file) c = c == '\\' ? '/' : char(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(ReadFile(demo_.Path() / file).substr(0, 4), "RIFF") << file;
  }
  // The update server serves the game's groups newer than installed.
  EXPECT_NE(ReadFile(demo_.Path() / "game/ui/game.ini").find("version=1.0.0"), std::string::npos);
  EXPECT_NE(ReadFile(demo_.Path() / "platform/www/ver.lua").find("game_ui=1.0.1"), std::string::npos);
}

// Every archive of the demo, served ones included, passes the archive
// tool's check, whose code check is the one the client loads chunks with.
TEST_F(DemoContent, EveryArchivePassesTheCheck) {
  int archives = 0;
  for (const auto& entry : fs::recursive_directory_iterator(demo_.Path())) {
    if (entry.path().extension() != ".gxp") continue;
    ++archives;
    // The logs land inside the tree being walked; their .log ending keeps the loop from taking
    // them for archives. The running number keeps archives of the same name apart.
    const fs::path log = demo_.Path() / "run" / ("check-" + std::to_string(archives) + ".log");
    Process check = Process::Start(GX_E2E_GXP, {"check", entry.path().string()}, demo_.Path(), {}, log);
    EXPECT_EQ(check.Wait(std::chrono::seconds(60)), 0) << entry.path() << ": " << ReadFile(log);
  }
  // Without a lower bound, a walk that found no archives would pass.
  EXPECT_GE(archives, 9);
}

}  // namespace
}  // namespace e2e
