// The installed updater against nginx: parallel passes install exactly what
// one download after the other does, a pass killed anywhere is finished by
// the next one with every group whole, and an unchanged pass costs the
// server no list body (nor a pass with a changed file the body of an
// unchanged patch index).
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <sys/wait.h>

#include <map>
#include <random>

#include "nginx_server.h"
#include "process_fixture.h"
#include "update/ed25519.h"
#include "update/manifest.h"
#include "update/patch_index.h"
#include "update/sha256.h"
#include "update/staging.h"

namespace updatetest {
namespace {

using namespace std::chrono_literals;

constexpr int kListedFiles = 24;
const std::vector<std::string> kChangedGroups = {"hall/script", "hall/ui", "game/image"};

// Every file below `root` with its bytes, but the updater's own logs.
std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const std::string relative = fs::relative(entry.path(), root).string();
    if (relative.rfind("update.log", 0) == 0) continue;
    tree[relative] = ReadFile(entry.path());
  }
  return tree;
}

class NginxPassTest : public ProcessFixture {
 protected:
  void SetUp() override {
    if (!NginxServer::Available()) GTEST_SKIP() << "nginx is not installed (scripts/deps.sh installs nginx-light)";
    ProcessFixture::SetUp();
    nginx_ = std::make_unique<NginxServer>(served_, base_ / "nginx");
    ASSERT_TRUE(nginx_->Started()) << ReadFile(base_ / "nginx" / "error.log");
    Release();
    Old();
  }
  // nginx is a child of this test: stopped before the fixture waits for
  // every child to end.
  void TearDown() override {
    nginx_.reset();
    ProcessFixture::TearDown();
  }

  // A release of listed files in folders and three newer groups.
  void Release() {
    std::mt19937 random(7);
    auto bytes = [&random](std::size_t size) {
      std::string data(size, '\0');
      for (char& c : data) c = static_cast<char>(random());
      return data;
    };
    std::string verser = "[vers]\r\n";
    for (int i = 0; i < kListedFiles; ++i) {
      const std::string name = "data\\set" + std::to_string(i % 3) + "\\file" + std::to_string(i) + ".dat";
      std::string served = name;
      std::replace(served.begin(), served.end(), '\\', '/');
      WriteServed(served, bytes(10 * 1024 + static_cast<std::size_t>(i) * 97));
      verser += name + "=2.0\r\n";
    }
    WriteServed("verser.ini", verser);
    std::string verLua = "[vers]\r\n";
    for (const GroupDir& group : PlatformGroups()) {
      const bool changed = std::find(kChangedGroups.begin(), kChangedGroups.end(), group.dir) != kChangedGroups.end();
      verLua += group.key + "=" + (changed ? "1.0.1" : "1.0.0") + "\r\n";
      if (changed) {
        const std::string archive = group.dir.substr(group.dir.find('/') + 1) + ".gxp";
        WriteServed(group.dir + "/" + archive, GroupArchive("new " + group.dir + bytes(64), 200 * 1024));
      }
    }
    WriteServed("ver.lua", verLua);
    // No patches, as gxrelease publishes a release without --previous.
    WriteServed("PATCHES", "");
  }

  // The install folder as the last release left it.
  void Old(const std::string& updateExtra = "") {
    for (const GroupDir& group : PlatformGroups()) InstallGroup(group, "1.0.0");
    WriteInstall("vercli.ini", "[vers]\r\n");
    WriteInstall("update.ini", "[ServerDX]\r\nAddress0=" + nginx_->Address() + "\r\n" + updateExtra);
  }

  void Reset(const std::string& updateExtra) {
    for (const auto& entry : fs::directory_iterator(install_)) {
      const std::string name = entry.path().filename().string();
      if (name != "Update.exe" && name != "Webpull.dll" && name != "local.ini" && name != "client.exe") {
        fs::remove_all(entry.path());
      }
    }
    Old(updateExtra);
  }

  // Every listed file and group of the release is installed whole.
  void ExpectReleaseInstalled() {
    for (int i = 0; i < kListedFiles; ++i) {
      const std::string served = "data/set" + std::to_string(i % 3) + "/file" + std::to_string(i) + ".dat";
      EXPECT_EQ(ReadFile(Install(served)), ReadFile(Served(served))) << served;
    }
    for (const std::string& dir : kChangedGroups) {
      const std::string archive = dir.substr(dir.find('/') + 1) + ".gxp";
      EXPECT_EQ(ReadFile(Install(dir + "/" + archive)), ReadFile(Served(dir + "/" + archive))) << dir;
      EXPECT_NE(ReadFile(Install(dir + "/game.ini")).find("version=1.0.1"), std::string::npos) << dir;
    }
    EXPECT_TRUE(StagingLeft(install_).empty()) << StagingLeft(install_).front();
  }

  std::unique_ptr<NginxServer> nginx_;
};

TEST_F(NginxPassTest, AParallelPassInstallsExactlyWhatTheSequentialOneDoes) {
  Reset("[Update]\r\nParallel=1\r\n");
  ASSERT_EQ(RunUpdater("-a"), 0) << ErrorOutput();
  ExpectReleaseInstalled();
  std::map<std::string, std::string> sequential = Tree(install_);
  sequential.erase("update.ini");
  std::vector<std::string> sequentialOrder;
  for (const auto& logged : nginx_->Requests()) sequentialOrder.push_back(logged.path);

  for (const char* parallel : {"4", "12"}) {
    Reset(std::string("[Update]\r\nParallel=") + parallel + "\r\n");
    nginx_->ClearLog();
    ASSERT_EQ(RunUpdater("-a"), 0) << ErrorOutput();
    std::map<std::string, std::string> tree = Tree(install_);
    tree.erase("update.ini");
    EXPECT_EQ(tree, sequential) << "Parallel=" << parallel;
    // The same files fetched once each, over far fewer connections than files.
    std::vector<std::string> order;
    std::set<std::string> connections;
    for (const auto& logged : nginx_->Requests()) {
      order.push_back(logged.path);
      connections.insert(logged.connection);
    }
    std::vector<std::string> sortedOrder = order, sortedSequential = sequentialOrder;
    std::sort(sortedOrder.begin(), sortedOrder.end());
    std::sort(sortedSequential.begin(), sortedSequential.end());
    EXPECT_EQ(sortedOrder, sortedSequential);
    EXPECT_LE(connections.size(), static_cast<std::size_t>(std::stoi(parallel)) + 1) << "Parallel=" << parallel;
  }
}

TEST_F(NginxPassTest, APassKilledAnywhereIsFinishedByTheNextWithEveryGroupWhole) {
  std::mt19937 random(::testing::UnitTest::GetInstance()->random_seed());
  const std::size_t requests = 2 + kListedFiles + kChangedGroups.size();
  for (int round = 0; round < 6; ++round) {
    Reset("[Update]\r\nParallel=6\r\n");
    nginx_->ClearLog();
    // Killed once the server has answered a random number of requests.
    const std::size_t answered = std::uniform_int_distribution<std::size_t>(1, requests - 1)(random);
    const pid_t pid = StartUpdater("-a");
    testsupport::WaitFor([&] { return nginx_->Requests().size() >= answered; }, 60s);
    KillUpdater();
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WaitForGroup(10s));
    // Whatever the stop left: every group is its old archive or its new one.
    for (const std::string& dir : kChangedGroups) {
      const std::string ini = ReadFile(Install(dir + "/game.ini"));
      const std::string archive = dir.substr(dir.find('/') + 1) + ".gxp";
      if (ini.find("version=1.0.1") != std::string::npos) {
        EXPECT_EQ(ReadFile(Install(dir + "/" + archive)), ReadFile(Served(dir + "/" + archive))) << dir;
      }
    }
    ASSERT_EQ(RunUpdater("-a"), 0) << ErrorOutput();
    ExpectReleaseInstalled();
    if (HasFailure()) FAIL() << "after a kill at request " << answered << " of round " << round;
  }
}

// The listed files in place at their new bytes, and those vercli.ini names
// at the new version: a name without its file would never be fetched again.
struct ListedState {
  int inPlace = 0, recorded = 0;
};

TEST_F(NginxPassTest, AKillBetweenARunsRenamesAndItsRecordIsFinishedByTheNextPass) {
  auto listed = [this] {
    ListedState state;
    const std::string vercli = ReadFile(Install("vercli.ini"));
    for (int i = 0; i < kListedFiles; ++i) {
      const std::string name = "data\\set" + std::to_string(i % 3) + "\\file" + std::to_string(i) + ".dat";
      const std::string served = "data/set" + std::to_string(i % 3) + "/file" + std::to_string(i) + ".dat";
      const bool inPlace = fs::exists(Install(served)) && ReadFile(Install(served)) == ReadFile(Served(served));
      const bool recorded = vercli.find(name + "=2.0") != std::string::npos;
      EXPECT_TRUE(inPlace || !recorded) << name << " is recorded but not in place";
      state.inPlace += inPlace;
      state.recorded += recorded;
    }
    return state;
  };
  auto finish = [&] {
    ASSERT_EQ(RunUpdater("-a"), 0) << ErrorOutput();
    ExpectReleaseInstalled();
    EXPECT_EQ(listed().recorded, kListedFiles);
  };

  // What such a kill leaves, made by hand: the new files in place, vercli.ini
  // from before the run.
  Reset("");
  for (int i = 0; i < kListedFiles; i += 2) {
    const std::string served = "data/set" + std::to_string(i % 3) + "/file" + std::to_string(i) + ".dat";
    WriteInstall(served, ReadFile(Served(served)));
  }
  finish();

  // Killed as the first vercli.ini write of the pass begins (its work file
  // appears): every rename before it has been made.
  int between = 0;
  for (int round = 0; round < 4; ++round) {
    Reset("[Update]\r\nParallel=6\r\n");
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, install_.c_str(), IN_CREATE), 0);
    const pid_t pid = StartUpdater("-a");
    bool seen = false;
    const auto limit = std::chrono::steady_clock::now() + 60s;
    while (!seen && std::chrono::steady_clock::now() < limit) {
      pollfd ready{watch, POLLIN, 0};
      if (::poll(&ready, 1, 100) <= 0) continue;
      alignas(inotify_event) char events[4096];
      const ssize_t length = ::read(watch, events, sizeof events);
      for (ssize_t at = 0; at < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        if (event->len > 0 && std::string(event->name).rfind("vercli.ini.tmp", 0) == 0) seen = true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    ::close(watch);
    KillUpdater();
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(seen) << "the pass never wrote vercli.ini";
    const ListedState state = listed();
    between += state.inPlace > state.recorded;
    finish();
    if (HasFailure()) FAIL() << "after the kill of round " << round;
  }
  RecordProperty("kills_between_renames_and_record", between);
}

TEST_F(NginxPassTest, AnUnchangedPassSendsNoListBody) {
  // A signed release: the manifest and its signature are lists too.
  std::vector<update::ManifestEntry> entries;
  for (const auto& entry : fs::recursive_directory_iterator(served_)) {
    if (!entry.is_regular_file()) continue;
    entries.push_back({fs::relative(entry.path(), served_).string(), *update::Sha256File(entry.path())});
  }
  const std::optional<update::Manifest> manifest = update::Manifest::FromEntries(entries);
  ASSERT_TRUE(manifest);
  const std::optional<update::Ed25519SigningKey> key = update::Ed25519SigningKey::Generate();
  ASSERT_TRUE(key);
  WriteServed("SHA256SUMS", manifest->Format());
  WriteServed("SHA256SUMS.sig", key->Sign(manifest->Format()));
  const std::string keyLine = "[Update]\r\nPublicKey=" + update::ToHex(key->PublicKey()) + "\r\n";
  Reset(keyLine);
  ASSERT_EQ(RunUpdater("-a"), 0) << ErrorOutput();
  ExpectReleaseInstalled();

  const std::vector<std::string> lists = {"/SHA256SUMS", "/SHA256SUMS.sig", "/ver.lua", "/verser.ini"};
  for (int pass = 0; pass < 2; ++pass) {
    nginx_->ClearLog();
    ASSERT_EQ(RunUpdater("-a"), 0) << ErrorOutput();
    std::vector<std::string> asked;
    for (const auto& logged : nginx_->Requests()) {
      asked.push_back(logged.path);
      EXPECT_EQ(logged.status, 304) << logged.path;
      EXPECT_EQ(logged.bodyBytes, 0) << logged.path;
    }
    EXPECT_EQ(asked, lists);
  }

  // A changed list is fetched whole again, and the kept copy follows it.
  WriteServed("ver.lua", ReadFile(Served("ver.lua")) + "; a comment\r\n");
  std::string listed = manifest->Format();
  entries.clear();
  for (const auto& entry : fs::recursive_directory_iterator(served_)) {
    if (!entry.is_regular_file() || entry.path().filename().string().rfind("SHA256SUMS", 0) == 0) continue;
    entries.push_back({fs::relative(entry.path(), served_).string(), *update::Sha256File(entry.path())});
  }
  const std::optional<update::Manifest> changed = update::Manifest::FromEntries(entries);
  ASSERT_TRUE(changed);
  WriteServed("SHA256SUMS", changed->Format());
  WriteServed("SHA256SUMS.sig", key->Sign(changed->Format()));
  // As published later: nginx's validators count whole seconds.
  for (const char* name : {"ver.lua", "SHA256SUMS", "SHA256SUMS.sig"}) {
    fs::last_write_time(Served(name), fs::last_write_time(Served(name)) + std::chrono::seconds(2));
  }
  nginx_->ClearLog();
  ASSERT_EQ(RunUpdater("-a"), 0) << ErrorOutput();
  std::map<std::string, int> statuses;
  for (const auto& logged : nginx_->Requests()) statuses[logged.path] = logged.status;
  EXPECT_EQ(statuses["/ver.lua"], 200);
  EXPECT_EQ(statuses["/SHA256SUMS"], 200);
  EXPECT_EQ(statuses["/verser.ini"], 304);
  EXPECT_EQ(ReadFile(Install("ver.lua")), ReadFile(Served("ver.lua")));

  // A kept copy changed by hand is not the server's: it is fetched whole.
  ASSERT_NE(listed, changed->Format());
  WriteInstall("verser.ini", ReadFile(Install("verser.ini")) + "x=1\r\n");
  nginx_->ClearLog();
  ASSERT_EQ(RunUpdater("-a"), 0) << ErrorOutput();
  statuses.clear();
  for (const auto& logged : nginx_->Requests()) statuses[logged.path] = logged.status;
  EXPECT_EQ(statuses["/verser.ini"], 200);
  EXPECT_EQ(statuses["/ver.lua"], 304);
  EXPECT_EQ(ReadFile(Install("verser.ini")), ReadFile(Served("verser.ini")));
}

// A file changed while PATCHES stayed: the index is answered 304 without a
// body and its kept copy patches the file; without a kept copy the index
// comes whole (and patches it just the same).
class NginxPatchIndexTest : public NginxPassTest, public ::testing::WithParamInterface<bool> {};

TEST_P(NginxPatchIndexTest, AnUnchangedIndexCostsNoBodyAndItsKeptCopyIsUsed) {
  const bool keptCopy = GetParam();
  const std::string target = "data/set0/file0.dat";
  const std::string installed = ReadFile(Served(target));
  std::string next = installed;
  next.replace(100, 64, std::string(64, 'x'));
  // The patch from the copy the first pass installs to the next release's.
  WriteFile(base_ / "old.dat", installed);
  WriteFile(base_ / "new.dat", next);
  const std::string patchPath = update::PatchPathFor(target, update::Sha256(installed));
  ASSERT_EQ(
      std::system(("cd '" + base_.string() + "' && zstd -q -f -3 --patch-from=old.dat new.dat -o patch.zst").c_str()),
      0);
  WriteServed("PATCHES", update::PatchIndex::Format(
                             {{target, update::Sha256(installed), patchPath, update::Sha256(next), next.size()}}));
  ASSERT_EQ(RunUpdater("-a"), 0) << ErrorOutput();
  ExpectReleaseInstalled();

  // The next release: the file changed, its patch published, PATCHES as it was.
  WriteServed(target, next);
  WriteServed(patchPath, ReadFile(base_ / "patch.zst"));
  std::string verser = ReadFile(Served("verser.ini"));
  verser.replace(verser.find("file0.dat=2.0"), 13, "file0.dat=3.0");
  WriteServed("verser.ini", verser);
  // As published later: nginx's validators count whole seconds.
  fs::last_write_time(Served("verser.ini"), fs::last_write_time(Served("verser.ini")) + std::chrono::seconds(2));
  if (!keptCopy) fs::remove(Install("PATCHES"));
  nginx_->ClearLog();
  ASSERT_EQ(RunUpdater("-a"), 0) << ErrorOutput();
  std::map<std::string, NginxServer::Logged> answered;
  for (const auto& logged : nginx_->Requests()) answered[logged.path] = logged;
  ASSERT_TRUE(answered.count("/PATCHES")) << ErrorOutput();
  EXPECT_EQ(answered["/PATCHES"].status, keptCopy ? 304 : 200);
  EXPECT_EQ(answered["/PATCHES"].bodyBytes == 0, keptCopy);
  EXPECT_EQ(answered["/" + patchPath].status, 200);
  EXPECT_FALSE(answered.count("/" + target)) << "fetched whole";
  EXPECT_EQ(ReadFile(Install(target)), next);
  EXPECT_NE(ErrorOutput().find("update: patched data\\set0\\file0.dat"), std::string::npos) << ErrorOutput();
  EXPECT_EQ(ReadFile(Install("PATCHES")), ReadFile(Served("PATCHES")));
  EXPECT_TRUE(StagingLeft(install_).empty());
}

INSTANTIATE_TEST_SUITE_P(KeptCopy, NginxPatchIndexTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "kept" : "removed"; });

}  // namespace
}  // namespace updatetest
