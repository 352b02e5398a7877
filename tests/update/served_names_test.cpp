// What the pass asks a real server for and what it takes from it: listed
// names that a URL cannot carry as they are, group archives that are not
// archives, and the files of its own records that a link or a kill could
// bend.
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/fault_server.h"
#include "platform/codepage.h"
#include "update/install_dir.h"
#include "update_fixture.h"

namespace updatetest {
namespace {

using namespace std::chrono_literals;

class ServedNamesTest : public InstallFixture {
 protected:
  std::unique_ptr<update::CUpdatePass> MakePass() {
    auto pass = std::make_unique<update::CUpdatePass>(host_, &Webpull(), pending_);
    pass->SetArguments("-a", "");
    pass->ResetRunState();
    pass->ReadServer();
    pass->SetRetryDelays({});
    return pass;
  }

  TestHost host_;
  std::string pending_;
};

// Names as verser.ini lists them (UTF-8 here, ANSI in the file); the server
// holds each under its UTF-8 name.
const char* const kAwkwardNames[] = {"a b#1%?.txt", "百分 50%.txt", "sub dir\\x#y;z&.dat", "名字\\文件 #2+3.txt",
                                     "%41%2F.txt"};

class AwkwardNameTest : public ServedNamesTest, public ::testing::WithParamInterface<bool> {};

TEST_P(AwkwardNameTest, ListedNamesArePercentEncodedAndFetchedUnderTheirOwnName) {
  const bool pythonServer = GetParam();
  std::unique_ptr<testsupport::FaultServer> python;
  if (pythonServer) {
    python = std::make_unique<testsupport::FaultServer>(served_, base_ / "control");
    ASSERT_TRUE(python->Running());
    WriteInstall("update.ini", "[ServerDX]\r\nAddress0=" + python->Address() + "\r\n");
  }
  ServePlatformGroups("1.0.0");
  std::string verser = "[vers]\r\n";
  std::vector<std::string> expectedPaths{"/ver.lua", "/verser.ini"};
  for (const char* name : kAwkwardNames) {
    verser += platform::Utf8ToAnsi(name) + "=2.0\r\n";
    std::string served = name;
    std::replace(served.begin(), served.end(), '\\', '/');
    WriteServed(served, std::string("content of ") + name);
    expectedPaths.push_back("/" + served);
  }
  WriteServed("verser.ini", verser);
  auto pass = MakePass();
  const std::string log = RunPassToEnd(*pass, host_);

  ASSERT_EQ(host_.endedWith, update::kDialogCancel) << log;
  EXPECT_EQ(pass->ErrorCount(), 0) << log;
  for (const char* name : kAwkwardNames) {
    std::string installed = name;
    std::replace(installed.begin(), installed.end(), '\\', '/');
    EXPECT_EQ(ReadFile(Install(installed)), std::string("content of ") + name) << name;
    EXPECT_EQ(update::ReadIniValue(Install("vercli.ini"), "vers", platform::Utf8ToAnsi(name)), "2.0") << name;
  }
  // Each file was asked for once, by its own name: nothing was cut at a "#"
  // or "?" or decoded twice.
  if (!pythonServer) {
    EXPECT_EQ(server_->RequestedPaths(), expectedPaths);
  }
  python.reset();  // a child too: it ends before the children are waited for
  EXPECT_EQ(WaitForClientStarts(1), std::vector<std::string>{"-n"});
}

INSTANTIATE_TEST_SUITE_P(Servers, AwkwardNameTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "python_http_server" : "httplib"; });

// Group archives the client's loader would not open: the installed group
// stays as it is, nothing is recorded, and the pass counts a failed download.
struct BadArchiveCase {
  const char* name;
  std::string (*bytes)();
};
void PrintTo(const BadArchiveCase& c, std::ostream* os) { *os << c.name; }

std::string CutDirectory() {
  // Says three records, holds one.
  std::string archive = GroupArchive("scripts");
  archive[8] = 3;
  return archive.substr(0, kArchiveDataStart);
}
std::string EntryBeyondTheEnd() {
  std::string archive = GroupArchive("scripts", 4000);
  return archive.substr(0, archive.size() - 1);
}

class BadArchiveTest : public ServedNamesTest, public ::testing::WithParamInterface<BadArchiveCase> {};

TEST_P(BadArchiveTest, IsNeitherInstalledNorRecorded) {
  ServePlatformGroups("1.0.0");
  std::string verLua = ReadFile(Served("ver.lua"));
  verLua.replace(verLua.find("hall_ui=1.0.0"), 13, "hall_ui=1.0.1");
  WriteServed("ver.lua", verLua);
  WriteServed("verser.ini", "[vers]\r\n");
  WriteServed("hall/ui/ui.gxp", GetParam().bytes());
  WriteInstall("hall/ui/ui.gxp", GroupArchive("old ui"));
  auto pass = MakePass();
  const std::string log = RunPassToEnd(*pass, host_);

  EXPECT_EQ(pass->FailedPasses(), 1) << log;
  EXPECT_EQ(pass->ErrorCount(), 1) << log;
  EXPECT_NE(log.find("update: not installed: hall\\ui\\ui.gxp"), std::string::npos) << log;
  EXPECT_EQ(ReadFile(Install("hall/ui/ui.gxp")), GroupArchive("old ui"));
  EXPECT_EQ(update::ReadIniValue(Install("hall/ui/game.ini"), "VERSION", "version"), "1.0.0");
  EXPECT_TRUE(StagingLeft(install_).empty());
  EXPECT_EQ(host_.endedWith, 0);
  EXPECT_TRUE(WaitForClientStarts(0).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadArchiveTest,
    ::testing::Values(BadArchiveCase{"html_page", [] { return std::string("<html><body>Moved</body></html>"); }},
                      BadArchiveCase{"gzip_body", [] { return std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00", 8); }},
                      BadArchiveCase{"short_header", [] { return GroupArchive("x").substr(0, 47); }},
                      BadArchiveCase{"cut_directory", CutDirectory},
                      BadArchiveCase{"entry_beyond_the_end", EntryBeyondTheEnd}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServedNamesTest, AVercliIniLinkIsReplacedNotWrittenThrough) {
  ServePlatformGroups("1.0.0");
  ServeChangedFileAndGroup();
  WriteServed("hall/ui/ui.gxp", GroupArchive("new ui"));
  const std::string outside = "[vers]\r\nc.dll=1.0\r\n";
  WriteFile(base_ / "outside.ini", outside);
  fs::create_symlink(base_ / "outside.ini", Install("vercli.ini"));
  auto pass = MakePass();
  const std::string log = RunPassToEnd(*pass, host_);

  ASSERT_EQ(host_.endedWith, update::kDialogCancel) << log;
  EXPECT_EQ(ReadFile(base_ / "outside.ini"), outside);
  EXPECT_FALSE(fs::is_symlink(Install("vercli.ini")));
  EXPECT_EQ(update::ReadIniValue(Install("vercli.ini"), "vers", "c.dll"), "2.0");
}

TEST_F(ServedNamesTest, WorkFilesOfAVercliIniWriteThatWasKilledAreRemoved) {
  ServePlatformGroups("1.0.0");
  WriteServed("verser.ini", "[vers]\r\n");
  WriteInstall("vercli.ini", "[vers]\r\n");
  // Left by processes that have ended, one by a process that still runs
  // (the test's parent), and names of other forms.
  const std::string dead = "vercli.ini.tmp99999999-0", deadToo = "vercli.ini.tmp99999998-12";
  const std::string live = "vercli.ini.tmp" + std::to_string(::getppid()) + "-3";
  const std::vector<std::string> others{"vercli.ini.tmp", "vercli.ini.tmpx-1", "vercli.ini.tmp1-", "vercli.ini.bak"};
  for (const std::string& name : {dead, deadToo, live}) WriteInstall(name, "[vers]\r\n");
  for (const std::string& name : others) WriteInstall(name, "keep");
  auto pass = MakePass();
  const std::string log = RunPassToEnd(*pass, host_);

  ASSERT_EQ(host_.endedWith, update::kDialogCancel) << log;
  EXPECT_FALSE(fs::exists(Install(dead)));
  EXPECT_FALSE(fs::exists(Install(deadToo)));
  EXPECT_NE(log.find("removed the unfinished write " + dead), std::string::npos) << log;
  EXPECT_TRUE(fs::exists(Install(live)));
  for (const std::string& name : others) EXPECT_TRUE(fs::exists(Install(name))) << name;
}

}  // namespace
}  // namespace updatetest
