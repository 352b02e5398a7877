// The installed updater against a misbehaving server: ended with SIGKILL at
// chosen points of a download (the server holds the answer at a chosen byte
// and the test waits for that), cut and length-less answers, a server that
// is down, links in the install folder, long names, a folder it cannot
// write, and a replacement of its own files that was stopped half-way.
#include <algorithm>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/fault_server.h"
#include "platform/paths.h"
#include "update/install_dir.h"
#include "update/staging.h"
#include "process_fixture.h"

namespace updatetest {
namespace {

using namespace std::chrono_literals;

std::int64_t LargestStaging(const fs::path& root) {
  std::int64_t largest = -1;
  for (const std::string& path : StagingLeft(root)) {
    if (path.find(".part") != std::string::npos) largest = std::max<std::int64_t>(largest, fs::file_size(path));
  }
  return largest;
}

// A whole archive of `size` bytes whose data starts with `mark`.
std::string Archive(const std::string& mark, std::size_t size) { return GroupArchive(mark, size); }

class InterruptionTest : public ProcessFixture {
 protected:
  void SetUp() override {
    ProcessFixture::SetUp();
    faults_ = std::make_unique<testsupport::FaultServer>(served_, base_ / "control");
    ASSERT_TRUE(faults_->Running());
    UseServer(faults_->Address(), "");
    // The client records how it was started and what it finds of the hall's scripts.
    WriteInstall("client.exe", "#!/bin/sh\nprintf '%s|%s|%s\\n' \"$*\" \"$(tail -c +" +
                                   std::to_string(kArchiveDataStart + 1) +
                                   " hall/script/script.gxp | head -c 8)\" "
                                   "\"$(wc -c < hall/script/script.gxp)\" >> '" +
                                   (base_ / "client_args.txt").string() + "'\n");
    ServePlatformGroups("1.0.0");
    WriteServed("verser.ini", "[vers]\r\n");
  }
  void TearDown() override {
    if (faults_) faults_->Release();
    if (group_ > 0 && !WaitForGroup(1s)) KillUpdater();
    faults_.reset();  // the server is a child too: it ends before the folder goes
    ProcessFixture::TearDown();
  }

  void UseServer(const std::string& address, const std::string& extra) {
    // One download after the other: the tests stop the pass at a named file.
    WriteInstall("update.ini", "[ServerDX]\r\nAddress0=" + address + "\r\n[Update]\r\nParallel=1\r\n" + extra);
  }

  // Starts a platform pass, waits until the server holds `path` at its
  // stall point and the bytes before it are in the work file, and ends the
  // updater there with SIGKILL.
  void KillWhileHeld(const std::string& path, std::int64_t at) {
    StartUpdater("-a");
    ASSERT_TRUE(faults_->WaitForStall(path)) << ErrorOutput();
    if (at > 0) {
      ASSERT_TRUE(PumpUntil([&] { return LargestStaging(install_) == at; }, 60s)) << LargestStaging(install_);
    }
    KillUpdater();
  }

  std::unique_ptr<testsupport::FaultServer> faults_;
};

// A group's new archive, the updater killed at several points of its
// download, then a second pass: the client always finds a whole archive.
class GroupKillTest : public InterruptionTest, public ::testing::WithParamInterface<std::int64_t> {};

TEST_P(GroupKillTest, AKilledGroupDownloadLeavesTheOldGroupAndTheNextPassFinishesIt) {
  const std::int64_t at = GetParam();
  const std::string oldArchive = Archive("OLDSCRPT", 4000);
  const std::string newArchive = Archive("NEWSCRPT", 600 * 1024);
  WriteInstall("hall/script/script.gxp", oldArchive);
  WriteInstall("hall/script/image.gxp", "stray archive of an older layout");
  std::string verLua = ReadFile(Served("ver.lua"));
  verLua.replace(verLua.find("hall_script=1.0.0"), 17, "hall_script=1.0.1");
  WriteServed("ver.lua", verLua);
  WriteServed("hall/script/script.gxp", newArchive);
  faults_->SetFaults("{\"/hall/script/script.gxp\": {\"stall_at\": " + std::to_string(at) + "}}");

  KillWhileHeld("/hall/script/script.gxp", at);
  EXPECT_EQ(ReadFile(Install("hall/script/script.gxp")), oldArchive);
  EXPECT_EQ(update::ReadIniValue(Install("hall/script/game.ini"), "VERSION", "version"), "1.0.0");
  EXPECT_TRUE(ClientStarts().empty());

  faults_->SetFaults("{}");
  EXPECT_EQ(RunUpdater("-a", "Update.exe", "second_err.txt"), 0);
  ASSERT_TRUE(WaitForGroup(60s));
  EXPECT_EQ(ClientStarts(), std::vector<std::string>{"-n|NEWSCRPT|" + std::to_string(newArchive.size())})
      << ErrorOutput("second_err.txt");
  EXPECT_EQ(ReadFile(Install("hall/script/script.gxp")), newArchive);
  EXPECT_EQ(update::ReadIniValue(Install("hall/script/game.ini"), "VERSION", "version"), "1.0.1");
  EXPECT_FALSE(fs::exists(Install("hall/script/image.gxp")));
  EXPECT_TRUE(StagingLeft(install_).empty());
  const auto requests = faults_->Requests();
  ASSERT_GE(requests.size(), 2u);
  EXPECT_EQ(requests.back().path, "/hall/script/script.gxp");
  EXPECT_EQ(requests.back().range, at > 0 ? "bytes=" + std::to_string(at) + "-" : "");
}

INSTANTIATE_TEST_SUITE_P(Points, GroupKillTest, ::testing::Values(0, 1, 64 * 1024, 600 * 1024 - 1),
                         [](const auto& info) { return "at_" + std::to_string(info.param); });

class ListedFileKillTest : public InterruptionTest, public ::testing::WithParamInterface<std::int64_t> {};

TEST_P(ListedFileKillTest, AKilledListedFileDownloadKeepsTheInstalledFileAndIsResumed) {
  const std::int64_t at = GetParam();
  const std::string data = Archive("NEWLIB", 500 * 1024);
  WriteServed("verser.ini", "[vers]\r\nlib\\big.dll=2.0\r\nafter.txt=2.0\r\n");
  WriteServed("lib/big.dll", data);
  WriteServed("after.txt", "after");
  WriteInstall("lib/big.dll", "installed library");
  WriteInstall("vercli.ini", "[vers]\r\nlib\\big.dll=1.0\r\n");
  faults_->SetFaults("{\"/lib/big.dll\": {\"stall_at\": " + std::to_string(at) + "}}");
  KillWhileHeld("/lib/big.dll", at);
  EXPECT_EQ(ReadFile(Install("lib/big.dll")), "installed library");
  EXPECT_EQ(update::ReadIniValue(Install("vercli.ini"), "vers", "lib\\big.dll"), "1.0");

  faults_->SetFaults("{}");
  EXPECT_EQ(RunUpdater("-a", "Update.exe", "second_err.txt"), 0);
  ASSERT_TRUE(WaitForGroup(60s));
  EXPECT_EQ(ReadFile(Install("lib/big.dll")), data);
  EXPECT_EQ(update::ReadIniValue(Install("vercli.ini"), "vers", "lib\\big.dll"), "2.0");
  EXPECT_EQ(ReadFile(Install("after.txt")), "after");
  EXPECT_TRUE(StagingLeft(install_).empty());
  EXPECT_EQ(ClientStarts().size(), 1u);
  std::string lastRange = "none";
  for (const auto& request : faults_->Requests()) {
    if (request.path == "/lib/big.dll") lastRange = request.range;
  }
  EXPECT_EQ(lastRange, at > 0 ? "bytes=" + std::to_string(at) + "-" : "");
}

INSTANTIATE_TEST_SUITE_P(Points, ListedFileKillTest, ::testing::Values(0, 1, 200000, 500 * 1024 - 1),
                         [](const auto& info) { return "at_" + std::to_string(info.param); });

// A server that stops sending in the middle of a file is given up on after
// [Update] LowSpeedTime seconds below LowSpeedLimit bytes a second, and the
// file is asked for again, instead of the pass waiting for ever.
TEST_F(InterruptionTest, AStalledDownloadFailsAfterTheLowSpeedTime) {
  UseServer(faults_->Address(), "[Update]\r\nLowSpeedLimit=100000\r\nLowSpeedTime=1\r\n");
  WriteServed("verser.ini", "[vers]\r\nlib.dll=2.0\r\n");
  WriteServed("lib.dll", Archive("NEWLIB", 300 * 1024));
  faults_->SetFaults("{\"/lib.dll\": {\"stall_at\": 65536}}");
  StartUpdater("-a");
  ASSERT_TRUE(faults_->WaitForStall("/lib.dll")) << ErrorOutput();
  auto asked = [&] {
    const auto paths = faults_->RequestedPaths();
    return std::count(paths.begin(), paths.end(), "/lib.dll");
  };
  // The library's own default (30 s) would take over half a minute.
  EXPECT_TRUE(testsupport::WaitFor([&] { return asked() >= 2; }, 25s)) << ErrorOutput();
  EXPECT_FALSE(fs::exists(Install("lib.dll")));
}

// A stop request (a session that ends, a service manager, Ctrl+C) ends the
// updater in its normal order: the download's work file stays for the next
// pass, the log says why it ended, the exit code is 0 and no client starts.
class StopSignalTest : public InterruptionTest, public ::testing::WithParamInterface<int> {};

TEST_P(StopSignalTest, EndsTheUpdaterInOrderAndTheNextPassResumes) {
  constexpr std::int64_t kAt = 64 * 1024;
  const std::string data = Archive("NEWLIB", 300 * 1024);
  WriteServed("verser.ini", "[vers]\r\nlib.dll=2.0\r\n");
  WriteServed("lib.dll", data);
  faults_->SetFaults("{\"/lib.dll\": {\"stall_at\": " + std::to_string(kAt) + "}}");
  const pid_t pid = StartUpdater("-a");
  ASSERT_TRUE(faults_->WaitForStall("/lib.dll")) << ErrorOutput();
  ASSERT_TRUE(testsupport::WaitFor([&] { return LargestStaging(install_) == kAt; }, 60s)) << LargestStaging(install_);
  ASSERT_EQ(::kill(pid, GetParam()), 0);
  EXPECT_EQ(WaitForUpdater(pid, "Update.exe -a"), 0) << ErrorOutput();
  ASSERT_TRUE(WaitForGroup(60s));
  EXPECT_NE(ReadFile(Install("update.log")).find("update: stopped by a termination request"), std::string::npos)
      << ReadFile(Install("update.log"));
  EXPECT_EQ(LargestStaging(install_), kAt);
  EXPECT_FALSE(fs::exists(Install("lib.dll")));
  EXPECT_TRUE(ClientStarts().empty());

  faults_->SetFaults("{}");
  EXPECT_EQ(RunUpdater("-a", "Update.exe", "second_err.txt"), 0);
  ASSERT_TRUE(WaitForGroup(60s));
  EXPECT_EQ(ReadFile(Install("lib.dll")), data);
  EXPECT_EQ(faults_->Requests().back().range, "bytes=" + std::to_string(kAt) + "-");
  EXPECT_EQ(ClientStarts().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignalTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& info) { return std::string(::sigabbrev_np(info.param)); });

// A disk that fills during a group's download: the old group stays whole,
// nothing is left half-written, and a pass with room completes it.
TEST_F(InterruptionTest, AFullDiskLosesNothing) {
  const std::string oldArchive = Archive("OLDSCRPT", 4000);
  const std::string newArchive = Archive("NEWSCRPT", 600 * 1024);
  WriteInstall("hall/script/script.gxp", oldArchive);
  std::string verLua = ReadFile(Served("ver.lua"));
  verLua.replace(verLua.find("hall_script=1.0.0"), 17, "hall_script=1.0.1");
  WriteServed("ver.lua", verLua);
  WriteServed("hall/script/script.gxp", newArchive);
  StartUpdater("-a", "Update.exe", "full_err.txt", -1, 256 * 1024);
  const std::string box = "message box: 确定 | 下载失败，请从网站下载或重新尝试！";
  ASSERT_TRUE(PumpUntil([&] { return ErrorOutput("full_err.txt").find(box) != std::string::npos; }, 60s))
      << ErrorOutput("full_err.txt");
  KillUpdater();
  EXPECT_EQ(ReadFile(Install("hall/script/script.gxp")), oldArchive);
  EXPECT_EQ(update::ReadIniValue(Install("hall/script/game.ini"), "VERSION", "version"), "1.0.0");
  EXPECT_TRUE(StagingLeft(install_).empty());
  EXPECT_TRUE(ClientStarts().empty());

  EXPECT_EQ(RunUpdater("-a", "Update.exe", "second_err.txt"), 0);
  ASSERT_TRUE(WaitForGroup(60s));
  EXPECT_EQ(ReadFile(Install("hall/script/script.gxp")), newArchive);
  EXPECT_EQ(ClientStarts(), std::vector<std::string>{"-n|NEWSCRPT|" + std::to_string(newArchive.size())});
}

// Answers the library cannot take as whole never reach the installation;
// a cut it recovers from is no error for the player.
struct AnswerCase {
  const char* name;
  const char* faults;  // for "/f.dat"
  bool installed;
};
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class AnswerTest : public InterruptionTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(AnswerTest, OnlyWholeFilesAreInstalledAndRecorded) {
  const AnswerCase& c = GetParam();
  const std::string data = Archive("NEWF", 300 * 1024);
  WriteServed("verser.ini", "[vers]\r\nf.dat=2.0\r\n");
  WriteServed("f.dat", data);
  WriteInstall("f.dat", "installed");
  faults_->SetFaults(std::string("{\"/f.dat\": ") + c.faults + "}");
  const pid_t pid = StartUpdater("-a");
  if (c.installed) {
    EXPECT_EQ(WaitForUpdater(pid, "the updater"), 0);
    ASSERT_TRUE(WaitForGroup(60s));
    EXPECT_EQ(ReadFile(Install("f.dat")), data);
    EXPECT_EQ(update::ReadIniValue(Install("vercli.ini"), "vers", "f.dat"), "2.0");
    EXPECT_EQ(ErrorOutput().find("message box:"), std::string::npos) << ErrorOutput();
    EXPECT_TRUE(OpenedAddresses().empty());
    EXPECT_EQ(ClientStarts().size(), 1u);
  } else {
    // The pass fails, says so (the box comes last) and waits to try again.
    const std::string box = "message box: 确定 | 下载失败，请从网站下载或重新尝试！";
    ASSERT_TRUE(PumpUntil([&] { return ErrorOutput().find(box) != std::string::npos; }, 60s)) << ErrorOutput();
    KillUpdater();
    EXPECT_NE(ErrorOutput().find("update: download failed: "), std::string::npos);
    EXPECT_EQ(ReadFile(Install("f.dat")), "installed");
    EXPECT_EQ(update::ReadIniValue(Install("vercli.ini"), "vers", "f.dat"), "");
    EXPECT_TRUE(ClientStarts().empty());
  }
  EXPECT_TRUE(StagingLeft(install_).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, AnswerTest,
    ::testing::Values(AnswerCase{"close_delimited_cut", "{\"no_length\": true, \"cut_after\": 100000}", false},
                      AnswerCase{"close_delimited_whole", "{\"no_length\": true}", false},
                      AnswerCase{"cut_and_recovered", "{\"cut_after\": 100000, \"cut_times\": 2}", true},
                      AnswerCase{"range_answered_whole",
                                 "{\"cut_after\": 100000, \"cut_times\": 1, \"ignore_range\": true}", true},
                      AnswerCase{"chunked", "{\"chunked\": true}", true}),
    [](const auto& info) { return std::string(info.param.name); });

// The new updater was fetched, the pass was ended before the new library came.
TEST_F(InterruptionTest, AnInterruptedSelfReplacementCompletesOnTheNextPass) {
  WriteServed("verser.ini", "[vers]\r\nupdate1.exe=2.0\r\nWebpull1.dll=2.0\r\n");
  const std::string newUpdater = ReadFile(UPDATE_PROGRAM) + "\nGX-NEW-UPDATER\n";
  const std::string newLibrary = ReadFile(WEBPULL_LIBRARY) + "\nGX-NEW-WEBPULL\n";
  WriteServed("update1.exe", newUpdater);
  WriteServed("Webpull1.dll", newLibrary);
  faults_->SetFaults("{\"/Webpull1.dll\": {\"stall_at\": 100000}}");
  KillWhileHeld("/Webpull1.dll", 100000);
  ASSERT_EQ(EntriesNamed("update1.exe").size(), 1u);
  EXPECT_EQ(update::ReadIniValue(Install("vercli.ini"), "vers", "update1.exe"), "2.0");

  faults_->SetFaults("{}");
  EXPECT_EQ(RunUpdater("-a", "Update.exe", "second_err.txt"), 0);
  ASSERT_TRUE(PumpUntil([&] { return ClientStarts().size() == 1; }, 120s)) << ErrorOutput("second_err.txt");
  ASSERT_TRUE(WaitForGroup(120s));
  EXPECT_EQ(ReadFile(platform::NativePathUtf8(Install("Update.exe").string())), newUpdater);
  EXPECT_EQ(ReadFile(Install("Webpull.dll")), newLibrary);
  EXPECT_TRUE(EntriesNamed("update1.exe").empty());
  EXPECT_TRUE(EntriesNamed("Webpull1.dll").empty());
  EXPECT_TRUE(EntriesNamed("~Webpull.dll").empty());
  EXPECT_TRUE(StagingLeft(install_).empty());
}

// What a replacement stopped at each of its steps leaves behind; the client
// then starts "Update.exe" again, which must complete it.
struct ReplacementState {
  const char* name;
  const char* library;    // "Webpull.dll" holds the "old" or the "new" library, or "" none
  bool newLibraryBeside;  // "Webpull1.dll" holds the new library
  bool movedAside;        // "~Webpull.dll" holds the old library
  bool newUpdater;        // "update1.exe" is there
};
void PrintTo(const ReplacementState& c, std::ostream* os) { *os << c.name; }

class ReplacementStateTest : public InterruptionTest, public ::testing::WithParamInterface<ReplacementState> {};

TEST_P(ReplacementStateTest, AReplacementStoppedAtAnyStepCompletes) {
  const ReplacementState& c = GetParam();
  WriteServed("verser.ini", "[vers]\r\nupdate1.exe=2.0\r\nWebpull1.dll=2.0\r\n");
  WriteInstall("vercli.ini", "[vers]\r\nupdate1.exe=2.0\r\nWebpull1.dll=2.0\r\n");
  const std::string newUpdater = ReadFile(UPDATE_PROGRAM) + "\nGX-NEW-UPDATER\n";
  const std::string oldLibrary = ReadFile(WEBPULL_LIBRARY);
  const std::string newLibrary = oldLibrary + "\nGX-NEW-WEBPULL\n";
  auto place = [&](const char* name, const std::string& data) {
    fs::remove(Install(name));
    WriteInstall(name, data);
    fs::permissions(Install(name), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  };
  fs::remove(Install("Webpull.dll"));
  if (std::string(c.library) == "old") place("Webpull.dll", oldLibrary);
  if (std::string(c.library) == "new") place("Webpull.dll", newLibrary);
  if (c.newLibraryBeside) place("Webpull1.dll", newLibrary);
  if (c.movedAside) place("~Webpull.dll", oldLibrary);
  if (c.newUpdater) place("update1.exe", newUpdater);
  if (!c.newUpdater) place("Update.exe", newUpdater);  // it has taken the old one's name

  EXPECT_EQ(RunUpdater("-a"), 0);
  ASSERT_TRUE(PumpUntil([&] { return ClientStarts().size() == 1; }, 120s)) << ErrorOutput();
  ASSERT_TRUE(WaitForGroup(120s));
  EXPECT_EQ(ReadFile(platform::NativePathUtf8(Install("Update.exe").string())), newUpdater) << ErrorOutput();
  EXPECT_EQ(ReadFile(Install("Webpull.dll")), newLibrary);
  EXPECT_TRUE(EntriesNamed("update1.exe").empty());
  EXPECT_TRUE(EntriesNamed("Webpull1.dll").empty());
  EXPECT_TRUE(EntriesNamed("~Webpull.dll").empty());
  EXPECT_EQ(EntriesNamed("update.exe").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Steps, ReplacementStateTest,
                         ::testing::Values(
                             // Both files fetched and recorded; the swap never began.
                             ReplacementState{"fetched", "old", true, false, true},
                             // The library in use moved aside, the new one not yet placed.
                             ReplacementState{"moved_aside", "", true, true, true},
                             // Both moves done, the new updater not yet started (or ended before it took its name).
                             ReplacementState{"swapped", "new", false, true, true},
                             // A copy left by an earlier, broken swap.
                             ReplacementState{"left_over_copy", "old", true, true, true},
                             // The new updater took its name but was ended before it removed the leftovers.
                             ReplacementState{"renamed", "new", false, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InterruptionTest, ALinkedFolderIsNeverWrittenThrough) {
  const fs::path outside = base_ / "outside";
  fs::create_directories(outside);
  fs::create_symlink(outside, Install("link"));
  WriteServed("verser.ini", "[vers]\r\nlink\\x.dat=1.0\r\nlink\\deep\\y.dat=1.0\r\nok.dat=1.0\r\n");
  WriteServed("link/x.dat", "x");
  WriteServed("link/deep/y.dat", "y");
  WriteServed("ok.dat", "ok");
  EXPECT_EQ(RunUpdater("-a"), 0);
  ASSERT_TRUE(WaitForGroup(60s));
  EXPECT_TRUE(fs::is_empty(outside));
  EXPECT_EQ(ReadFile(Install("ok.dat")), "ok");
  const std::string log = ErrorOutput();
  EXPECT_NE(log.find("update: skipping link\\x.dat: "), std::string::npos) << log;
  EXPECT_NE(log.find("is a symbolic link"), std::string::npos) << log;
  EXPECT_EQ(update::ReadIniValue(Install("vercli.ini"), "vers", "link\\x.dat"), "");
  EXPECT_EQ(ClientStarts().size(), 1u);
}

TEST_F(InterruptionTest, AListedNameOf250BytesDownloads) {
  const std::string name = std::string(246, 'L') + ".dat";
  WriteServed("verser.ini", "[vers]\r\nsub\\" + name + "=1.0\r\n");
  WriteServed("sub/" + name, "long");
  EXPECT_EQ(RunUpdater("-a"), 0);
  ASSERT_TRUE(WaitForGroup(60s));
  EXPECT_EQ(ReadFile(Install("sub/" + name)), "long") << ErrorOutput();
  EXPECT_EQ(update::ReadIniValue(Install("vercli.ini"), "vers", "sub\\" + name), "1.0");
  EXPECT_TRUE(StagingLeft(install_).empty());
}

TEST_F(InterruptionTest, AServerThatIsDownIsTriedAgainByItself) {
  faults_->SetFaults("{\"/ver.lua\": {\"status\": 503}}");
  const pid_t pid = StartUpdater("-a");
  ASSERT_TRUE(PumpUntil(
      [&] {
        return ErrorOutput().find("update: download failed: http://" + faults_->Address() + "/ver.lua") !=
               std::string::npos;
      },
      60s));
  faults_->SetFaults("{}");
  EXPECT_EQ(WaitForUpdater(pid, "the updater"), 0);
  ASSERT_TRUE(WaitForGroup(60s));
  const std::string log = ErrorOutput();
  EXPECT_NE(log.find("update: trying the pass again"), std::string::npos) << log;
  EXPECT_EQ(ClientStarts().size(), 1u);
  std::size_t verLua = 0;
  for (const std::string& path : faults_->RequestedPaths()) verLua += path == "/ver.lua";
  EXPECT_EQ(verLua, 4u);  // three attempts, then the pass again
}

TEST_F(InterruptionTest, AllowOfflineStartsTheClientAfterTheFirstFailedPass) {
  UseServer("127.0.0.1:" + std::to_string(testsupport::TestHttpServer::UnusedPort()), "AllowOffline=1\r\n");
  EXPECT_EQ(RunUpdater("-a"), 0);
  ASSERT_TRUE(WaitForGroup(60s));
  EXPECT_EQ(ClientStarts().size(), 1u) << ErrorOutput();
  EXPECT_EQ(ClientStarts().front().rfind("-n|", 0), 0u);
  EXPECT_NE(ErrorOutput().find("update: playing offline after a failed pass"), std::string::npos);
}

TEST_F(InterruptionTest, EveryLineIsKeptInTheLogWithThePreviousRunBesideIt) {
  EXPECT_EQ(RunUpdater("-a"), 0);
  ASSERT_TRUE(WaitForGroup(60s));
  const std::string first = ReadFile(Install("update.log"));
  EXPECT_NE(first.find("update: group hall_script"), std::string::npos) << first;
  EXPECT_NE(ErrorOutput().find(first.substr(0, first.find('\n'))), std::string::npos);
  EXPECT_EQ(RunUpdater("-a", "Update.exe", "second_err.txt"), 0);
  ASSERT_TRUE(WaitForGroup(60s));
  EXPECT_EQ(ReadFile(Install("update.log.1")), first);
  EXPECT_NE(ReadFile(Install("update.log")).find("update: group game_ui"), std::string::npos);
}

TEST_F(InterruptionTest, AFolderThatCannotBeWrittenIsNamedAndLeftAsItIs) {
  if (::geteuid() != 0) {
    fs::permissions(install_, fs::perms::owner_read | fs::perms::owner_exec);
  } else {
    // Root may write anywhere; another user may not write a folder of root's.
    fs::permissions(base_, fs::perms(0755));
    fs::permissions(install_, fs::perms(0755));
    for (const auto& entry : fs::recursive_directory_iterator(install_)) fs::permissions(entry.path(), fs::perms(0755));
    // The client records into a file of the test, which that user may write.
    for (const char* file : {"client_args.txt", "opened.txt"}) {
      WriteFile(base_ / file, "");
      ::chown((base_ / file).c_str(), 65534, 65534);
    }
  }
  std::string verLua = ReadFile(Served("ver.lua"));
  verLua.replace(verLua.find("hall_script=1.0.0"), 17, "hall_script=1.0.1");
  WriteServed("ver.lua", verLua);
  WriteServed("hall/script/script.gxp", Archive("NEWSCRPT", 1000));
  WriteInstall("hall/script/script.gxp", Archive("OLDSCRPT", 1000));
  const std::string errFile = "readonly_err.txt";
  ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  EXPECT_EQ(RunUpdater("-a", "Update.exe", errFile, ::geteuid() == 0 ? 65534 : -1), 0);
  ASSERT_TRUE(WaitForGroup(60s));
  fs::permissions(install_, fs::perms::owner_all);
  const std::string log = ErrorOutput(errFile);
  const std::string folder = update::GetInstallDir();
  EXPECT_EQ(Count(log, "update: the install folder " + folder + " cannot be written"), 1u) << log;
  EXPECT_NE(log.find("message box: 确定 | 无法写入安装文件夹 " + folder), std::string::npos) << log;
  EXPECT_EQ(log.find("下载失败"), std::string::npos) << log;
  EXPECT_EQ(ReadFile(Install("hall/script/script.gxp")), Archive("OLDSCRPT", 1000));
  EXPECT_TRUE(faults_->RequestedPaths().empty());
  EXPECT_EQ(ClientStarts().size(), 1u);
}

}  // namespace
}  // namespace updatetest
