// GXGame in a real hall state: the calling convention, messages,
// connections, records, memory, timers, text, time and files.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>

#include <sys/stat.h>

#include "common/md5.h"
#include "stores/stores.h"
#include "hall/game_api_files.h"
#include "hall_script.h"
#include "platform/message_loop.h"
#include "spritekern/allocator.h"
#include "support/loopback_socket.h"

namespace {

namespace fs = std::filesystem;

using ScriptTest = HallScriptTest;

TEST_F(ScriptTest, TheHallStateHasPointerAndEveryFunction) {
  EXPECT_EQ(Eval("type(GXGame.Pointer)"), "number");
  for (const luaL_Reg* reg = kGXGameApi; reg->name; ++reg)
    EXPECT_EQ(Eval(std::string("type(GXGame.") + reg->name + ")"), "function") << reg->name;
  EXPECT_EQ(Eval("(function() local n = 0 for k, v in pairs(GXGame) do n = n + 1 end return n end)()"),
            std::to_string(kGXGameApiCount + 1));
}

TEST_F(ScriptTest, ArgumentsAreCountedBackFromTheLast) {
  EXPECT_EQ(Eval("GXGame.StringSub('abcdef', 2, 3)"), "bc");
  EXPECT_EQ(Eval("GXGame:StringSub('abcdef', 2, 3)"), "bc");         // the table as first argument
  EXPECT_EQ(Eval("GXGame.StringSub(1, {}, 'abcdef', 2, 3)"), "bc");  // any extra leading arguments
  // A short call shifts the reading: the text comes from below the arguments (absent: empty).
  EXPECT_EQ(Eval("join(GXGame.StringSub('abcdef', 3))"), "");
  EXPECT_EQ(Eval("GXGame.StringExchange('abcb', 'b')"), "a*c*");
  EXPECT_EQ(Eval("GXGame.StringExchange('b')"), "");
  // Method syntax with a short call takes GXGame itself as the date table: no date, time 0.
  ScopedTimeZone utc("UTC");
  EXPECT_EQ(Eval("join(GXGame.AddSysTimeDay(2))"), "1970,1,3");
  EXPECT_EQ(Eval("join(GXGame:AddSysTimeDay(2))"), "1970,1,3");
  EXPECT_EQ(Eval("join(GXGame:AddSysTimeDay({2024, 2, 0, 28, 12, 0, 0, 0}, 2))"), "2024,3,1");
}

TEST_F(ScriptTest, MainMessageReachesTheSystemMessageAtTheNextFrame) {
  CGXApp& app = CGXApp::GetInstance();
  Run("GXGame:MainMessage(9, 10, -1, 12, '文字')");
  Run("GXGame.AppMessage(-1, 77, 1, 2, 'app')");
  Run("GXGame.MainMessage(5, 6, 7, 'four')");  // four values: the first integer is 0
  Run("GXGame.MainMessage(5, 6, 7)");          // three: nothing
  Run("GXGame.MainMessage(1, 8, 0, 0, string.rep('x', 2000))");
  EXPECT_EQ(Eval("sys"), "");  // queued, not delivered yet
  ASSERT_TRUE(app.RunFrame());
  EXPECT_EQ(Eval("sys"), "9,10,-1,12,文字;-1,77,1,2,app;0,5,6,7,four;1,8,0,0," + std::string(1024, 'x') + ";");
}

TEST_F(ScriptTest, ReturnToLoginNeverReachesTheSystemMessage) {
  const fs::path record = At("restarted.txt");
  ::setenv("GX_GXGAME_RECORD", record.c_str(), 1);
  Run("GXGame.MainMessage(0, 3, 0, 0, 'back')");
  Run("GXGame.MainMessage(0, 5, 0, 0, 'next')");
  // Starting the new client may take a frame's whole event budget on a
  // loaded machine; what is left goes in the next frame.
  while (CGXApp::GetInstance().QueuedEventCount() > 0) ASSERT_TRUE(CGXApp::GetInstance().RunFrame());
  ::unsetenv("GX_GXGAME_RECORD");
  EXPECT_EQ(Eval("sys"), "0,5,0,0,next;");
  // A fresh client was started with "-n" and this window closes.
  ASSERT_TRUE(PumpUntil([&] { return fs::exists(record); }));
  EXPECT_EQ(ReadFile(record), "-n\n");
  EXPECT_TRUE(PumpUntil([] { return CSHMainWnd::Existing() == nullptr; }));
}

TEST_F(ScriptTest, QuitIsDeliveredAndThenEndsTheFrameLoop) {
  CGXApp& app = CGXApp::GetInstance();
  Run("GXGame.AppMessage(4, 1, 2, 3, 'bye')");
  Run("GXGame.AppMessage(0, 99, 0, 0, 'after')");
  int frames = 0;
  EXPECT_EQ(platform::RunFrameLoop(std::chrono::milliseconds(40), [&] { return ++frames, app.RunFrame(); }), 0);
  EXPECT_EQ(frames, 1);
  EXPECT_EQ(Eval("sys"), "4,1,2,3,bye;");
  ASSERT_TRUE(app.RunFrame());  // what came after waits for the next loop
  EXPECT_EQ(Eval("sys"), "4,1,2,3,bye;0,99,0,0,after;");
}

TEST_F(ScriptTest, ConnectServerStoresOrConnects) {
  CGXApp& app = CGXApp::GetInstance();
  EXPECT_EQ(Eval("GXGame.ConnectServer(1, 7, 8123, '127.0.0.1')"), "true");
  EXPECT_EQ(app.picAddress, "127.0.0.1");
  EXPECT_EQ(app.picPort, 8123);
  EXPECT_EQ(Eval("GXGame:ConnectServer(1, 1, 70000, 'hall.example')"), "true");  // the port is cut to 16 bits
  EXPECT_EQ(app.hallAddress, "hall.example");
  EXPECT_EQ(app.hallPort, 70000 & 0xFFFF);
  EXPECT_EQ(Eval("GXGame.ConnectServer(1, 7, 8123, nil)"), "false");  // no host
  EXPECT_EQ(Eval("GXGame.ConnectServer(1, 7, 8123, {})"), "false");
  // A number is a text, as Lua's own string functions take it.
  EXPECT_EQ(Eval("GXGame.ConnectServer(1, 7, 8124, 5)"), "true");
  EXPECT_EQ(app.picAddress, "5");

  // Type 4 connects the game connection now.
  std::uint16_t port = 0;
  int listener = testsupport::BindLoopback(port, 1);
  ASSERT_GE(listener, 0);
  EXPECT_EQ(Eval("GXGame.ConnectServer(4, 4, " + std::to_string(port) + ", '127.0.0.1')"), "true");
  pollfd p{listener, POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 30000), 1);
  ::close(listener);
}

TEST_F(ScriptTest, RecordsAndTheAccountStore) {
  Run("GXGame.SaveOpation({nWidth = 800, nHeight = 600, bBkSound = false, bAni = true, nWage = 7, szPass = "
      "'12345678'})");
  OptionsData& options = CGXApp::GetInstance().GetOptions();
  EXPECT_EQ(options.Width(), 800);
  EXPECT_FALSE(options.BkSound());
  EXPECT_FALSE(options.GameSound());  // absent keys read as false
  EXPECT_EQ(Eval("GXGame.OpationInfo().szPass .. ' ' .. GXGame.OpationInfo().WndSize"), "1234567 800X600");
  OptionsData stored;
  ASSERT_EQ(ReadOptionsStoreFile(At("info.db"), stored), StoreRead::Read);
  EXPECT_EQ(stored.bytes, options.bytes);
  Run("GXGame.SaveOpation(5)");  // not a table: nothing
  EXPECT_EQ(options.Width(), 800);
  options.SetDefaults();

  EXPECT_EQ(Eval("GXGame.IsAutoLogin()"), "false");
  Run("GXGame:SetAutoLogin(true)");
  EXPECT_EQ(Eval("GXGame.IsAutoLogin()"), "true");
  ConfigStoreData config;
  ASSERT_EQ(ReadConfigStoreFile(At("config.db"), config), StoreRead::Read);
  EXPECT_EQ(config.autoLogin, 1);
  Run("GXGame.SetAutoLogin(0)");
  EXPECT_EQ(Eval("GXGame.IsAutoLogin()"), "false");

  // The version the login dialog read when it opened; game.ini is not read again.
  CGXApp::GetInstance().appVersion = u"2.5.1";
  install.folder.Write("game.ini", "[VERSION]\r\nversion=9.9.9\r\n");
  EXPECT_EQ(Eval("GXGame.GetAppVersion()"), "2.5.1");
  fs::remove(At("game.ini"));
  EXPECT_EQ(Eval("GXGame.GetAppVersion()"), "2.5.1");
  CGXApp::GetInstance().appVersion.clear();
  EXPECT_EQ(Eval("GXGame.GetAppVersion()"), "");

  Run("GXGame.UpdatePlayer('Level', '300')");
  EXPECT_EQ(Eval("GXGame.LocalPlayer().Level"), "44");
}

TEST_F(ScriptTest, BuffersComeFromTheAllocatorAndOnlyItsBlocksAreFreed) {
  CGXAllocator& allocator = CGXAllocator::Instance();
  const std::size_t live = allocator.LiveBlocks();
  Run("block = GXGame.AllocBuffer(64)");
  ASSERT_EQ(Eval("type(block)"), "number");
  EXPECT_EQ(allocator.LiveBlocks(), live + 1);
  Run("GXGame.FreeBuffer(block, 32)");      // wrong size
  Run("GXGame.FreeBuffer(block + 8, 64)");  // not a block it handed out
  Run("GXGame.FreeBuffer(123456, 64)");
  Run("GXGame.FreeBuffer(0, 64)");
  Run("GXGame.FreeBuffer(block, -64)");
  EXPECT_EQ(allocator.LiveBlocks(), live + 1);
  Run("GXGame:FreeBuffer(block, 64)");
  EXPECT_EQ(allocator.LiveBlocks(), live);
  Run("GXGame.FreeBuffer(block, 64)");  // twice: ignored
  EXPECT_EQ(allocator.LiveBlocks(), live);
  for (const char* size : {"0", "-5", "1e15", "'x'"})
    EXPECT_EQ(Eval(std::string("select('#', GXGame.AllocBuffer(") + size + "))"), "0") << size;
  EXPECT_EQ(allocator.LiveBlocks(), live);
}

TEST_F(ScriptTest, TimersShareTheApplicationList) {
  CGXApp& app = CGXApp::GetInstance();
  auto count = [&](std::int32_t id, std::int32_t tag) {
    return std::count_if(app.Timers().begin(), app.Timers().end(),
                         [&](const core::TimerRecord& r) { return r.id == id && r.tag == tag; });
  };
  Run("GXGame.StartTimer(7, 60000, 99)");
  Run("GXGame:StartTimer(7, 60000, 99)");
  EXPECT_EQ(count(7, 99), 1);
  Run("GXGame.StartTimer(8, 60000, 99)");
  Run("GXGame.StartTimer(7, 60000, 98)");
  Run("GXGame.KillTimer(7, 99)");
  EXPECT_EQ(count(7, 99), 0);
  EXPECT_EQ(count(8, 99), 1);
  Run("GXGame.KillTimer(12345, 99)");  // unknown: nothing changes
  EXPECT_EQ(count(8, 99), 1);
  Run("GXGame.KillWinTimer(99)");
  EXPECT_EQ(count(8, 99), 0);
  EXPECT_EQ(count(7, 98), 1);
  Run("GXGame:KillWinTimer(98)");
  EXPECT_EQ(count(7, 98), 0);
}

TEST_F(ScriptTest, WindowAndSystem) {
  const fs::path record = At("opened.txt");
  WriteScript(At("open.sh"), "echo \"$1\" >> '" + record.string() + "'\n");
  ::setenv("GX_OPEN_COMMAND", At("open.sh").c_str(), 1);
  install.folder.Write("local.ini", "[URL]\r\nhome=http://127.0.0.1/home\r\n");
  EXPECT_EQ(Eval("join(GXGame.FlashWindow())"), "");  // announces a result, pushes none
  for (const char* ms : {"20", "-1", "'x'"})
    EXPECT_EQ(Eval(std::string("select('#', GXGame.Sleep(") + ms + "))"), "0") << ms;
  Run("GXGame:RegisterHomeEvent()");
  EXPECT_TRUE(PumpUntil([&] { return ReadFile(record) == "http://127.0.0.1/home\n"; })) << ReadFile(record);
  ::unsetenv("GX_OPEN_COMMAND");
}

TEST_F(ScriptTest, StringSubAndStringExchangeCountUnits) {
  Run(R"(
    sub = {}
    for i, c in ipairs({
      {"一二三四五六", 3, 4}, {"一二三四五六", 6, 10}, {"一二三四五六", 1, 1}, {"一二三四五六", 0, 3},
      {"一二三四五六", 2, 0}, {"一二三四五六", 7, 3}, {"ab中文cd", 2, 4}, {"", 1, 1}, {"一二三", -2, 2},
    }) do sub[i] = GXGame.StringSub(c[1], c[2], c[3]) end
    ex = {}
    for i, c in ipairs({
      {"你好世界你好", "你好"}, {"abcabc", "b"}, {"a*b*c", "*"}, {"文字", ""}, {"坏蛋,坏蛋!", "坏蛋"}, {"aaa", "aa"},
    }) do ex[i] = GXGame.StringExchange(c[1], c[2]) end
  )");
  EXPECT_EQ(Eval("table.concat(sub, '|')"), "三四|一二三四五六|一|||一二三|b中文||");
  EXPECT_EQ(Eval("table.concat(ex, '|')"), "**世界**|a*ca*c|a*b*c|文字|**,**!|**a");
  EXPECT_EQ(Eval("join(GXGame.GetStrLen('中文ab'), GXGame:GetStrLen(''), GXGame.GetStrLen(), GXGame.GetStrLen({}))"),
            "4,0,0,0");
}

TEST_F(ScriptTest, TextsBeyondTheConversionLimitsComeBackEmpty) {
  EXPECT_EQ(Eval("join(GXGame.GetStrLen(string.rep('中', 256)), GXGame.GetStrLen(string.rep('中', 257)))"), "256,0");
  EXPECT_EQ(Eval("join(GXGame.GetStrLen(string.rep('a', 256)), GXGame.GetStrLen(string.rep('a', 257)))"), "256,0");
  EXPECT_EQ(Eval("GXGame.StringSub(string.rep('中', 257), 1, 2)"), "");
  EXPECT_EQ(Eval("GXGame.StringSub(string.rep('中', 128), 1, 128)"), "");  // 256 bytes out: one too many
  EXPECT_EQ(Eval("GXGame.StringSub(string.rep('中', 128), 1, 127) == string.rep('中', 127)"), "true");
  EXPECT_EQ(Eval("GXGame.StringExchange(string.rep('中', 300), '中')"), "");
  EXPECT_EQ(Eval("GXGame.StringExchange(string.rep('中', 200), '中') == string.rep('*', 200)"), "true");
  EXPECT_EQ(Eval("GXGame.StringExchange('中文', string.rep('中', 300))"), "中文");
}

TEST_F(ScriptTest, TimeDifferencesAndTheNextSecond) {
  ScopedTimeZone zone("Asia/Shanghai");
  ExpectResults({
      {"GXGame.GetTimeValue({2024, 3, 0, 10, 12, 0, 0, 0}, {2024, 3, 0, 11, 12, 0, 1, 0})", "2,-1,0,0,-1,-86401"},
      {"GXGame:GetTimeValue({2024, 3, 0, 11, 14, 3, 4, 0}, {2024, 3, 0, 10, 12, 0, 0, 0})", "1,1,2,3,4,93784"},
      // Day of week and milliseconds do not count.
      {"GXGame.GetTimeValue({2024, 3, 5, 10, 12, 0, 0, 0}, {2024, 3, 0, 10, 12, 0, 0, 999})", "0,0,0,0,0,0"},
      // No table or a year before 1900 is time 0 (08:00 in Shanghai, 1970-01-01).
      {"GXGame.GetTimeValue({1970, 1, 0, 1, 8, 0, 10}, {1899, 1, 0, 1, 0, 0, 0})", "1,0,0,0,10,10"},
      {"GXGame.GetTimeValue(nil, {1970, 1, 0, 1, 8, 1, 0})", "2,0,0,-1,0,-60"},
      // Across the ends of a month, a year and a leap February.
      {"GXGame.GetNewSystemTime({2024, 1, 3, 31, 23, 59, 59, 500})", "2024,2,4,1,0,0,0,0"},
      {"GXGame.GetNewSystemTime({2023, 12, 0, 31, 23, 59, 59, 0})", "2024,1,1,1,0,0,0,0"},
      {"GXGame.GetNewSystemTime({2024, 2, 0, 28, 23, 59, 59, 0})", "2024,2,4,29,0,0,0,0"},
      {"GXGame.GetNewSystemTime({2024, 4, 0, 30, 23, 59, 59, 0})", "2024,5,3,1,0,0,0,0"},
      // The last representable second (3000-12-31 23:59:59 UTC) has no next one.
      {"GXGame.GetNewSystemTime({3001, 1, 0, 1, 7, 59, 58, 0})", "3001,1,4,1,7,59,59,0"},
      {"GXGame.GetNewSystemTime({3001, 1, 0, 1, 7, 59, 59, 0})", "0,0,0,0,0,0,0,0"},
      // 16-bit values: 65536 + 2024 is 2024.
      {"GXGame.GetNewSystemTime({67560, 1, 0, 1, 0, 0, 0, 0})", "2024,1,1,1,0,0,1,0"},
  });
}

TEST_F(ScriptTest, AddSysTimeDayAddsWholeDaysOfSecondsAcrossDaylightSaving) {
  ASSERT_TRUE(fs::exists("/usr/share/zoneinfo/Europe/Berlin")) << "tzdata is needed";
  ScopedTimeZone zone("Europe/Berlin");
  ExpectResults({
      // 2024-03-31 has 23 hours: 23:30 plus 86400 s is 00:30 two dates on.
      {"GXGame.AddSysTimeDay({2024, 3, 0, 30, 23, 30, 0, 0}, 1)", "2024,4,1"},
      {"GXGame.AddSysTimeDay({2024, 3, 0, 30, 12, 0, 0, 0}, 1)", "2024,3,31"},
      // 2024-10-27 has 25 hours: 00:30 plus 86400 s is 23:30 the same day.
      {"GXGame.AddSysTimeDay({2024, 10, 0, 27, 0, 30, 0, 0}, 1)", "2024,10,27"},
      {"GXGame:AddSysTimeDay({2024, 10, 0, 28, 0, 30, 0, 0}, -1)", "2024,10,27"},
      {"GXGame.AddSysTimeDay({2024, 1, 0, 31, 12, 0, 0, 0}, 30)", "2024,3,1"},
      {"GXGame.AddSysTimeDay({2024, 1, 0, 31, 12, 0, 0, 0}, -20000)", "0,0,0"},
      {"GXGame.AddSysTimeDay({2024, 1, 0, 31, 12, 0, 0, 0}, 1e15)", "0,0,0"},
      // The next second across the gap of the spring change.
      {"GXGame.GetNewSystemTime({2024, 3, 0, 31, 1, 59, 59, 0})", "2024,3,0,31,3,0,0,0"},
  });
}

TEST_F(ScriptTest, FilesRoundTripThroughHandles) {
  Run(R"(
    out = GXGame.CreateFile("data.bin", 1)
    wrote = join(GXGame.WriteFileInt(out, -2), GXGame:WriteFileString(out, "中文"),
                 GXGame.WriteFileString(out), GXGame.WriteFileString(out, {}))
    GXGame.CloseFile(out)
    input = GXGame.CreateFile("data.bin", 0)
    read = join(GXGame.ReadFileInt(input), GXGame.WriteFileInt(input, 5))
    rest = GXGame.ReadFileString(input, 100)
  )");
  // A short call reads the handle from below the arguments; a text that is not a string is empty.
  EXPECT_EQ(Eval("wrote"), "4,5,0,1");
  EXPECT_EQ(ReadFile(At("data.bin")), std::string("\xFE\xFF\xFF\xFF\xD6\xD0\xCE\xC4\0\0", 10));
  EXPECT_EQ(Eval("read"), "-2,0");
  EXPECT_EQ(Eval("rest == '中文\\0\\0'"), "true");
  EXPECT_EQ(Eval("join(GXGame.ReadFileString(input, 100), GXGame.ReadFileInt(input))"), ",0");

  std::string big(100000, 'b');
  big[1] = '\0';
  WriteFile(At("big.bin"), big);
  Run("big = GXGame.CreateFile('big.bin', 0)");
  EXPECT_EQ(Eval("join(#GXGame.ReadFileString(big, 100000), #GXGame.ReadFileString(big, 100000))"), "65535,34465");

  // Unknown handles, counts below 1, files that are not there.
  fs::create_directory(At("folder"));
  EXPECT_EQ(Eval("join(GXGame.CreateFile('missing.bin', 0), GXGame.CreateFile('folder', 0), GXGame.CreateFile())"),
            "-1,-1,-1");
  EXPECT_EQ(Eval("join(GXGame.WriteFileInt(-1, 5), GXGame.WriteFileString(4242, 'x'), GXGame.ReadFileInt(-1))"),
            "0,0,0");
  EXPECT_EQ(Eval("join(GXGame.ReadFileString(big, 0), GXGame.ReadFileString(big, -3), GXGame.ReadFileString(-1, 5))"),
            ",,");
  EXPECT_EQ(Eval("GXGame.ReadFileInt(2^40 + big)"), "0");
  EXPECT_EQ(Eval("select('#', GXGame.CloseFile(-1))"), "0");
  EXPECT_EQ(Eval("select('#', GXGame.CloseFile('x'))"), "0");
}

TEST_F(ScriptTest, OpenFilesCloseWithTheHallState) {
  fs::create_directory(At("files"));
  WriteFile(At("files/a.bin"), "a");
  Run("GXGame.CreateFile('files\\\\a.bin', 0); GXGame.CreateFile('files\\\\b.bin', 1); "
      "GXGame.CreateFile('files\\\\c.bin', 1)");
  EXPECT_EQ(ScriptFilesOf(L).OpenCount(), 3u);
  EXPECT_EQ(OpenFilesUnder(At("files")), 3);
  CloseMainWindow();  // the window takes the hall state with it
  EXPECT_EQ(CSHMainWnd::Existing(), nullptr);
  EXPECT_EQ(OpenFilesUnder(At("files")), 0);
}

}  // namespace

namespace {

// A number where a text is asked for is its decimal text, in every
// function, as Lua's own lua_isstring/lua_tolstring take it.
TEST_F(ScriptTest, NumbersAreTextsEverywhere) {
  WriteFile(At("7"), "abc");
  const struct {
    const char* call;
    std::string expected;
  } cases[] = {
      {"GXGame.GetMD5(123)", CGXMD5("123").HexDigestA()},
      {"GXGame.GetMD5({})", ""},
      {"GXGame.GetFileMD5(7)", CGXMD5("abc").HexDigestA()},
      {"GXGame.CreateFolder(55)", "true"},
      {"GXGame.CreateFolder(true)", "false"},
      {"GXGame.GetStrLen(12345)", "5"},
      {"GXGame.GetStrLen(nil)", "0"},
      {"GXGame.StringSub(123456, 2, 3)", "23"},
      {"GXGame.StringExchange(1221, 2)", "1**1"},
      {"GXGame.IsExistFile(7)", "true"},
      {"GXGame.ReadIniFile(1, 2, 'n.ini')", "v"},
      {"(function() GXGame.UpdatePlayer('Money', 250) return GXGame.LocalPlayer().Money end)()", "250"},
      {"(function() local f = GXGame.CreateFile(8, 1) local n = GXGame.WriteFileString(f, 42) "
       "GXGame.CloseFile(f) return n end)()",
       "3"},
  };
  WriteFile(At("n.ini"), "[1]\r\n2=v\r\n");
  WriteFile(At("game.ini"), "");
  for (const auto& c : cases) EXPECT_EQ(Eval(c.call), c.expected) << c.call;
  EXPECT_TRUE(fs::is_directory(At("55")));
  EXPECT_EQ(ReadFile(At("8")), std::string("42\0", 3));
}

// A file open for writing cannot be opened again, a file open for reading
// cannot be opened for writing: -1, and nothing is truncated.
TEST_F(ScriptTest, FilesOpenForWritingAreExclusive) {
  Run(R"(
    w = GXGame.CreateFile("save.bin", 1)
    GXGame.WriteFileString(w, "first")
    again = join(GXGame.CreateFile("save.bin", 1), GXGame.CreateFile("SAVE.bin", 1), GXGame.CreateFile("save.bin", 0),
                 GXGame.CreateFile(".\\save.bin", 1))
  )");
  EXPECT_EQ(Eval("again"), "-1,-1,-1,-1");
  EXPECT_EQ(ReadFile(At("save.bin")), std::string("first\0", 6)) << "the first handle's data stays";
  EXPECT_EQ(Eval("GXGame.WriteFileString(w, 'more')"), "5");
  Run("GXGame.CloseFile(w)");
  // Readers share the file, and keep writers out until the last one closes.
  Run("r1 = GXGame.CreateFile('save.bin', 0); r2 = GXGame.CreateFile('save.bin', 0)");
  EXPECT_EQ(Eval("r1 > 0 and r2 > 0 and r1 ~= r2"), "true");
  EXPECT_EQ(Eval("GXGame.CreateFile('save.bin', 1)"), "-1");
  EXPECT_EQ(ReadFile(At("save.bin")).size(), 11u);
  Run("GXGame.CloseFile(r1)");
  EXPECT_EQ(Eval("GXGame.CreateFile('save.bin', 1)"), "-1");
  Run("GXGame.CloseFile(r2)");
  Run("w2 = GXGame.CreateFile('save.bin', 1)");
  EXPECT_EQ(Eval("w2 > 0"), "true");
  Run("GXGame.CloseFile(w2)");
  // Bad input: a folder, a pipe, a missing path.
  fs::create_directory(At("folder2"));
  ::mkfifo(At("pipe").c_str(), 0600);
  EXPECT_EQ(Eval("join(GXGame.CreateFile('folder2', 1), GXGame.CreateFile('pipe', 1), GXGame.CreateFile('pipe', 0), "
                 "GXGame.CreateFile('no\\\\such\\\\x.bin', 1), GXGame.CreateFile('no\\\\such\\\\x.bin', 0))"),
            "-1,-1,-1,-1,-1");
}

}  // namespace
