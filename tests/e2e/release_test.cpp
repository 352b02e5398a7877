// A release made with gxrelease from a newer installation folder, served by
// the development platform, and an older demo folder that starts from it:
// the updater (a real process) fetches, checks and installs the release and
// the client it starts runs the new hall; a signed release that has been
// tampered with installs nothing, and the old client plays offline.
#include <gtest/gtest.h>

#include <fstream>

#include "e2e_support.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

void WriteText(const fs::path& file, const std::string& text, std::ios::openmode mode = std::ios::trunc) {
  std::ofstream(file, std::ios::binary | mode) << text;
}

class ReleaseRun {
 public:
  // The old folder on the development platform, whose HTTP root starts empty.
  ReleaseRun()
      : base_(old_.Path().string() + "-release"),
        served_(FreshFolder(base_ / "www")),
        platform_(old_.Path(), {"--http-root", served_.string()}) {
    EXPECT_TRUE(platform_.Ready());
    old_.UsePlatform(platform_);
    old_.SetAutoLogin("demo", "demo123");
  }
  ~ReleaseRun() {
    old_.EndPrograms();
    if (!::testing::Test::HasFailure()) fs::remove_all(base_);
  }

  // A key for the release, its PublicKey line in the old folder's update.ini.
  void UseKey(const std::string& extraUpdateKeys = "") {
    ASSERT_EQ(RunTool({"keygen", Key().string()}, base_ / "keygen.out"), 0);
    const std::string line = ReadFile(base_ / "keygen.out");
    ASSERT_EQ(line.rfind("PublicKey=", 0), 0u) << line;
    WriteText(old_.Path() / "update.ini", "[Update]\r\n" + line.substr(0, line.find('\n')) + "\r\n" + extraUpdateKeys,
              std::ios::app);
    signed_ = true;
  }

  // The newer installation: the hall scripts the demo serves as 1.0.1, a
  // hall that quits by itself after 3 s, and a new file; published.
  void Publish() {
    fs::copy(old_.Path(), Release(), fs::copy_options::recursive | fs::copy_options::skip_symlinks);
    fs::remove_all(Release() / "run");  // the old folder's runtime files
    fs::copy_file(old_.Path() / "platform" / "www" / "hall" / "script" / "script.gxp",
                  Release() / "hall" / "Script" / "script.gxp", fs::copy_options::overwrite_existing);
    WriteText(Release() / "hall" / "Script" / "game.ini", "[VERSION]\r\nversion=1.0.1\r\ngame=hall_script\r\n");
    WriteText(Release() / "hall" / "hall.ini", "[Hall]\r\nHeartbeat=1000\r\n[Demo]\r\nAutoQuit=3\r\n");
    WriteText(Release() / "hall" / "release_note.txt", "new in 1.0.2");
    // The old hall quits by itself as well, should it be the one that runs.
    old_.SetHall(1000, 3);
    // The pictures and sounds are left out only to keep the run short.
    std::vector<std::string> publish{
        "publish", Release().string(), served_.string(), "--version", "1.0.2", "--exclude", "platform",  "--exclude",
        "tools",   "--exclude",        "skin",           "--exclude", "res",   "--exclude", "hall/sound"};
    if (signed_) publish.insert(publish.end(), {"--key", Key().string()});
    ASSERT_EQ(RunTool(publish, base_ / "publish.out"), 0) << ReadFile(base_ / "publish.out");
    ASSERT_EQ(fs::exists(served_ / "SHA256SUMS.sig"), signed_);
  }

  // The old client starts the updater; whatever client runs at the end
  // shows its hall, which quits.
  void StartAndWaitForTheHallToQuit() {
    Process first = old_.StartClient({});
    EXPECT_EQ(first.Wait(30s), 0);
    ASSERT_TRUE(WaitFor([&] { return Has(old_.EngineLog(), "hall: quit"); }, 180s)) << ReadFile(old_.ClientLog());
    ASSERT_TRUE(WaitFor([&] { return !AnyRunning(old_.Client()) && !AnyRunning(old_.Updater()); }, 30s));
  }

  static bool Has(const fs::path& file, const std::string& text) {
    return ReadFile(file).find(text) != std::string::npos;
  }

  DemoFolder& Old() { return old_; }
  const Platform& Server() const { return platform_; }
  fs::path Served() const { return served_; }
  fs::path Release() const { return base_ / "release"; }

 private:
  static fs::path FreshFolder(const fs::path& folder) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
  }
  fs::path Key() const { return base_ / "release.pem"; }
  int RunTool(const std::vector<std::string>& args, const fs::path& output) {
    Process tool = Process::Start(GX_E2E_GXRELEASE, args, base_, {}, output);
    return tool.Wait(60s);
  }

  DemoFolder old_;
  fs::path base_, served_;
  Platform platform_;
  bool signed_ = false;
};

class E2ERelease : public ::testing::TestWithParam<bool> {};

TEST_P(E2ERelease, APublishedReleaseUpdatesAnOlderFolder) {
  const bool signedRelease = GetParam();
  ReleaseRun run;
  if (signedRelease) run.UseKey();
  run.Publish();
  // The updater replaces itself on the way (the release names update1.exe)
  // and starts the new client.
  run.StartAndWaitForTheHallToQuit();

  DemoFolder& old = run.Old();
  EXPECT_TRUE(ReleaseRun::Has(old.EngineLog(), "hall: version 1.0.1")) << ReadFile(old.EngineLog());
  EXPECT_EQ(ReadFile(old.Path() / "hall" / "hall.ini"), ReadFile(run.Release() / "hall" / "hall.ini"));
  EXPECT_EQ(ReadFile(old.Path() / "hall" / "release_note.txt"), "new in 1.0.2");
  EXPECT_EQ(ReadFile(old.Path() / "hall" / "Script" / "script.gxp"),
            ReadFile(run.Release() / "hall" / "Script" / "script.gxp"));
  const std::string vercli = ReadFile(old.Path() / "vercli.ini");
  EXPECT_NE(vercli.find("hall\\release_note.txt=1.0.2"), std::string::npos) << vercli;
  EXPECT_NE(vercli.find("update1.exe=1.0.2"), std::string::npos) << vercli;
  const std::vector<std::string> record = run.Server().Record();
  EXPECT_GE(FindLine(record, "get path=/hall/release_note.txt status=200"), 0);
  EXPECT_EQ(FindLine(record, "get path=/SHA256SUMS status=200") >= 0, signedRelease);
  EXPECT_EQ(FindLine(record, "get path=/SHA256SUMS.sig status=200") >= 0, signedRelease);
  EXPECT_FALSE(ReleaseRun::Has(old.ClientLog(), "not installed")) << ReadFile(old.ClientLog());
}

INSTANTIATE_TEST_SUITE_P(Releases, E2ERelease, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Signed" : "Unsigned"; });

// A signed release spoiled after it was published. The old folder lets the
// player go on offline after a failed pass, so the updater ends by itself.
struct Spoiled {
  const char* name;
  void (*spoil)(const fs::path& served);
  const char* logLine;
};
void PrintTo(const Spoiled& c, std::ostream* os) { *os << c.name; }

class E2ESpoiledRelease : public ::testing::TestWithParam<Spoiled> {};

TEST_P(E2ESpoiledRelease, InstallsNothingAndTheOldClientPlaysOffline) {
  ReleaseRun run;
  run.UseKey("AllowOffline=1\r\n");
  run.Publish();
  GetParam().spoil(run.Served());
  DemoFolder& old = run.Old();
  const std::string clientBefore = ReadFile(old.Client());
  const std::string hallBefore = ReadFile(old.Path() / "hall" / "hall.ini");
  const std::string vercliBefore = ReadFile(old.Path() / "vercli.ini");
  run.StartAndWaitForTheHallToQuit();

  EXPECT_TRUE(ReleaseRun::Has(old.ClientLog(), GetParam().logLine)) << ReadFile(old.ClientLog());
  EXPECT_TRUE(ReleaseRun::Has(old.ClientLog(), "update: playing offline")) << ReadFile(old.ClientLog());
  EXPECT_TRUE(ReleaseRun::Has(old.EngineLog(), "hall: version 1.0.0")) << ReadFile(old.EngineLog());
  EXPECT_EQ(ReadFile(old.Client()), clientBefore);
  EXPECT_EQ(ReadFile(old.Path() / "hall" / "hall.ini"), hallBefore);
  EXPECT_FALSE(fs::exists(old.Path() / "hall" / "release_note.txt"));
  EXPECT_FALSE(fs::exists(old.Path() / "update1.exe"));
  EXPECT_EQ(ReadFile(old.Path() / "vercli.ini"), vercliBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Releases, E2ESpoiledRelease,
    ::testing::Values(
        // GXHall.exe is the first file the release lists.
        Spoiled{"tampered_file",
                [](const fs::path& served) { WriteText(served / "GXHall.exe", "not the client", std::ios::app); },
                "update: not installed: GXHall.exe: SHA-256"},
        Spoiled{"tampered_manifest",
                [](const fs::path& served) {
                  std::string sums = ReadFile(served / "SHA256SUMS");
                  sums[0] = sums[0] == 'a' ? 'b' : 'a';
                  WriteText(served / "SHA256SUMS", sums);
                },
                "SHA256SUMS.sig: signature does not match"},
        Spoiled{"missing_signature", [](const fs::path& served) { fs::remove(served / "SHA256SUMS.sig"); },
                "SHA256SUMS.sig: the server has no such file (HTTP 404)"}));

}  // namespace
}  // namespace e2e
