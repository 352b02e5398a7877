/*
 * Builds the stage on which the updater's tests run their passes, and drives those passes without
 * a window. SetUp lays out an install and a served folder under one scratch folder, starts the
 * server, then points the working directory and the program folder at the install; TearDown undoes
 * this. A test serves a release, makes a pass and hands it to RunPassToEnd, whose Drive loop turns
 * the flags in TestHost into polls and cancels until the pass ends or fails. The client and open
 * scripts append to text files under the scratch folder, which are read once the child processes
 * have ended.
 */
#include "update_fixture.h"

#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/program_folder.h"
#include "support/scratch_folder.h"
#include "resources/gxp_format.h"
#include "update/staging.h"
#include "update/release_check.h"

namespace updatetest {
namespace {

// One application object for the whole test program, as the updater has.
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // As the test runner sets them, also for a run by hand.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("GX_UNATTENDED", "1", 0);
    // QApplication keeps referring to argc and argv for its whole life, so they are static and not
    // locals of SetUp.
    static int argc = 1;
    static char name[] = "update_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QApplication> app_;
};
// GoogleTest takes ownership of the environment and deletes it; registering it from a static
// initialiser puts it in place before the tests run.
[[maybe_unused]] ::testing::Environment* const kQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

void MakeExecutable(const fs::path& path) {
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec,
                  fs::perm_options::replace);
}

}  // namespace

const std::vector<GroupDir>& PlatformGroups() {
  static const std::vector<GroupDir> groups = {{"hall_script", "hall/script"}, {"hall_image", "hall/image"},
                                               {"hall_ui", "hall/ui"},         {"hall_sound", "hall/sound"},
                                               {"hall_prop", "hall/prop"},     {"game_script", "game/script"},
                                               {"game_image", "game/image"},   {"game_ui", "game/ui"}};
  return groups;
}

// Padding applies when size exceeds the text plus the 60 bytes before it: for "new ui" and size
// 100 the data grows from 6 to 40 bytes. A size of 66 or less leaves that text as it is.
std::string GroupArchive(const std::string& text, std::size_t size) {
  std::string data = text;
  if (size > kArchiveDataStart + data.size()) data.resize(size - kArchiveDataStart, 'a');
  gxp::Header header;
  header.count = 1;
  header.dataBase = gxp::kRecordSize;
  const auto head = gxp::EncodeHeader(header);
  const auto record = gxp::EncodeRecord({NameHash("entry.lua"), static_cast<std::uint32_t>(data.size()), 0});
  return std::string(head.begin(), head.end()) + std::string(record.begin(), record.end()) + data;
}

std::vector<std::string> StagingLeft(const fs::path& root) {
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = entry.path().filename().string();
    if (update::StagingNameOf(name) || name.find(".part") != std::string::npos) left.push_back(entry.path().string());
  }
  return left;
}

// `part` must not be empty, since the search moves on by its length. In "aaaa" the part "aa" is
// found at 0 and 2, so the result is 2.
std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

const update::WebpullApi& Webpull() {
  static const std::unique_ptr<update::WebpullApi> api = [] {
    std::string error;
    auto loaded = update::WebpullApi::Load(WEBPULL_LIBRARY, &error);
    if (!loaded) ADD_FAILURE() << "cannot load " << WEBPULL_LIBRARY << ": " << error;
    return loaded;
  }();
  return *api;
}

void InstallFixture::SetUp() {
  base_ = testsupport::ScratchFolder("update_test");
  fs::remove_all(base_);
  install_ = base_ / "install";
  served_ = base_ / "served";
  fs::create_directories(install_);
  fs::create_directories(served_);
  // Started before update.ini is written, because its address goes into that file.
  server_ = std::make_unique<testsupport::TestHttpServer>(served_);

  WriteInstall("local.ini",
               "[Name]\r\nName=client\r\n[URL]\r\nHttp=http://127.0.0.1:1/page\r\ndown=http://127.0.0.1:1/down\r\n");
  // One download after the other, so that tests can name the order of the
  // requests; parallel passes are tested against nginx.
  WriteInstall("update.ini", "[ServerDX]\r\nAddress0=" + server_->Address() + "\r\n[Update]\r\nParallel=1\r\n");
  WriteInstall("client.exe", "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + (base_ / "client_args.txt").string() + "'\n");
  MakeExecutable(Install("client.exe"));
  WriteFile(base_ / "open.sh", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + (base_ / "opened.txt").string() + "'\n");
  MakeExecutable(base_ / "open.sh");
  ::setenv("GX_OPEN_COMMAND", (base_ / "open.sh").c_str(), 1);

  // Kept so that TearDown can leave the install folder before deleting it.
  oldWorkingDir_ = fs::current_path();
  fs::current_path(install_);
  platform::OverrideProgramFolderForTesting(install_);
}

void InstallFixture::TearDown() {
  platform::OverrideProgramFolderForTesting({});
  fs::current_path(oldWorkingDir_);
  server_.reset();
  ::unsetenv("GX_OPEN_COMMAND");
  // The client and the open command a pass started may still be writing
  // their records into the folder.
  WaitForChildrenToEnd();
  std::error_code ignored;
  // A failed test keeps its folder, so its files can still be looked at; an error while deleting
  // does not fail a good test.
  if (!HasFailure()) fs::remove_all(base_, ignored);
}

namespace {

// Children of this process that are still running (a child that has ended
// but is not yet reaped has done all it will do).
int RunningChildren() {
  const std::string self = std::to_string(::getpid());
  int running = 0;
  std::error_code ec;
  // The parent pid is compared, so only direct children count. If /proc cannot be opened the loop
  // does not run and the result is 0.
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    std::getline(in, stat);
    // pid (comm) state ppid ...: the name may hold blanks, so read after ')'.
    const std::size_t close = stat.rfind(')');
    // A process may end between the listing and the read; its line is then empty, has no ')' and
    // is skipped.
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 1));
    std::string state, ppid;
    fields >> state >> ppid;
    if (ppid == self && state != "Z" && state != "X") ++running;
  }
  return running;
}

std::vector<std::string> WaitForLines(const fs::path& file, std::size_t expected) {
  // The outcome of this wait is not checked, as a shortfall shows in the lines returned. With 0
  // expected there is nothing to wait for but the children.
  if (expected > 0) PumpUntil([&] { return ReadLines(file).size() >= expected; }, std::chrono::seconds(60));
  EXPECT_TRUE(WaitForChildrenToEnd());
  return ReadLines(file);
}

}  // namespace

bool WaitForChildrenToEnd(std::chrono::milliseconds limit) {
  return PumpUntil([] { return RunningChildren() == 0; }, limit);
}

std::vector<std::string> InstallFixture::WaitForClientStarts(std::size_t expected) const {
  return WaitForLines(base_ / "client_args.txt", expected);
}

std::vector<std::string> InstallFixture::WaitForOpened(std::size_t expected) const {
  return WaitForLines(base_ / "opened.txt", expected);
}

void InstallFixture::InstallGroup(const GroupDir& group, const std::string& version) {
  WriteInstall(group.dir + "/game.ini", "[VERSION]\r\nversion=" + version + "\r\ngame=" + group.key + "\r\n");
}

void InstallFixture::ServeChangedFileAndGroup() {
  std::string verLua = ReadFile(Served("ver.lua"));
  // Needs ver.lua already served with hall_ui at 1.0.0, so ServePlatformGroups("1.0.0") must come
  // first; 13 is the length of the text replaced. Without that text find gives npos and replace
  // throws.
  verLua.replace(verLua.find("hall_ui=1.0.0"), 13, "hall_ui=1.0.1");
  WriteServed("ver.lua", verLua);
  WriteServed("hall/ui/ui.gxp", GroupArchive("new ui"));
  WriteInstall("hall/ui/ui.gxp", "old ui");
  WriteServed("verser.ini", "[vers]\r\nc.dll=2.0\r\n");
  WriteServed("c.dll", "new c");
  WriteInstall("c.dll", "old c");
}

void InstallFixture::ServePlatformGroups(const std::string& version, const std::string& extraVerLua) {
  std::string verLua = "[vers]\r\n";
  for (const GroupDir& group : PlatformGroups()) {
    verLua += group.key + "=" + version + "\r\n";
    InstallGroup(group, version);
  }
  WriteServed("ver.lua", verLua + extraVerLua);
}

bool Drive(update::CUpdatePass& pass, TestHost& host, const std::function<bool()>& done,
           std::chrono::milliseconds limit) {
  auto nextPoll = std::chrono::steady_clock::now();
  return PumpUntil(
      [&] {
        if (host.cancelPending) {
          // Cleared before the call, so that a cancel posted from within OnCancel is kept for the
          // next round.
          host.cancelPending = false;
          pass.OnCancel();
        }
        // Stands in for the dialog's timer: at most one poll in 20 ms while the pass has the timer
        // running.
        if (host.timerRunning && std::chrono::steady_clock::now() >= nextPoll) {
          nextPoll = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
          pass.PollProgress();
        }
        return done();
      },
      limit);
}

std::unique_ptr<update::CUpdatePass> MakeDialogPass(TestHost& host, std::string& pending, const std::string& mode,
                                                    const std::string& game) {
  auto pass = std::make_unique<update::CUpdatePass>(host, &Webpull(), pending);
  pass->SetArguments(mode, game);
  pass->ResetRunState();
  pass->ReadServer();
  pass->SetRetryDelays({});
  pass->EnablePatches();
  update::UseReleaseCheck(*pass);
  return pass;
}

std::string RunPassToEnd(update::CUpdatePass& pass, TestHost& host) {
  ::testing::internal::CaptureStderr();
  pass.StartPass();
  // An endedWith of 0 means the dialog is still open, so the host must be fresh and the pass
  // without failures, or this stops waiting at once.
  const bool settled = Drive(pass, host, [&] { return host.endedWith != 0 || pass.FailedPasses() > 0; });
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(settled) << log;
  return log;
}

}  // namespace updatetest
