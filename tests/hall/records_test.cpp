extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#include <gtest/gtest.h>

#include <climits>

#include "core/gx_app.h"
#include "hall/gx_game.h"
#include "hall/options.h"
#include "hall/player.h"
#include "support/temp_folder.h"

namespace {

// Lua: the value of `expr` with the table pushed by `push` as global t.
class TableReader {
 public:
  // Only the base library is opened. It supplies the type() that some expressions call, and
  // whatever opening it leaves on the stack is dropped by the first Eval that succeeds.
  TableReader() : L(luaL_newstate()) { luaopen_base(L); }
  ~TableReader() { lua_close(L); }
  // `push` must leave its table on top of the stack, because lua_setglobal pops that value. A
  // second call replaces t, so one reader can look at a record before and after a change.
  void SetTable(const std::function<void(lua_State*)>& push) {
    push(L);
    lua_setglobal(L, "t");
  }
  std::string Eval(const std::string& expr) {
    std::string code = "return " + expr;
    if (luaL_dostring(L, code.c_str()) != 0) return std::string("error: ") + lua_tostring(L, -1);
    // lua_isstring is true for numbers as well, so 2024 comes back as "2024". A nil or a table
    // comes back as its type name, which lets a test compare a missing field with "nil".
    std::string out = lua_isstring(L, -1) ? lua_tostring(L, -1) : lua_typename(L, lua_type(L, -1));
    if (lua_isboolean(L, -1)) out = lua_toboolean(L, -1) ? "true" : "false";
    // The text must be copied into `out` before this, since Lua may free a string once it leaves
    // the stack.
    lua_settop(L, 0);
    return out;
  }
  lua_State* L;
};

void SetText(core::PlayerData& d, std::size_t offset, std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    d.bytes[offset + 2 * i] = std::uint8_t(text[i] & 0xFF);
    d.bytes[offset + 2 * i + 1] = std::uint8_t(text[i] >> 8);
  }
}

}  // namespace

TEST(PlayerTest, HeadIsSignedOtherBytesUnsigned) {
  struct Case {
    std::uint8_t stored;
    const char* head;
  };
  for (Case c : {Case{0, "0"}, Case{127, "127"}, Case{128, "-128"}, Case{200, "-56"}, Case{255, "-1"}}) {
    core::PlayerData d;
    d.bytes[core::PlayerData::kHead] = c.stored;
    d.bytes[core::PlayerData::kSHead] = c.stored;
    TableReader r;
    r.SetTable([&](lua_State* L) { CGXPlayer(d).PushTable(L); });
    EXPECT_EQ(r.Eval("t.Head"), c.head);
    EXPECT_EQ(r.Eval("t.SHead"), std::to_string(c.stored));
  }
}

TEST(PlayerTest, TableHoldsEveryField) {
  core::PlayerData d;
  d.bytes[0] = 0xE8;  // 2024
  d.bytes[1] = 0x07;
  d.SetU32(core::PlayerData::kSYLID, 3000000000u);
  d.SetU32(core::PlayerData::kMoney, std::uint32_t(-5));
  d.bytes[core::PlayerData::kLevel] = 9;
  SetText(d, core::PlayerData::kNickName, u"小明");
  SetText(d, core::PlayerData::kCode, u"ABCDEFG");  // fills its 7 units: no terminator
  d.bytes[core::PlayerData::kCode + 14] = 'Z';      // the next field must not leak in
  TableReader r;
  r.SetTable([&](lua_State* L) { CGXPlayer(d).PushTable(L); });
  EXPECT_EQ(r.Eval("t.SysTimeYear"), "2024");
  EXPECT_EQ(r.Eval("t.SYLID"), "-1294967296");  // signed 32-bit
  EXPECT_EQ(r.Eval("t.Money"), "-5");
  EXPECT_EQ(r.Eval("t.Level"), "9");
  EXPECT_EQ(r.Eval("t.NickName"), "\xD0\xA1\xC3\xF7");  // CP936
  EXPECT_EQ(r.Eval("t.Code"), "ABCDEFG");
  EXPECT_EQ(r.Eval("t.Description"), "");
  const char* keys[] = {"SysTimeMonth",
                        "SysTimeDayOfWeek",
                        "SysTimeDay",
                        "SysTimeHour",
                        "SysTimeMinute",
                        "SysTimeSecond",
                        "SysTimeMilliseconds",
                        "Sex",
                        "Type",
                        "Charm",
                        "SYLName",
                        "District",
                        "CodeID",
                        "OnLinTime",
                        "RisLevTime",
                        "BCondition",
                        "SMoney",
                        "Gold",
                        "Coin",
                        "SGold",
                        "SCoin",
                        "Board",
                        "Chat",
                        "Join",
                        "DesType",
                        "GameTime",
                        "IPLimit",
                        "LowLimit",
                        "HighLimit"};
  for (const char* key : keys) EXPECT_NE(r.Eval(std::string("t.") + key), "nil") << key;
}

// Every four-byte field is a signed 32-bit integer: EF CD AB 89 reads as
// -1985229329, not 2309737967.
TEST(PlayerTest, FourByteFieldsAreSigned) {
  const struct {
    const char* key;
    std::size_t offset;
  } fields[] = {{"SYLID", core::PlayerData::kSYLID},
                {"Money", core::PlayerData::kMoney},
                {"Charm", core::PlayerData::kCharm},
                {"OnLinTime", core::PlayerData::kOnLinTime},
                {"RisLevTime", core::PlayerData::kRisLevTime},
                {"BCondition", core::PlayerData::kBCondition},
                {"SMoney", core::PlayerData::kSMoney},
                {"Gold", core::PlayerData::kGold},
                {"Coin", core::PlayerData::kCoin},
                {"SGold", core::PlayerData::kSGold},
                {"SCoin", core::PlayerData::kSCoin},
                {"GameTime", core::PlayerData::kGameTime},
                {"LowLimit", core::PlayerData::kLowLimit},
                {"HighLimit", core::PlayerData::kHighLimit}};
  core::PlayerData d;
  for (const auto& f : fields) {
    const std::uint8_t bytes[] = {0xEF, 0xCD, 0xAB, 0x89};
    std::copy(std::begin(bytes), std::end(bytes), d.bytes.begin() + std::ptrdiff_t(f.offset));
  }
  TableReader r;
  r.SetTable([&](lua_State* L) { CGXPlayer(d).PushTable(L); });
  for (const auto& f : fields) EXPECT_EQ(r.Eval(std::string("t.") + f.key), "-1985229329") << f.key;
}

TEST(PlayerTest, UpdateByKey) {
  core::PlayerData d;
  CGXPlayer p(d);
  EXPECT_TRUE(p.UpdateByKey("Level", u"300"));
  EXPECT_EQ(d.bytes[core::PlayerData::kLevel], 44);
  EXPECT_TRUE(p.UpdateByKey("Condition", u"  -17xyz"));
  EXPECT_EQ(std::int32_t(d.U32(core::PlayerData::kBCondition)), -17);
  EXPECT_TRUE(p.UpdateByKey("Head", u"-1"));
  EXPECT_EQ(d.bytes[core::PlayerData::kHead], 0xFF);
  EXPECT_TRUE(p.UpdateByKey("Money", u"abc"));
  EXPECT_EQ(d.U32(core::PlayerData::kMoney), 0u);

  core::PlayerData before = d;
  for (const char* key : {"NickName", "SYLName", "Code", "CodeID", "District", "BCondition", "level", "SYLID", ""}) {
    EXPECT_FALSE(p.UpdateByKey(key, u"123")) << key;
  }
  EXPECT_EQ(d.bytes, before.bytes);

  EXPECT_TRUE(p.UpdateByKey("Description", u"0123456789abcdefghijKLMNOP"));
  EXPECT_EQ(d.Text(core::PlayerData::kDescription, 21), u"0123456789abcdefghijK");
  EXPECT_EQ(d.bytes[core::PlayerData::kCodeID], 0);  // nothing past the field
  EXPECT_TRUE(p.UpdateByKey("Description", u"短"));
  EXPECT_EQ(d.Text(core::PlayerData::kDescription, 21), u"短");
  EXPECT_EQ(d.bytes[core::PlayerData::kDescription + 4], 0);
}

TEST(OptionsTest, OpationInfoTypesAndDerivedKeys) {
  OptionsData o;
  TableReader r;
  r.SetTable([&](lua_State* L) { CGXOptions(o).PushTable(L); });
  struct Case {
    const char* key;
    const char* type;
    const char* value;
  };
  const Case cases[] = {
      {"nWidth", "number", "1024"},
      {"nHeight", "number", "724"},
      {"bBkSound", "boolean", "true"},
      {"bGBkSound", "boolean", "true"},
      {"bGameSound", "boolean", "true"},
      {"bAni", "number", "1"},
      {"nSkin", "number", "1"},
      {"bOne", "number", "1"},
      {"bTwo", "number", "1"},
      {"bTwoUp", "number", "1"},
      {"bNo", "number", "1"},
      {"nEscape", "number", "0"},
      {"nWage", "number", "0"},
      {"szPass", "string", ""},
      {"WndSize", "string", "1024X724"},
      {"UseNet", "boolean", "true"},
      {"UseGXPFile", "boolean", "true"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(r.Eval(std::string("type(t.") + c.key + ")"), c.type) << c.key;
    EXPECT_EQ(r.Eval(std::string("t.") + c.key), c.value) << c.key;
  }
  // Stored sizes below 1 read as the defaults.
  o.SetI32(0, 0);
  o.SetI32(4, -3);
  o.bytes[8] = 0;
  r.SetTable([&](lua_State* L) { CGXOptions(o).PushTable(L); });
  EXPECT_EQ(r.Eval("t.WndSize"), "1024X724");
  EXPECT_EQ(r.Eval("t.bBkSound"), "false");
}

TEST(OptionsTest, ReadTableStoresWhatSaveOpationGives) {
  OptionsData o;
  TableReader r;
  ASSERT_EQ(luaL_dostring(r.L,
                          "return {nWidth=800, nHeight=600, bBkSound=false, bAni=0, bNo=true, "
                          "nWage=5, szPass='abcdefghij'}"),
            0);
  CGXOptions(o).ReadTable(r.L, -1);
  EXPECT_EQ(o.Width(), 800);
  EXPECT_EQ(o.Height(), 600);
  EXPECT_EQ(o.bytes[8], 0);
  EXPECT_EQ(o.bytes[9], 0);   // absent: false
  EXPECT_EQ(o.bytes[11], 1);  // 0 is true to Lua
  EXPECT_EQ(o.bytes[19], 1);
  EXPECT_EQ(o.I32(12), 0);  // absent: 0
  EXPECT_EQ(o.I32(24), 5);
  EXPECT_EQ(CGXOptions(o).Password(), u"abcdefg");
  EXPECT_EQ(o.bytes[42], 0);
  // A number is a text, as everywhere in the script interface; other values are none.
  ASSERT_EQ(luaL_dostring(r.L, "return {szPass=123456789}"), 0);
  CGXOptions(o).ReadTable(r.L, -1);
  EXPECT_EQ(CGXOptions(o).Password(), u"1234567");
  ASSERT_EQ(luaL_dostring(r.L, "return {szPass={}}"), 0);
  CGXOptions(o).ReadTable(r.L, -1);
  EXPECT_EQ(CGXOptions(o).Password(), u"");
}

TEST(GXGameTest, PointerAndRecordFunctions) {
  testsupport::ProgramFolder folder;
  CGXApp& app = CGXApp::GetInstance();
  app.GetPlayer() = core::PlayerData();
  TableReader r;
  RegisterGXGame(r.L, 0x123456);
  EXPECT_EQ(r.Eval("GXGame.Pointer"), "1193046");
  EXPECT_EQ(r.Eval("GXGame.UpdatePlayer('Condition', '77')"), "nil");
  EXPECT_EQ(r.Eval("GXGame.LocalPlayer().BCondition"), "77");
  r.Eval("GXGame:UpdatePlayer('Level', 300)");  // method call, number value
  EXPECT_EQ(r.Eval("GXGame.LocalPlayer().Level"), "44");
  r.Eval("GXGame.UpdatePlayer('Level')");  // the key is missing: nothing changes
  EXPECT_EQ(app.GetPlayer().bytes[core::PlayerData::kLevel], 44);
  EXPECT_EQ(r.Eval("GXGame.OpationInfo().WndSize"), "1024X724");
  EXPECT_EQ(r.Eval("type(GXGame:OpationInfo().bGameSound)"), "boolean");
}
