// GXGame in a real hall state: paths, digests, processes, ini files, the
// screenshot, dialogs, the window-only rule, bad input and registration.
#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QRegularExpression>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <list>

#include "hall/game_api_files.h"
#include "hall_script.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/program_folder.h"

namespace {

namespace fs = std::filesystem;

using SystemTest = HallScriptTest;

TEST_F(SystemTest, PathsDigestsFoldersAndIniFiles) {
  EXPECT_EQ(Eval("GXGame.GetAppPath()"), platform::AnsiToUtf8(platform::ProgramFolderAnsi()));
  EXPECT_EQ(Eval("GXGame:GetMD5('abc')"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(Eval("GXGame.GetMD5('abc\\0def')"), "900150983cd24fb0d6963f7d28e17f72");  // up to the first zero
  // A number is its decimal text; nothing else is a text.
  EXPECT_EQ(Eval("join(GXGame.GetMD5(''), GXGame.GetMD5(5), GXGame.GetMD5(), GXGame.GetMD5(true))"),
            "d41d8cd98f00b204e9800998ecf8427e,e4da3b7fbbce2345d7772b0674a318d5,,");

  WriteFile(At("empty.bin"), "");
  WriteFile(At("Data.TXT"), "abc");
  EXPECT_EQ(Eval("GXGame.GetFileMD5('data.txt')"), "900150983cd24fb0d6963f7d28e17f72");  // names as Windows finds them
  EXPECT_EQ(Eval("GXGame.GetFileMD5('empty.bin')"), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Eval("join(GXGame.GetFileMD5('missing.bin'), GXGame.GetFileMD5(), GXGame.GetFileMD5('.'))"), ",,");

  EXPECT_EQ(Eval("join(GXGame.CreateFolder('新目录'), GXGame.CreateFolder('新目录'))"), "true,false");
  EXPECT_TRUE(fs::is_directory(At("新目录")));
  EXPECT_EQ(Eval("join(GXGame.CreateFolder('no\\\\parent'), GXGame.CreateFolder(), GXGame:CreateFolder('a\\\\'))"),
            "false,false,true");

  install.folder.Write("local.ini", "[Name]\r\nName=demo\r\n");
  EXPECT_EQ(Eval("join(GXGame.IsExistFile('LOCAL.INI'), GXGame.IsExistFile('none.ini'), GXGame.IsExistFile(''))"),
            "true,false,false");

  WriteFile(At("conf.ini"),
            platform::Utf8ToAnsi("[大厅]\r\nName = 游戏平台 \r\nlong=" + std::string(300, 'v') + "\r\n"));
  EXPECT_EQ(Eval("GXGame.ReadIniFile('大厅', 'name', 'conf.ini')"), "游戏平台");
  EXPECT_EQ(Eval("#GXGame.ReadIniFile('大厅', 'long', 'conf.ini')"), "259");
  EXPECT_EQ(Eval("join(GXGame.ReadIniFile('大厅', 'none', 'conf.ini'), GXGame.ReadIniFile('x', 'y', 'none.ini'),"
                 " GXGame.ReadIniFile('大厅', 'name'))"),
            ",,");
}

TEST_F(SystemTest, OpenUrlAndOpenExeStartRealProcesses) {
  const fs::path opened = At("opened.txt"), args = At("args.txt");
  WriteScript(At("open.sh"), "echo \"$1\" >> '" + opened.string() + "'\n");
  WriteScript(At("prog.sh"),
              "for a in \"$@\"; do echo \"$a\"; done > '" + args.string() + "'\npwd -P >> '" + args.string() + "'\n");
  WriteFile(At("note.txt"), "a document");
  ::setenv("GX_OPEN_COMMAND", At("open.sh").c_str(), 1);

  EXPECT_EQ(Eval("GXGame.OpenURL('http://127.0.0.1:8080/a?b=1&c=\"2\"')"), "true");
  EXPECT_TRUE(PumpUntil([&] { return ReadFile(opened) == "http://127.0.0.1:8080/a?b=1&c=\"2\"\n"; }))
      << ReadFile(opened);
  EXPECT_EQ(Eval("join(GXGame.OpenURL(''), GXGame.OpenURL())"), "false,false");

  EXPECT_EQ(Eval("GXGame:OpenEXE('PROG.sh', 'one \"two three\" 中')"), "true");
  EXPECT_TRUE(PumpUntil([&] {
    std::string text = ReadFile(args);
    return std::count(text.begin(), text.end(), '\n') == 4;
  }));
  EXPECT_EQ(ReadFile(args), "one\ntwo three\n中\n" + fs::canonical(install.folder.Path()).string() + "\n");

  // A document and a web address go to the system's handler. Each handler
  // is a process of its own, so the second starts only after the first has
  // written: two at once may append in either order.
  std::string expected = "http://127.0.0.1:8080/a?b=1&c=\"2\"\n" + fs::absolute(At("note.txt")).string() + "\n";
  EXPECT_EQ(Eval("GXGame.OpenEXE('note.txt', nil)"), "true");
  EXPECT_TRUE(PumpUntil([&] { return ReadFile(opened) == expected; })) << ReadFile(opened);
  expected += "https://127.0.0.1/page\n";
  EXPECT_EQ(Eval("GXGame.OpenEXE('https://127.0.0.1/page', '')"), "true");
  EXPECT_TRUE(PumpUntil([&] { return ReadFile(opened) == expected; })) << ReadFile(opened);
  // Counted back from the last argument, a lone program name is the parameter text.
  EXPECT_EQ(Eval("join(GXGame.OpenEXE('prog.sh'), GXGame.OpenEXE('missing.sh', ''), GXGame.OpenEXE(),"
                 " GXGame.OpenEXE(7, 'x'), GXGame.OpenEXE('.', ''))"),
            "false,false,false,false,false");
  ::unsetenv("GX_OPEN_COMMAND");
}

// A bare program name is found as the shell finds it: after the current
// and the program folder, on PATH.
TEST_F(SystemTest, BareProgramNamesAreFoundOnPath) {
  EXPECT_EQ(Eval("GXGame.OpenEXE('true', '')"), "true");
  EXPECT_EQ(Eval("join(GXGame.WaitEXE('sh', '-c \"echo waited > waited.txt\"'))"), "");
  EXPECT_EQ(ReadFile(At("waited.txt")), "waited\n");
  EXPECT_EQ(Eval("GXGame.OpenEXE('gx-no-such-program', '')"), "false");
}

TEST_F(SystemTest, WaitExeReturnsAfterTheChildEnded) {
  WriteScript(At("slow.sh"), "sleep 0.3\necho \"done $1\" > '" + At("waited.txt").string() + "'\n");
  EXPECT_EQ(Eval("join(GXGame.WaitEXE('slow.sh', 'now'))"), "");
  EXPECT_EQ(ReadFile(At("waited.txt")), "done now\n");  // written before the child ended
  EXPECT_EQ(Eval("select('#', GXGame.WaitEXE('missing.sh', ''))"), "0");
  EXPECT_EQ(Eval("select('#', GXGame.WaitEXE())"), "0");
}

TEST_F(SystemTest, InterctBitMapSavesAJpegOfTheWindowRegion) {
  main->Widget()->move(30, 20);
  QCoreApplication::processEvents();
  main->Tick();  // a red 10 x 10 square at the client area's top-left corner
  Run("shot = GXGame.InterctBitMap('对局', 0, 0, 40, 30); again = GXGame:InterctBitMap('对局2', 5, 5, 25, 15)");
  const std::string shot = Eval("shot");
  QRegularExpression pattern(QStringLiteral(R"(^screen\\\d{4}年\d\d月\d\d日\d\d时\d\d分\d\d秒 对局\.jpg$)"));
  EXPECT_TRUE(pattern.match(QString::fromStdString(shot)).hasMatch()) << shot;

  const fs::path file = platform::NativePathUtf8(shot);
  ASSERT_TRUE(fs::is_regular_file(file)) << file;
  EXPECT_EQ(ReadFile(file).substr(0, 3), "\xFF\xD8\xFF");  // a JPEG
  QImage image;
  ASSERT_TRUE(image.load(QString::fromStdString(file.string()), "JPEG"));
  EXPECT_EQ(image.size(), QSize(40, 30));
  QColor inside = image.pixelColor(4, 4), outside = image.pixelColor(30, 20);
  EXPECT_GT(inside.red(), 200);
  EXPECT_LT(inside.green(), 60);
  EXPECT_LT(outside.red() + outside.green() + outside.blue(), 60);
  const fs::path second = platform::NativePathUtf8(Eval("again"));
  ASSERT_TRUE(image.load(QString::fromStdString(second.string()), "JPEG")) << second;
  EXPECT_EQ(image.size(), QSize(20, 10));

  // Twice within one second with the same name: the same file, written again.
  bool sameSecond = false;
  for (int attempt = 0; attempt < 5 && !sameSecond; ++attempt) {
    Run("t0 = os.time(); a = GXGame.InterctBitMap('同名', 0, 0, 8, 8); "
        "b = GXGame.InterctBitMap('同名', 0, 0, 8, 8); t1 = os.time()");
    sameSecond = Eval("t0 == t1") == "true";
  }
  ASSERT_TRUE(sameSecond);
  EXPECT_EQ(Eval("a == b and a ~= ''"), "true") << Eval("a") << " / " << Eval("b");

  EXPECT_EQ(Eval("GXGame.InterctBitMap('empty', 10, 10, 5, 5)"), "");
  EXPECT_EQ(Eval("GXGame.InterctBitMap(string.rep('n', 300), 0, 0, 10, 10)"), "");
  EXPECT_EQ(Eval("GXGame.InterctBitMap('huge', -1e12, -1e12, 1e12, 1e12)"), "");
}

TEST_F(SystemTest, FileDialogsAnswerAtOnceInUnattendedRuns) {
  ASSERT_TRUE(platform::IsUnattended());
  EXPECT_EQ(Eval("join(GXGame.OpenFileDialog('a.txt', 'Text'), GXGame:SaveFileDialog('b.txt', 'Text\\0*.txt'))"), ",");
}

// With a person at the screen: the dialog opens in the current folder with
// the initial name chosen and the one filter; here it is answered by a timer.
TEST_F(SystemTest, FileDialogsOfferTheInitialNameAndFilter) {
  WriteFile(At("pick.txt"), "x");
  const char* unattended = std::getenv("GX_UNATTENDED");
  const std::string saved = unattended ? unattended : "";
  ::unsetenv("GX_UNATTENDED");
  QStringList filters;
  QWidget* parent = nullptr;
  auto answer = [&](bool accept) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [&, timer, accept] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        if (!dialog || !dialog->isVisible()) continue;
        filters = dialog->nameFilters();
        parent = dialog->parentWidget();
        timer->stop();
        timer->deleteLater();
        QMetaObject::invokeMethod(dialog, accept ? "accept" : "reject");
        return;
      }
    });
    timer->start(20);
  };
  answer(true);
  const std::string folder = fs::canonical(install.folder.Path()).string();
  EXPECT_EQ(Eval("GXGame.OpenFileDialog('pick.txt', '文本文件\\0*.txt')"), folder + "/pick.txt");
  EXPECT_EQ(filters, QStringList{QStringLiteral("文本文件 (*)")});
  EXPECT_EQ(parent, main->Widget());
  answer(true);
  EXPECT_EQ(Eval("GXGame:SaveFileDialog('新文件.dat', '')"), folder + "/新文件.dat");
  answer(false);
  EXPECT_EQ(Eval("GXGame.SaveFileDialog('other.dat', 'x')"), "");  // cancelled
  if (unattended) ::setenv("GX_UNATTENDED", saved.c_str(), 1);
}

// A state with GXGame but no main window.
TEST(GXGameWithoutWindow, WindowFunctionsDoNothing) {
  ASSERT_EQ(CSHMainWnd::Existing(), nullptr);
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  lua_newtable(L);
  RegisterGXGameFunctions(L, -1);
  lua_setglobal(L, "GXGame");
  RunAnsi(L, kJoin);
  const std::size_t queued = CGXApp::GetInstance().QueuedEventCount();
  for (const char* call :
       {"GXGame.MainMessage(1, 2, 3, 4, 'x')", "GXGame.AppMessage(1, 2, 3, 4, 'x')", "GXGame.GetStrLen('abc')",
        "GXGame.StringSub('abc', 1, 2)", "GXGame.StringExchange('a', 'a')", "GXGame.InterctBitMap('x', 0, 0, 5, 5)",
        "GXGame.FlashWindow()", "GXGame.Sleep(100000)", "GXGame.RegisterHomeEvent()"}) {
    EXPECT_EQ(Eval(L, "select('#', " + std::string(call) + ")"), "0") << call;
  }
  EXPECT_EQ(CGXApp::GetInstance().QueuedEventCount(), queued);
  EXPECT_EQ(Eval(L, "GXGame.GetMD5('abc')"), "900150983cd24fb0d6963f7d28e17f72");  // not a window function
  lua_close(L);
}

TEST(GXGameWithoutWindow, FilesStillOpenCloseWithTheState) {
  testsupport::ProgramFolder folder;
  ScopedCurrentFolder cwd(folder.Path());
  lua_State* L = luaL_newstate();
  lua_newtable(L);
  RegisterGXGameFunctions(L, -1);
  lua_setglobal(L, "GXGame");
  RunAnsi(L, "a = GXGame.CreateFile('a.bin', 1); b = GXGame.CreateFile('b.bin', 1); GXGame.CloseFile(a)");
  EXPECT_EQ(OpenFilesUnder(folder.Path()), 1);
  lua_close(L);
  EXPECT_EQ(OpenFilesUnder(folder.Path()), 0);
}

TEST(GXGameRegistration, FortySixFunctionsInOrder) {
  const std::vector<std::string> expected = {
      "MainMessage",   "AppMessage",      "ConnectServer",  "LocalPlayer",       "UpdatePlayer", "OpationInfo",
      "SaveOpation",   "IsAutoLogin",     "SetAutoLogin",   "GetAppVersion",     "AllocBuffer",  "FreeBuffer",
      "DoFileScript",  "DoStringScript",  "DoPacketScript", "DoGXPScript",       "StartTimer",   "KillTimer",
      "KillWinTimer",  "FlashWindow",     "Sleep",          "RegisterHomeEvent", "GetAppPath",   "GetMD5",
      "GetFileMD5",    "CreateFolder",    "OpenURL",        "OpenEXE",           "WaitEXE",      "IsExistFile",
      "ReadIniFile",   "GetStrLen",       "StringSub",      "StringExchange",    "GetTimeValue", "GetNewSystemTime",
      "AddSysTimeDay", "InterctBitMap",   "OpenFileDialog", "SaveFileDialog",    "CreateFile",   "CloseFile",
      "WriteFileInt",  "WriteFileString", "ReadFileInt",    "ReadFileString",
  };
  std::vector<std::string> names;
  for (const luaL_Reg* reg = kGXGameApi; reg->name; ++reg) names.push_back(reg->name);
  EXPECT_EQ(names, expected);
  EXPECT_EQ(int(names.size()), kGXGameApiCount);

  lua_State* L = luaL_newstate();
  lua_newtable(L);
  lua_pushinteger(L, 5);
  lua_setfield(L, -2, "Pointer");
  RegisterGXGameFunctions(L, -1);
  int functions = 0;
  for (lua_pushnil(L); lua_next(L, -2); lua_pop(L, 1)) functions += lua_iscfunction(L, -1) ? 1 : 0;
  EXPECT_EQ(functions, 46);
  lua_getfield(L, -1, "Pointer");
  EXPECT_EQ(lua_tointeger(L, -1), 5);
  lua_close(L);
}

// Every function with arguments of every wrong kind: quiet results, never a Lua error.
TEST_F(SystemTest, BadInputNeverRaisesAnError) {
  WriteScript(At("open.sh"), "exit 0\n");
  ::setenv("GX_OPEN_COMMAND", At("open.sh").c_str(), 1);
  CGXApp& app = CGXApp::GetInstance();
  const std::list<core::TimerRecord> timers = app.Timers();
  Run(R"(
    huge = string.rep("x", 1000000)
    cases = {
      {}, {nil}, {{}}, {true, false}, {-1, -1, -1, -1, -1}, {1e300, -1e300, 0/0, 1e300, -1e300},
      {2^53, -2^53, 2^31, -2^31 - 1}, {huge, huge, huge, huge, huge}, {"", "", "", "", ""},
      {{1, 2, 3}, {"x"}, print, {}, {}}, {-1, huge}, {{}, -5}, {{1e9, 1e9, 1e9, 1e9, 1e9, 1e9, 1e9, 1e9}, 1e9},
    }
    failures = {}
    for name, f in pairs(GXGame) do
      if type(f) == "function" and name ~= "Sleep" then
        for i, args in ipairs(cases) do
          for _, padded in ipairs({false, true}) do
            local ok, err
            if padded then ok, err = pcall(f, unpack(args, 1, 5)) else ok, err = pcall(f, unpack(args)) end
            if not ok then failures[#failures + 1] = name .. " #" .. i .. ": " .. tostring(err) end
          end
        end
      end
    end
  )");
  EXPECT_EQ(Eval("table.concat(failures, '\\n')"), "");
  EXPECT_EQ(Eval("join(pcall(GXGame.Sleep, -1e300))"), "true");
  ::unsetenv("GX_OPEN_COMMAND");
  // The timers the calls started go again.
  std::vector<std::pair<std::int32_t, std::int32_t>> started;
  for (const core::TimerRecord& r : app.Timers()) {
    if (std::none_of(timers.begin(), timers.end(),
                     [&](const core::TimerRecord& t) { return t.id == r.id && t.tag == r.tag; }))
      started.push_back({r.id, r.tag});
  }
  for (auto [id, tag] : started) app.RemoveTimer(id, tag);
  app.GetOptions().SetDefaults();
}

}  // namespace
