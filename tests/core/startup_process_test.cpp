// The start-up sequence of the real client, run as separate processes in a
// test copy of an installation folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>

#include "test_support.h"
#include "support/child_processes.h"
#include "support/qt_app.h"
#include "support/files.h"
#include "support/temp_folder.h"
#include "support/wait.h"

extern char** environ;

namespace {

using coretest::Installation;
using coretest::RunProcess;
using testsupport::ChildrenNamed;
using testsupport::ReadFile;

const std::string kDamagedBox = "message box: 错误 | 更新程序损坏，请您重新安装客户端！";

class StartupProcessTest : public ::testing::Test {
 protected:
  void SetUp() override { testsupport::App(); }
};

// net.txt is made right after the stop request is being caught, so once it
// is there (and empty) a stop request must end the client in order.
std::function<bool()> NetTxtReady(const std::filesystem::path& folder) {
  return [file = folder / "net.txt"] {
    std::error_code ec;
    return std::filesystem::exists(file, ec) && std::filesystem::file_size(file, ec) == 0;
  };
}

struct HandOffCase {
  std::vector<std::string> args;
  bool startsUpdater;
};

TEST_F(StartupProcessTest, UpdaterHandOffFollowsTheNoUpdateFlag) {
  const std::vector<HandOffCase> cases = {
      {{}, true},
      {{"-a"}, true},
      {{"-n"}, false},
      {{"-nx"}, false},
      {{"--weird", "/n", "-N"}, true},         // unknown arguments: the updater runs
      {{"first", "-nothing", "last"}, false},  // any argument beginning with "-n"
      {{"-n x"}, false},                       // one argument with a blank, quoted on the way
  };
  for (const HandOffCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    // Without Update.exe an attempted start shows the box at once, so a run
    // that skips the updater is told apart without waiting.
    Installation missing("安装 目录", false);
    // A run that skips the updater waits in its login dialog until stopped.
    coretest::ProcessResult run =
        RunProcess(missing.client, c.args, missing.Env(), c.startsUpdater ? nullptr : NetTxtReady(missing.folder));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.standardError.find(kDamagedBox) != std::string::npos, c.startsUpdater) << run.standardError;

    if (!c.startsUpdater) continue;
    Installation present;
    run = RunProcess(present.client, c.args, present.Env());
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.standardError.find("message box:"), std::string::npos) << run.standardError;
    ASSERT_TRUE(testsupport::WaitFor([&] { return std::filesystem::exists(present.UpdaterArgsFile()); }));
    EXPECT_EQ(ReadFile(present.UpdaterArgsFile()), "old\n-a\n");
  }
}

// Without a display neither the client nor the updater it would start can
// show anything: one line naming the variables, a failed exit, no updater.
TEST_F(StartupProcessTest, WithoutADisplayOneLineSaysWhatToSet) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"-n"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    Installation install;
    coretest::ProcessResult run =
        RunProcess(install.client, args, install.Env({"QT_QPA_PLATFORM=", "DISPLAY=", "WAYLAND_DISPLAY="}));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.standardError.rfind("hallclient: no display to open windows on (neither DISPLAY nor WAYLAND_DISPLAY "
                                      "is set): ",
                                      0),
              0u)
        << run.standardError;
    EXPECT_EQ(std::count(run.standardError.begin(), run.standardError.end(), '\n'), 1) << run.standardError;
    EXPECT_FALSE(std::filesystem::exists(install.UpdaterArgsFile()));
  }
}

// As root the web engine's sandbox cannot run; the client turns it off for
// its web banner by itself, as the updater does, instead of ending.
TEST_F(StartupProcessTest, AsRootTheWebBannerRunsWithoutTheSandbox) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root meets the sandbox's refusal";
  if (std::getenv("QTWEBENGINE_DISABLE_SANDBOX") != nullptr) GTEST_SKIP() << "the sandbox is already off";
  Installation install;
  auto client = coretest::StartProcess(install.client, {"-n"}, install.Env({"GX_WEB_BANNER=1"}));
  const qint64 pid = client->processId();
  // The banner's page runs in web engine processes of the client's own.
  EXPECT_TRUE(testsupport::WaitFor(
      [&] { return client->state() != QProcess::Running || !ChildrenNamed(pid, "QtWebEngine").empty(); },
      std::chrono::seconds(60)));
  EXPECT_EQ(client->state(), QProcess::Running) << client->readAllStandardError().toStdString();
  client->terminate();
  ASSERT_TRUE(client->waitForFinished(30000));
  const std::string err = client->readAllStandardError().toStdString();
  EXPECT_EQ(client->exitCode(), 0) << err;
  EXPECT_EQ(err.find("Running as root without --no-sandbox"), std::string::npos) << err;
}

// The web engine's start-up report and the pages' console lines stay out of
// a start's output unless asked for; the client's own lines stay.
TEST_F(StartupProcessTest, TheWebEngineSaysOnlyWhatWasAskedFor) {
  struct Case {
    std::vector<std::string> env;
    bool report;  // the engine's "Init Parameters:" report is shown
  };
  const std::vector<Case> cases = {
      {{"GX_WEB_BANNER=1"}, false},
      {{"GX_WEB_BANNER=1", "GX_WEB_LOG=1"}, true},
      {{"GX_WEB_BANNER=1", "GX_DEV=1"}, true},  // development mode shows all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.env));
    Installation install;
    auto client = coretest::StartProcess(install.client, {"-n"}, install.Env(c.env));
    const qint64 pid = client->processId();
    EXPECT_TRUE(testsupport::WaitFor(
        [&] { return client->state() != QProcess::Running || !ChildrenNamed(pid, "QtWebEngine").empty(); },
        std::chrono::seconds(60)));
    client->terminate();
    ASSERT_TRUE(client->waitForFinished(30000));
    const std::string err = client->readAllStandardError().toStdString();
    EXPECT_EQ(client->exitCode(), 0) << err;
    EXPECT_EQ(err.find("Init Parameters:") != std::string::npos, c.report) << err;
    EXPECT_EQ(err.find("Sandboxing disabled by user.") != std::string::npos, c.report && ::geteuid() == 0) << err;
  }
}

TEST_F(StartupProcessTest, AnUpdaterThatCannotRunShowsTheBox) {
  Installation install("plain", true);
  std::filesystem::permissions(install.folder / "Update.exe", std::filesystem::perms::owner_read);
  coretest::ProcessResult run = RunProcess(install.client, {}, install.Env());
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.standardError.find(kDamagedBox), std::string::npos) << run.standardError;
}

TEST_F(StartupProcessTest, SecondCopyEndsAtOnceWhileTheFirstRuns) {
  Installation install;
  // The first copy waits in its login dialog.
  auto first = coretest::StartProcess(install.client, {"-n"}, install.Env());
  ASSERT_TRUE(testsupport::WaitFor([&] { return coretest::InstanceLockHeld(install.runtimeDir); }));

  // Without arguments it would start the updater; the second copy must end before that.
  coretest::ProcessResult second = RunProcess(install.client, {}, install.Env());
  ASSERT_TRUE(second.finished);
  EXPECT_EQ(second.exitCode, 0);
  EXPECT_EQ(second.standardError, "");
  EXPECT_FALSE(std::filesystem::exists(install.UpdaterArgsFile()));
  // So does one with "-n", which would otherwise open a second login dialog.
  second = RunProcess(install.client, {"-n"}, install.Env());
  ASSERT_TRUE(second.finished);
  EXPECT_EQ(second.exitCode, 0);
  EXPECT_EQ(second.standardError, "");
  // In development mode it says why, naming the copy that runs.
  second = RunProcess(install.client, {"-n"}, install.Env({"GX_DEV=1"}));
  ASSERT_TRUE(second.finished);
  EXPECT_EQ(second.exitCode, 0);
  const std::string folder = install.folder.string() + "/";
  EXPECT_EQ(second.standardError, "hallclient: already running (process " + std::to_string(first->processId()) + ", " +
                                      folder + "); this start ends\n");
  EXPECT_EQ(first->state(), QProcess::Running);
  // Stopped from outside, the first copy ends in order and lets the lock go.
  first->terminate();
  ASSERT_TRUE(first->waitForFinished(30000));
  EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(first->exitCode(), 0);
  EXPECT_FALSE(coretest::InstanceLockHeld(install.runtimeDir));

  // The lock goes with the first copy: a third one runs and hands over to the updater.
  coretest::ProcessResult third = RunProcess(install.client, {}, install.Env());
  ASSERT_TRUE(third.finished);
  ASSERT_TRUE(testsupport::WaitFor([&] { return std::filesystem::exists(install.UpdaterArgsFile()); }));
  EXPECT_EQ(ReadFile(install.UpdaterArgsFile()), "old\n-a\n");
}

TEST_F(StartupProcessTest, AStopRequestClosesTheDamagedUpdaterBox) {
  // Not unattended: the box waits for a person, offscreen, until the client is stopped.
  Installation install("plain", false);
  coretest::ProcessResult run =
      RunProcess(install.client, {}, install.Env({"GX_UNATTENDED=0"}), NetTxtReady(install.folder));
  EXPECT_TRUE(run.stoppedByTest);
  EXPECT_TRUE(run.Clean()) << run.standardError;
  EXPECT_EQ(run.standardError.find("message box:"), std::string::npos) << run.standardError;
}

TEST_F(StartupProcessTest, DownloadedUpdaterReplacesTheOldOne) {
  // The folder and file names are matched without regard to case.
  for (const char* downloaded : {"Update/Update.exe", "update/UPDATE.EXE"}) {
    SCOPED_TRACE(downloaded);
    Installation install;
    coretest::WriteFakeUpdater(install.folder / downloaded, "new");
    coretest::ProcessResult run = RunProcess(install.client, {"-n"}, install.Env(),
                                             [&] { return !std::filesystem::exists(install.folder / downloaded); });
    EXPECT_TRUE(run.Clean()) << run.standardError;
    EXPECT_FALSE(std::filesystem::exists(install.folder / downloaded));
    EXPECT_FALSE(std::filesystem::exists(install.folder / "update.exe"));  // no second copy beside it
    EXPECT_NE(ReadFile(install.folder / "Update.exe").find("'new'"), std::string::npos);

    // The new updater is the one the next start runs.
    run = RunProcess(install.client, {}, install.Env());
    ASSERT_TRUE(run.finished);
    ASSERT_TRUE(testsupport::WaitFor([&] { return std::filesystem::exists(install.UpdaterArgsFile()); }));
    EXPECT_EQ(ReadFile(install.UpdaterArgsFile()), "new\n-a\n");
  }
}

// The hand-off stages the new updater beside the old one and renames it
// over it: the updater that started this client may still run from its
// file, a planted link is replaced instead of written through, and what a
// stopped hand-off left is cleared.
TEST_F(StartupProcessTest, TheHandOffReplacesARunningUpdaterAndNoLinkTarget) {
  Installation install;
  const std::filesystem::path updater = install.folder / "Update.exe";
  const std::filesystem::path downloaded = install.folder / "Update/Update.exe";
  std::filesystem::copy_file("/bin/sleep", updater, std::filesystem::copy_options::overwrite_existing);
  const std::string program = updater.string();
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("60"), nullptr};
  pid_t running = 0;
  ASSERT_EQ(::posix_spawn(&running, program.c_str(), nullptr, nullptr, argv, environ), 0);
  // Running from its file: that file cannot be opened for writing.
  ASSERT_TRUE(testsupport::WaitFor([&] {
    const int fd = ::open(program.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
    return fd < 0 && errno == ETXTBSY;
  }));
  coretest::WriteFakeUpdater(downloaded, "new");
  const std::string leftover = "Update.exe.tmp99999999-0";
  testsupport::WriteFile(install.folder / leftover, "cut copy of a stopped hand-off");
  coretest::ProcessResult run =
      RunProcess(install.client, {"-n"}, install.Env(), [&] { return !std::filesystem::exists(downloaded); });
  ::kill(running, SIGKILL);
  ::waitpid(running, nullptr, 0);
  EXPECT_TRUE(run.Clean()) << run.standardError;
  EXPECT_FALSE(std::filesystem::exists(downloaded));
  EXPECT_NE(ReadFile(updater).find("'new'"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(install.folder / leftover));

  // A link in the updater's place: the file it names stays as it is.
  testsupport::TempFolder elsewhere;
  const std::filesystem::path target = elsewhere.Path() / "not-the-updater";
  testsupport::WriteFile(target, "someone else's file");
  std::filesystem::remove(updater);
  std::filesystem::create_symlink(target, updater);
  coretest::WriteFakeUpdater(downloaded, "newer");
  run = RunProcess(install.client, {"-n"}, install.Env(), [&] { return !std::filesystem::exists(downloaded); });
  EXPECT_TRUE(run.Clean()) << run.standardError;
  EXPECT_EQ(ReadFile(target), "someone else's file");
  EXPECT_FALSE(std::filesystem::is_symlink(updater));
  EXPECT_NE(ReadFile(updater).find("'newer'"), std::string::npos);
  // With the downloaded file's permissions: it still runs.
  EXPECT_NE(std::filesystem::status(updater).permissions() & std::filesystem::perms::owner_exec,
            std::filesystem::perms::none);
}

TEST_F(StartupProcessTest, RunWithNoUpdateFlagTruncatesNetTxtAndStopsInOrder) {
  Installation install;
  testsupport::WriteFile(install.folder / "net.txt", "left over from an earlier run");
  coretest::ProcessResult run =
      RunProcess(install.client, {"-n", "--unknown", "x y"}, install.Env(), NetTxtReady(install.folder));
  EXPECT_TRUE(run.Clean()) << run.standardError;
  ASSERT_TRUE(std::filesystem::exists(install.folder / "net.txt"));
  EXPECT_EQ(std::filesystem::file_size(install.folder / "net.txt"), 0u);
  EXPECT_FALSE(std::filesystem::exists(install.UpdaterArgsFile()));
  EXPECT_FALSE(coretest::InstanceLockHeld(install.runtimeDir));  // released on the way out
  // The login phase ended without a login: the main window (which opens the
  // engine's "log.txt") was never made.
  EXPECT_FALSE(std::filesystem::exists(install.folder / "log.txt"));
}

TEST_F(StartupProcessTest, BrokenOrMissingIniFilesDoNotStopTheClient) {
  Installation install;
  testsupport::WriteFile(install.folder / "local.ini", std::string("[Name\r\nName\r\n=\r\n\xff\xfe\x00[", 15));
  testsupport::WriteFile(install.folder / "game.ini", std::string("\xff\xfe[\0V\0", 6));  // UTF-16 cut mid-unit
  std::filesystem::remove(install.folder / "update.ini");
  std::filesystem::remove(install.folder / "reg.ini");
  std::filesystem::create_directory(install.folder / "reg.ini");  // a folder where a file was expected
  coretest::ProcessResult run = RunProcess(install.client, {"-n"}, install.Env(), NetTxtReady(install.folder));
  EXPECT_TRUE(run.Clean()) << run.standardError;
}

TEST_F(StartupProcessTest, ALockThatCannotBeMadeLetsTheClientRun) {
  Installation install;
  testsupport::WriteFile(install.runtimeDir / "not-a-folder", "");
  const std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + (install.runtimeDir / "not-a-folder").string()};
  for (int run = 0; run < 2; ++run) {  // without a lock, nothing keeps a second copy out
    std::filesystem::remove(install.folder / "net.txt");
    coretest::ProcessResult result = RunProcess(install.client, {"-n"}, env, NetTxtReady(install.folder));
    EXPECT_TRUE(result.Clean()) << result.standardError;
    EXPECT_NE(result.standardError.find("cannot create the single-instance lock"), std::string::npos)
        << result.standardError;
  }
}

TEST_F(StartupProcessTest, ReturnToLoginStartsAClientThatPassesTheInstanceCheck) {
  Installation install;
  const std::filesystem::path probe = install.folder / "probe.exe";
  std::filesystem::copy_file(GX_RETURN_PROBE_PATH, probe);
  coretest::ProcessResult run = RunProcess(probe, {}, install.Env());
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0) << run.standardError;
  // The probe's first run stays until its successor has reported.
  EXPECT_EQ(ReadFile(install.folder / "child.txt"), "-n acquired");
  EXPECT_EQ(ReadFile(install.folder / "parent.txt"), "held until the new client had the lock");
}

}  // namespace
