// A release made with gxrelease from a newer installation folder, served by
// the development platform, brings an older demo folder up to date: the
// updater (a real process) fetches, checks and installs it, and the client
// it starts runs the new hall.
#include <gtest/gtest.h>

#include <fstream>

#include "e2e_support.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

int RunTool(const std::vector<std::string>& args, const fs::path& cwd, const fs::path& output) {
  Process tool = Process::Start(GX_E2E_GXRELEASE, args, cwd, {}, output);
  return tool.Wait(60s);
}

void Append(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary | std::ios::app) << text;
}

class E2ERelease : public ::testing::TestWithParam<bool> {};

TEST_P(E2ERelease, APublishedReleaseUpdatesAnOlderFolder) {
  const bool signedRelease = GetParam();
  DemoFolder old;
  const fs::path base = old.Path().string() + "-release";
  fs::remove_all(base);
  const fs::path served = base / "www";
  fs::create_directories(served);
  Platform platform(old.Path(), {"--http-root", served.string()});
  ASSERT_TRUE(platform.Ready());
  old.UsePlatform(platform);
  old.SetHall(1000, 0);
  old.SetAutoLogin("demo", "demo123");
  if (signedRelease) {
    ASSERT_EQ(RunTool({"keygen", (base / "release.pem").string()}, base, base / "keygen.out"), 0);
    const std::string line = ReadText(base / "keygen.out");
    ASSERT_EQ(line.rfind("PublicKey=", 0), 0u) << line;
    Append(old.Path() / "update.ini", "[Update]\r\n" + line.substr(0, line.find('\n')) + "\r\n");
  }

  // The newer installation: the hall scripts the demo serves as 1.0.1, a
  // hall that quits by itself after 5 s, and a new file.
  const fs::path release = base / "release";
  fs::copy(old.Path(), release, fs::copy_options::recursive | fs::copy_options::skip_symlinks);
  fs::remove_all(release / "run");  // the old folder's runtime files
  fs::copy_file(old.Path() / "platform" / "www" / "hall" / "script" / "script.gxp",
                release / "hall" / "Script" / "script.gxp", fs::copy_options::overwrite_existing);
  std::ofstream(release / "hall" / "Script" / "game.ini", std::ios::binary | std::ios::trunc)
      << "[VERSION]\r\nversion=1.0.1\r\ngame=hall_script\r\n";
  std::ofstream(release / "hall" / "hall.ini", std::ios::binary | std::ios::trunc)
      << "[Hall]\r\nHeartbeat=1000\r\n[Demo]\r\nAutoQuit=5\r\n";
  std::ofstream(release / "hall" / "release_note.txt", std::ios::binary) << "new in 1.0.2";

  // The pictures and sounds are left out only to keep the run short.
  std::vector<std::string> publish{"publish",   release.string(), served.string(), "--version", "1.0.2",
                                   "--exclude", "platform",       "--exclude",     "tools",     "--exclude",
                                   "skin",      "--exclude",      "res",           "--exclude", "hall/sound"};
  if (signedRelease) publish.insert(publish.end(), {"--key", (base / "release.pem").string()});
  ASSERT_EQ(RunTool(publish, base, base / "publish.out"), 0) << ReadText(base / "publish.out");
  ASSERT_EQ(fs::exists(served / "SHA256SUMS.sig"), signedRelease);

  // The old client starts the updater, which brings the folder up to date
  // (replacing itself on the way: the release names update1.exe) and starts
  // the new client, whose hall quits after 5 s.
  Process first = old.StartClient({});
  EXPECT_EQ(first.Wait(30s), 0);
  ASSERT_TRUE(WaitFor([&] { return ReadText(old.EngineLog()).find("hall: quit") != std::string::npos; }, 180s))
      << ReadText(old.ClientLog());
  ASSERT_TRUE(WaitFor([&] { return !AnyRunning(old.Client()) && !AnyRunning(old.Updater()); }, 30s));

  EXPECT_NE(ReadText(old.EngineLog()).find("hall: version 1.0.1"), std::string::npos) << ReadText(old.EngineLog());
  EXPECT_EQ(ReadText(old.Path() / "hall" / "hall.ini"), ReadText(release / "hall" / "hall.ini"));
  EXPECT_EQ(ReadText(old.Path() / "hall" / "release_note.txt"), "new in 1.0.2");
  EXPECT_EQ(ReadText(old.Path() / "hall" / "Script" / "script.gxp"),
            ReadText(release / "hall" / "Script" / "script.gxp"));
  const std::string vercli = ReadText(old.Path() / "vercli.ini");
  EXPECT_NE(vercli.find("hall\\release_note.txt=1.0.2"), std::string::npos) << vercli;
  EXPECT_NE(vercli.find("update1.exe=1.0.2"), std::string::npos) << vercli;
  const std::vector<std::string> record = platform.Record();
  EXPECT_GE(FindLine(record, "get path=/hall/release_note.txt status=200"), 0);
  EXPECT_EQ(FindLine(record, "get path=/SHA256SUMS status=200") >= 0, signedRelease);
  EXPECT_EQ(FindLine(record, "get path=/SHA256SUMS.sig status=200") >= 0, signedRelease);
  EXPECT_EQ(ReadText(old.ClientLog()).find("not installed"), std::string::npos) << ReadText(old.ClientLog());
  if (!HasFailure()) fs::remove_all(base);
}

INSTANTIATE_TEST_SUITE_P(Releases, E2ERelease, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Signed" : "Unsigned"; });

}  // namespace
}  // namespace e2e
