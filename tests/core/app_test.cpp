// The account setters, the window title, the ini readers of the program
// folder and the no-update flag.
#include <gtest/gtest.h>

#include "common/md5.h"
#include "core/dev_mode.h"
#include "core/gx_app.h"
#include "core/program_ini.h"
#include "core/startup.h"
#include "platform/codepage.h"
#include "platform/program_folder.h"
#include "test_support.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace {

// Gives the digest in the wide hex form that `passwordDigest` holds, so the two can be compared
// directly.
std::u16string Md5Of(std::string_view bytes) {
  CGXMD5 md5(bytes);
  return md5.HexDigestW();
}

// The layout is fixed byte by byte: `text` starts at 20, which leaves 1044 - 20 = 1024 bytes to
// the end of the record. A change of the total size already stops the build.
TEST(AppTest, AppEventIsTheFixedRecord) {
  static_assert(sizeof(AppEvent) == 1044);
  EXPECT_EQ(offsetof(AppEvent, payload), 4u);
  EXPECT_EQ(offsetof(AppEvent, code), 8u);
  EXPECT_EQ(offsetof(AppEvent, param1), 12u);
  EXPECT_EQ(offsetof(AppEvent, param2), 16u);
  EXPECT_EQ(offsetof(AppEvent, text), 20u);
}

TEST(AppTest, ApplicationDefaults) {
  // One object serves the whole test process. Tests that depend on `passwordDigest` or
  // `windowTitle` therefore clear that field before they start.
  CGXApp& app = CGXApp::GetInstance();
  EXPECT_EQ(&app, &CGXApp::GetInstance());
  EXPECT_EQ(app.loginKind, 1);
  EXPECT_EQ(app.loginOk, 0);
  EXPECT_EQ(app.options.Width(), 1024);
  EXPECT_EQ(app.options.Height(), 724);
  // "net.txt" is made empty in the program folder.
  std::filesystem::path netTxt = std::filesystem::path(platform::ProgramFolderUtf8()) / "net.txt";
  EXPECT_EQ(netTxt.parent_path(), coretest::TestProgramFolder());
  ASSERT_TRUE(std::filesystem::exists(netTxt));
  EXPECT_EQ(std::filesystem::file_size(netTxt), 0u);
}

TEST(AppTest, PasswordDigestIsKeptWhenTheFieldShowsIt) {
  CGXApp& app = CGXApp::GetInstance();
  app.passwordDigest.clear();
  app.SetLoginPassword(u"abc");
  EXPECT_EQ(app.passwordDigest, u"900150983cd24fb0d6963f7d28e17f72");
  app.SetLoginPassword(u"900150983cd24fb0d6963f7d28e17f72");  // the saved digest shown in the field
  EXPECT_EQ(app.passwordDigest, u"900150983cd24fb0d6963f7d28e17f72");
  app.SetLoginPassword(u"abd");
  EXPECT_EQ(app.passwordDigest, Md5Of("abd"));
  app.SetLoginPassword(u"密码");  // digest of the GBK bytes
  EXPECT_EQ(app.passwordDigest, Md5Of("\xc3\xdc\xc2\xeb"));
  app.passwordDigest.clear();
  app.SetLoginPassword(Md5Of("x"));  // with no digest stored, a digest-like text is a password
  EXPECT_EQ(app.passwordDigest, Md5Of(platform::WideToAnsi(Md5Of("x")).value()));
  app.SetLoginPassword(u"\U0001F600");  // no ANSI form: no digest rather than the digest of ""
  EXPECT_EQ(app.passwordDigest, u"");
}

// Account names are cut to 12 UTF-16 units, whatever the script: 16 Latin letters and 15 Chinese
// characters both end up as 12.
TEST(AppTest, AccountSettersKeepTheirRooms) {
  CGXApp& app = CGXApp::GetInstance();
  app.SetLoginAccount(u"abcdefghijklmnop", 3);
  EXPECT_EQ(app.accountName, u"abcdefghijkl");
  EXPECT_EQ(app.loginKind, 3);
  app.SetLoginAccount(u"玩家", 1);
  EXPECT_EQ(app.accountName, u"玩家");
  app.SetRegisteredAccount(u"新账号新账号新账号新账号新账号", u"pass1234");
  EXPECT_EQ(app.regAccountName, u"新账号新账号新账号新账号");
  EXPECT_EQ(app.regPassword, u"pass1234");
}

TEST(AppTest, NoUpdateFlag) {
  const std::vector<std::pair<std::u16string, bool>> cases = {
      {u"", false},        {u"-n", true},     {u"-nx", true},        {u"-a", false},  {u"-N", false},
      {u"n", false},       {u"/n", false},    {u"-", false},         {u"a -n", true}, {u"\"-n x\"", true},
      {u"x\"-n\"", false}, {u"  -n  ", true}, {u"-g hall_1", false}, {u"--n", false},
  };
  for (const auto& [line, expected] : cases) {
    EXPECT_EQ(core::HasNoUpdateFlag(line), expected) << std::string(line.begin(), line.end());
  }
}

// Ini files of a program folder with a blank and Chinese characters in its name.
class ProgramIniTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CGXApp::GetInstance();  // made first, so that its "net.txt" stays in the tests' program folder
    platform::OverrideProgramFolderForTesting(temp.Path());
  }
  void TearDown() override {
    platform::OverrideProgramFolderForTesting(coretest::TestProgramFolder());
    CGXApp::GetInstance().windowTitle.clear();
  }
  void Write(const char* name, const std::string& bytes) { testsupport::WriteFile(temp.Path() / name, bytes); }
  testsupport::TempFolder temp{"程序 目录"};
};

// Little-endian UTF-16 with its byte order mark FF FE; each unit goes low byte first, so "A"
// (0x0041) becomes 41 00.
std::string Utf16File(std::u16string_view text) {
  std::string bytes = "\xff\xfe";
  for (char16_t c : text) {
    bytes.push_back(char(c & 0xff));
    bytes.push_back(char(c >> 8));
  }
  return bytes;
}

TEST_F(ProgramIniTest, TextValues) {
  Write("local.ini", "; \xd3\xce\xcf\xb7\r\n[Name]\r\nName=\xd3\xce\xcf\xb7\xb4\xf3\xcc\xfc\r\n");  // GBK 游戏大厅
  Write("wide.ini", Utf16File(u"[VERSION]\r\nversion = 版本 2.1 \r\n"));
  Write("long.ini", "[a]\nk=" + std::string(300, 'v') + "\n");
  Write("broken.ini",
        std::string("junk line\n=no key\n[unclosed\n\x80\xff") + '\0' + "\x01\n[ Name ]\nNAME =  spaced  value \n");
  struct Case {
    const char16_t* file;
    const char16_t* section;
    const char16_t* key;
    std::size_t room;
    std::u16string expected;
  };
  const std::vector<Case> cases = {
      {u"local.ini", u"Name", u"Name", 256, u"游戏大厅"},
      {u"LOCAL.INI", u"name", u"NAME", 256, u"游戏大厅"},  // names of any case
      {u"local.ini", u"Name", u"Missing", 256, u""},
      {u"local.ini", u"Other", u"Name", 256, u""},
      {u"missing.ini", u"Name", u"Name", 256, u""},
      {u"wide.ini", u"VERSION", u"version", 256, u"版本 2.1"},
      {u"long.ini", u"a", u"k", 256, std::u16string(255, u'v')},
      {u"long.ini", u"a", u"k", 10, std::u16string(9, u'v')},
      {u"broken.ini", u"Name", u"Name", 256, u"spaced  value"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadProgramIniText(c.file, c.section, c.key, c.room), c.expected)
        << std::string(c.file, c.file + std::char_traits<char16_t>::length(c.file));
  }
}

TEST_F(ProgramIniTest, IntegerValues) {
  // BIG is 65536 + 5, so the reader has to return it whole; cut to 16 bits it would be 5. NEG
  // shows that reading stops at the first character that is no digit.
  Write("update.ini", "[REG]\r\nIP=127.0.0.1\r\nPORT=9008\r\nBIG=65541\r\nNEG=-12x\r\n");
  EXPECT_EQ(ReadProgramIniInt(u"update.ini", u"REG", u"PORT", 0), 9008);
  EXPECT_EQ(ReadProgramIniInt(u"update.ini", u"REG", u"BIG", 0), 65541);  // cut to 16 bits by the caller
  EXPECT_EQ(ReadProgramIniInt(u"update.ini", u"REG", u"NEG", 0), -12);
  // The last argument comes back when the key is missing.
  EXPECT_EQ(ReadProgramIniInt(u"update.ini", u"REG", u"NONE", 7), 7);
  EXPECT_EQ(ReadProgramIniInt(u"missing.ini", u"REG", u"PORT", 0), 0);
  EXPECT_EQ(ReadProgramIniText(u"update.ini", u"REG", u"IP", 256), u"127.0.0.1");
}

TEST_F(ProgramIniTest, WindowTitleIsNameThenVersionAndCached) {
  CGXApp& app = CGXApp::GetInstance();
  app.windowTitle.clear();
  EXPECT_EQ(app.GetWindowTitle(), u"");  // both files missing
  Write("local.ini", "[Name]\r\nName=GXHall\r\n");
  Write("game.ini", "[VERSION]\r\nversion=1.0.0\r\n");
  EXPECT_EQ(app.GetWindowTitle(), u"GXHall1.0.0");  // an empty title was not kept
  // The new version must not show yet: the title was kept at the first call that found one, and
  // the files are read again only after `windowTitle` is cleared.
  Write("game.ini", "[VERSION]\r\nversion=2.0\r\n");
  EXPECT_EQ(app.GetWindowTitle(), u"GXHall1.0.0");
  app.windowTitle.clear();
  Write("local.ini", "[Name]\r\nName=" + std::string(400, 'N') + "\r\n");
  // Only the name is cut, from 400 to 255 characters; the version is added after the cut, which
  // makes 258.
  EXPECT_EQ(app.GetWindowTitle(), std::u16string(255, u'N') + u"2.0");
}

TEST_F(ProgramIniTest, ProgramPathIsInTheProgramFolder) {
  EXPECT_EQ(core::ProgramPath(u"Update.exe"), temp.Path() / "Update.exe");
  std::filesystem::create_directories(temp.Path() / "update");
  EXPECT_EQ(core::ProgramPath(u"Update\\Update.exe"), temp.Path() / "update" / "Update.exe");
}

}  // namespace

namespace {

// Development mode keeps the updater away unless "-u"; "-n" always does.
TEST_F(ProgramIniTest, DevelopmentModeStartsTheUpdaterOnlyWhenAsked) {
  struct Case {
    const char* ini;  // local.ini [Dev] Enable
    const char* env;  // GX_DEV, nullptr: unset
    std::u16string_view line;
    bool starts;
  } cases[] = {
      {"0", nullptr, u"", true},   {"0", nullptr, u"-n", false},    {"1", nullptr, u"", false},
      {"1", nullptr, u"-u", true}, {"1", nullptr, u"-u -n", false}, {"0", "1", u"", false},
      {"1", "0", u"", true},       {"0", "1", u"-u", true},         {"1", nullptr, u"-ux", false},
  };
  for (const Case& c : cases) {
    Write("local.ini", std::string("[Dev]\r\nEnable=") + c.ini + "\r\n");
    if (c.env)
      ::setenv("GX_DEV", c.env, 1);
    else
      ::unsetenv("GX_DEV");
    EXPECT_EQ(core::ShouldStartUpdater(c.line), c.starts)
        << c.ini << " " << (c.env ? c.env : "-") << " " << std::string(c.line.begin(), c.line.end());
  }
  ::unsetenv("GX_DEV");
  Write("local.ini", "[Dev]\r\nContent=work\\hall\r\n");
  EXPECT_EQ(core::DevContentFolder(), "work\\hall\\");
  Write("local.ini", "");
  EXPECT_EQ(core::DevContentFolder(), "dev\\");
}

}  // namespace
