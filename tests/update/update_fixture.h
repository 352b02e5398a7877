// A real install folder, a real update server on loopback and the real
// download library, for the updater's tests. The client is a shell script
// that records its arguments; the "open" command records the address.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/wait.h"
#include "support/test_http_server.h"
#include "update/update_pass.h"
#include "update/webpull_api.h"

namespace updatetest {

namespace fs = std::filesystem;

// The eight platform groups as (key, directory) pairs, in list order.
struct GroupDir {
  std::string key;
  std::string dir;  // "hall/script"
};
const std::vector<GroupDir>& PlatformGroups();

using testsupport::PumpUntil;
using testsupport::ReadFile;
using testsupport::ReadLines;
using testsupport::WriteFile;

// A group archive as the client's loader reads it: one entry whose data is
// `text`, padded with "a" at its end to `size` bytes in all when that is
// larger. The data starts at byte kArchiveDataStart.
constexpr std::size_t kArchiveDataStart = 60;
std::string GroupArchive(const std::string& text, std::size_t size = 0);
// Entries below `root` that are staging or work files of a download.
std::vector<std::string> StagingLeft(const fs::path& root);
// How often `part` stands in `text` (not overlapping).
std::size_t Count(const std::string& text, const std::string& part);
// Waits (bounded) until every program this process has started has ended,
// so that what they record is complete; returns whether they all did.
bool WaitForChildrenToEnd(std::chrono::milliseconds limit = std::chrono::seconds(60));

const update::WebpullApi& Webpull();

class InstallFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  fs::path Install(const std::string& relative) const { return install_ / relative; }
  fs::path Served(const std::string& relative) const { return served_ / relative; }
  void WriteInstall(const std::string& relative, const std::string& data) const { WriteFile(Install(relative), data); }
  void WriteServed(const std::string& relative, const std::string& data) const { WriteFile(Served(relative), data); }

  // ver.lua on the server with every platform group at `version`, and the
  // installed game.ini of each group at the same version.
  void ServePlatformGroups(const std::string& version, const std::string& extraVerLua = "");
  void InstallGroup(const GroupDir& group, const std::string& version);
  // On top of those groups, a release with one changed listed file (c.dll,
  // installed "old c" at 1.0, served "new c" at 2.0) and one newer group
  // (hall_ui 1.0.1, served "new ui" over the installed "old ui").
  void ServeChangedFileAndGroup();

  // What the fake client and the open command have recorded.
  std::vector<std::string> ClientStarts() const { return ReadLines(base_ / "client_args.txt"); }
  std::vector<std::string> OpenedAddresses() const { return ReadLines(base_ / "opened.txt"); }
  // Both are separate processes started by this one: waits for `expected`
  // records, then for every started program to end, so that a start that
  // should not have happened (or one too many) shows in the result.
  std::vector<std::string> WaitForClientStarts(std::size_t expected) const;
  std::vector<std::string> WaitForOpened(std::size_t expected) const;

  fs::path base_, install_, served_;
  std::unique_ptr<testsupport::TestHttpServer> server_;
  fs::path oldWorkingDir_;
};

// The dialog's side of a pass, for running it without a window: a timer flag
// that the driver turns into polls, and the dialog's exits recorded.
class TestHost : public update::PassHost {
 public:
  void StartProgressTimer() override { timerRunning = true; }
  void StopProgressTimer() override { timerRunning = false; }
  void InvalidateProgressBand() override { ++invalidations; }
  void PostCancel() override {
    ++cancelsPosted;
    cancelPending = true;
  }
  void EndDialog(int result) override { endedWith = result; }
  bool ConfirmCancel() override {
    ++questions;
    return confirmAnswer;
  }

  bool timerRunning = false;
  bool cancelPending = false;
  int invalidations = 0;
  int cancelsPosted = 0;
  int endedWith = 0;
  int questions = 0;
  bool confirmAnswer = true;
};

// Runs the pass as the dialog would (posted messages, polls, the posted
// cancel command), quickly, until `done` holds or `limit` has passed.
bool Drive(update::CUpdatePass& pass, TestHost& host, const std::function<bool()>& done,
           std::chrono::milliseconds limit = std::chrono::seconds(90));
// A platform pass (or a game pass of `game`, part `mode`) set up as the
// dialog sets it up, patches and release checks included, without retries.
std::unique_ptr<update::CUpdatePass> MakeDialogPass(TestHost& host, std::string& pending,
                                                    const std::string& mode = "-a", const std::string& game = "");
// Starts the pass and drives it until it has ended the dialog or failed;
// returns what it wrote to standard error meanwhile.
std::string RunPassToEnd(update::CUpdatePass& pass, TestHost& host);

}  // namespace updatetest
