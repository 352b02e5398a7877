// The two places where downloads can be checked before the pass uses them:
// the check before a staged file is installed, and the files a platform
// pass fetches first. Against a real server and the real library.
#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "platform/paths.h"
#include "update/install_dir.h"
#include "update/staging.h"
#include "update_fixture.h"

namespace updatetest {
namespace {

using namespace std::chrono_literals;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Every entry under `root` whose name is a staging name or holds one.
std::vector<std::string> StagingLeft(const fs::path& root) {
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // Only the last part of the path is looked at: a folder with a staging name is listed itself,
    // but does not by that make the files in it count.
    if (update::StagingNameOf(entry.path().filename().string())) left.push_back(entry.path().string());
  }
  return left;
}

// Prepares a pass against the served files without starting it, so each test can install its check
// or prelude first and then call Run.
class HooksTest : public InstallFixture {
 protected:
  void SetUp() override {
    InstallFixture::SetUp();
    ServePlatformGroups("1.0.0");
    ServeChangedFileAndGroup();
    pass_ = std::make_unique<update::CUpdatePass>(host_, &Webpull(), pending_);
    pass_->SetArguments("-a", "");
    pass_->ResetRunState();
    pass_->ReadServer();
    // RefusalTest relies on this empty list to see exactly one failed pass; PreludeFailureTest
    // sets one delay to get a second.
    pass_->SetRetryDelays({});
  }
  void TearDown() override {
    // The pass goes before the fixture is taken down, since it was built with the library the
    // fixture provides.
    pass_.reset();
    InstallFixture::TearDown();
  }

  // Runs the pass until it has ended the dialog or failed.
  std::string Run() { return RunPassToEnd(*pass_, host_); }

  TestHost host_;
  std::string pending_;
  // Declared last, so that it is destroyed before `host_` and `pending_`, which its constructor
  // was given.
  std::unique_ptr<update::CUpdatePass> pass_;
};

// What the check saw at the moment it was called. The contents are copied, because afterwards the
// staged file is gone and the target has changed.
struct Checked {
  std::string file;    // localDir + localName
  std::string staged;  // what the staged file held
  // The target's content while its replacement waits for the verdict; the old text here shows that
  // nothing was overwritten early.
  std::string installedMeanwhile;
  bool beside = false;  // the staged file is in the target's folder
};

TEST_F(HooksTest, EveryDownloadIsCheckedStagedBesideItsTargetBeforeItIsInstalled) {
  std::vector<Checked> seen;
  pass_->SetInstallCheck([&](const update::DownloadRequest& request, const std::string& staged,
                             const update::Sha256Digest*) {
    const std::string file = request.localDir + request.localName;
    const fs::path target = platform::NativePathAnsi(update::GetInstallDir() + file);
    seen.push_back({file, ReadFile(staged), ReadFile(target), fs::path(staged).parent_path() == target.parent_path()});
    return true;
  });
  Run();
  ASSERT_EQ(host_.endedWith, update::kDialogCancel);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].file, "ver.lua");
  EXPECT_EQ(seen[0].staged, ReadFile(Served("ver.lua")));
  EXPECT_EQ(seen[1].file, "verser.ini");
  EXPECT_EQ(seen[2].file, "c.dll");
  EXPECT_EQ(seen[2].staged, "new c");
  EXPECT_EQ(seen[2].installedMeanwhile, "old c");
  EXPECT_EQ(seen[3].file, "hall\\ui\\ui.gxp");
  EXPECT_EQ(seen[3].staged, GroupArchive("new ui"));
  EXPECT_EQ(seen[3].installedMeanwhile, "old ui");
  for (const Checked& c : seen) EXPECT_TRUE(c.beside) << c.file;
  EXPECT_EQ(ReadFile(Install("c.dll")), "new c");
  EXPECT_EQ(ReadFile(Install("hall/ui/ui.gxp")), GroupArchive("new ui"));
  EXPECT_TRUE(StagingLeft(install_).empty());
  EXPECT_EQ(WaitForClientStarts(1), std::vector<std::string>{"-n"});
}

// A refused file: nothing of it installed or recorded, its staged copy gone,
// and the pass fails as after a download that failed for good.
struct RefusalCase {
  const char* name;
  const char* refused;  // localDir + localName
  // The complete sequence up to and including the refused file, so a request made after the
  // refusal fails the comparison.
  std::vector<std::string> requested;
  bool listedFileInstalled;  // c.dll comes before the refused file
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class RefusalTest : public HooksTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, ARefusedDownloadInstallsNothingAndFailsThePass) {
  const RefusalCase& c = GetParam();
  const std::string verserBefore = "[vers]\r\nc.dll=1.0\r\n";
  WriteInstall("verser.ini", verserBefore);
  WriteInstall("vercli.ini", "[vers]\r\nc.dll=1.0\r\n");
  pass_->SetInstallCheck([&](const update::DownloadRequest& request, const std::string&, const update::Sha256Digest*) {
    return request.localDir + request.localName != c.refused;
  });
  const std::string log = Run();
  EXPECT_EQ(pass_->FailedPasses(), 1);
  EXPECT_EQ(pass_->ErrorCount(), 1);
  EXPECT_EQ(host_.endedWith, 0);
  EXPECT_EQ(server_->RequestedPaths(), c.requested);
  EXPECT_EQ(Count(log, "message box: 确定 | 下载失败，请从网站下载或重新尝试！"), 1u) << log;
  EXPECT_NE(log.find(std::string(c.refused) + " did not pass its check"), std::string::npos) << log;
  EXPECT_EQ(ReadFile(Install("c.dll")), c.listedFileInstalled ? "new c" : "old c");
  EXPECT_EQ(ReadFile(Install("hall/ui/ui.gxp")), "old ui");
  EXPECT_EQ(update::ReadIniValue(Install("vercli.ini"), "vers", "c.dll"), c.listedFileInstalled ? "2.0" : "1.0");
  EXPECT_EQ(update::ReadIniValue(Install("hall/ui/game.ini"), "VERSION", "version"), "1.0.0");
  if (std::string(c.refused) == "verser.ini") {
    EXPECT_EQ(ReadFile(Install("verser.ini")), verserBefore);
  }
  EXPECT_TRUE(StagingLeft(install_).empty());
  EXPECT_EQ(WaitForOpened(1).size(), 1u);
  EXPECT_TRUE(WaitForClientStarts(0).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, RefusalTest,
    ::testing::Values(RefusalCase{"list", "verser.ini", {"/ver.lua", "/verser.ini"}, false},
                      RefusalCase{"listed_file", "c.dll", {"/ver.lua", "/verser.ini", "/c.dll"}, false},
                      RefusalCase{
                          "group", "hall\\ui\\ui.gxp", {"/ver.lua", "/verser.ini", "/c.dll", "/hall/ui/ui.gxp"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HooksTest, PreludeFilesComeFirstAndAreGoneOnceAccepted) {
  WriteServed("SUMS", "the sums");
  WriteServed("SUMS.sig", "the signature");
  std::vector<std::string> contents;
  std::vector<std::string> paths;
  // Gives the downloads to make first and the function that judges them together, called with
  // their staged paths in the order of the requests.
  pass_->SetPrelude({{"prelude", "", "SUMS", "", "SUMS"}, {"prelude", "", "SUMS.sig", "", "SUMS.sig"}},
                    [&](const std::vector<std::string>& staged, std::string&) {
                      paths = staged;
                      // Read inside the callback, the only time the files are there; afterwards
                      // just the paths are left to check.
                      for (const std::string& path : staged) contents.push_back(ReadFile(path));
                      // Doubles as an order check. Had a list been requested already, the count
                      // would not be 2, the prelude would be refused and the pass would not end
                      // with kDialogCancel.
                      return server_->RequestedPaths().size() == 2;  // nothing else asked yet
                    });
  Run();
  EXPECT_EQ(host_.endedWith, update::kDialogCancel);
  EXPECT_EQ(contents, (std::vector<std::string>{"the sums", "the signature"}));
  EXPECT_EQ(server_->RequestedPaths(),
            (std::vector<std::string>{"/SUMS", "/SUMS.sig", "/ver.lua", "/verser.ini", "/c.dll", "/hall/ui/ui.gxp"}));
  for (const std::string& path : paths) {
    EXPECT_EQ(fs::path(path).parent_path(), fs::path(install_)) << path;
    EXPECT_FALSE(fs::exists(path)) << path;
  }
  EXPECT_FALSE(fs::exists(Install("SUMS")));  // fetched to inspect, never installed
  EXPECT_TRUE(StagingLeft(install_).empty());
  EXPECT_EQ(ReadFile(Install("c.dll")), "new c");
}

struct PreludeFailure {
  const char* name;
  bool served;    // the prelude file exists on the server
  // Without effect when the file is not served, as the callback is then never called. It is true
  // in that case to show that a willing acceptance cannot make up for a failed download.
  bool accepted;  // what the acceptance says
  const char* logged;
};
void PrintTo(const PreludeFailure& c, std::ostream* os) { *os << c.name; }

class PreludeFailureTest : public HooksTest, public ::testing::WithParamInterface<PreludeFailure> {};

TEST_P(PreludeFailureTest, AFailedPreludeEndsThePlatformPassBeforeTheLists) {
  const PreludeFailure& c = GetParam();
  if (c.served) WriteServed("SUMS", "the sums");
  int asked = 0;
  pass_->SetPrelude({{"prelude", "", "SUMS", "", "SUMS"}}, [&](const std::vector<std::string>&, std::string& refusal) {
    ++asked;
    refusal = "the sums are not signed";
    return c.accepted;
  });
  // One short delay makes the pass start again after its first failure, so the test also covers
  // the repeat.
  pass_->SetRetryDelays({200ms});
  CaptureStderr();
  pass_->StartPass();
  // Stops at the second failure. The log is fetched before the ASSERT so that the capture is
  // closed even when that point is not reached.
  const bool twice = Drive(*pass_, host_, [&] { return pass_->FailedPasses() == 2; });
  const std::string log = GetCapturedStderr();
  ASSERT_TRUE(twice) << log;
  // The acceptance is asked once in each pass whose download succeeded: twice when the file is
  // served, never when it is missing.
  EXPECT_EQ(asked, c.served ? 2 : 0);
  EXPECT_EQ(server_->RequestedPaths().front(), "/SUMS");
  // Holds over both passes: the retry begins with the prelude again and neither list is ever
  // requested.
  for (const std::string& path : server_->RequestedPaths()) EXPECT_EQ(path, "/SUMS");
  // Two passes failed but the box appears once, so a retry does not repeat it.
  EXPECT_EQ(Count(log, "message box: 确定 | 下载失败，请从网站下载或重新尝试！"), 1u) << log;
  EXPECT_NE(log.find(c.logged), std::string::npos) << log;
  // The status text is in the ANSI code page, so the literal is converted to it before the search.
  EXPECT_NE(pass_->StatusText().find(platform::Utf8ToAnsi("无法连接更新服务器 ") + server_->Address()),
            std::string::npos);
  EXPECT_EQ(host_.endedWith, 0);
  EXPECT_TRUE(StagingLeft(install_).empty());
  EXPECT_EQ(ReadFile(Install("c.dll")), "old c");
  EXPECT_TRUE(WaitForClientStarts(0).empty());
}

INSTANTIATE_TEST_SUITE_P(Ways, PreludeFailureTest,
                         ::testing::Values(PreludeFailure{"refused", true, false, "the sums are not signed"},
                                           PreludeFailure{"missing", false, true,
                                                          "the server has no such file (HTTP 404)"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace updatetest
