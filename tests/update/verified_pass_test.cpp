// Passes with update.ini [Update] PublicKey set: releases signed with the
// standard tools (sha256sum, openssl pkeyutl) over a real server and the
// real download library; what is installed when the release is good, and
// that nothing is when any part of it is not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "platform/codepage.h"
#include "update/install_dir.h"
#include "update/release_check.h"
#include "update_fixture.h"

namespace updatetest {
namespace {

// Gives each test its own ed25519 key pair and a served release, not yet signed, with c.dll 2.0,
// hall_ui 1.0.1 and scripts for game abc. A test changes the served files, calls Sign() once they
// are final, then RunPass(), and reads host_, pass_ and the install folder. Served and WriteServed
// are made public for the spoil functions of BadRelease, which are not members.
class VerifiedPassTest : public InstallFixture {
 public:
  using InstallFixture::Served;
  using InstallFixture::WriteServed;

  // SHA256SUMS over the served release as sha256sum writes it, signed with
  // the openssl command.
  void Sign(const std::string& files = "c.dll game/abc/xyz/script/script.gxp hall/ui/ui.gxp ver.lua verser.ini") {
    ASSERT_TRUE(Tool("cd served && sha256sum " + files + " > SHA256SUMS"));
    SignAsItIs();
  }
  // Signs the manifest as it stands now, so that a test can edit it after Sign() and still have a
  // good signature over the edited bytes.
  void SignAsItIs() {
    ASSERT_TRUE(
        Tool("openssl pkeyutl -sign -rawin -inkey release.pem -in served/SHA256SUMS -out served/SHA256SUMS.sig"));
  }

 protected:
  // The base comes first, as it makes the folders and the server. ServePlatformGroups must run
  // before ServeChangedFileAndGroup, which edits the hall_ui line of the served ver.lua.
  void SetUp() override {
    InstallFixture::SetUp();
    // Game abc, part xyz: its scripts are new, its other groups current.
    ServePlatformGroups("1.0.0",
                        "abc_xyz_script=1.0.0\r\nabc_xyz_ui=1.0.0\r\nabc_xyz_image=1.0.0\r\n"
                        "abc_xyz_sound=1.0.0\r\n");
    // The script group is left out: with no installed game.ini it is the one group the game pass
    // has to fetch.
    for (const char* group : {"ui", "image", "sound"}) {
      InstallGroup({std::string("abc_xyz_") + group, std::string("game/abc/xyz/") + group}, "1.0.0");
    }
    ServeChangedFileAndGroup();
    WriteInstall("vercli.ini", "[vers]\r\nc.dll=1.0\r\n");
    WriteServed("game/abc/xyz/script/script.gxp", GroupArchive("abc scripts"));

    ASSERT_TRUE(Tool("openssl genpkey -algorithm ed25519 -out release.pem"));
    // The DER form of an ed25519 public key ends in the 32 raw bytes of the key; od and tr turn
    // them into 64 hex digits on one line.
    ASSERT_TRUE(
        Tool("openssl pkey -in release.pem -pubout -outform DER | tail -c 32 | od -An -tx1 | tr -d ' \\n' "
             "> public.hex"));
    publicKey_ = ReadFile(base_ / "public.hex");
    // The exit status of the pipe is that of its last command, so a failed openssl first shows
    // here as a wrong length.
    ASSERT_EQ(publicKey_.size(), 64u);
    SetPublicKey(publicKey_);
  }
  void TearDown() override {
    pass_.reset();
    InstallFixture::TearDown();
  }

  bool Tool(const std::string& command) const {
    return std::system(("cd '" + base_.string() + "' && " + command).c_str()) == 0;
  }

  // Writes the whole update.ini again with the text unchecked, so that tests can set a malformed
  // key. Parallel=1 must stay for the request lists to have a fixed order.
  void SetPublicKey(const std::string& text) {
    WriteInstall("update.ini", "[ServerDX]\r\nAddress0=" + server_->Address() +
                                   "\r\n[Update]\r\nParallel=1\r\nPublicKey=" + text + "\r\n");
  }

  // One pass as the window runs it, until it ends the dialog or fails.
  std::string RunPass(const std::string& mode = "-a", const std::string& game = "") {
    // A host that still held the last pass's endedWith would make RunPassToEnd stop waiting at
    // once.
    host_ = TestHost();
    pass_ = std::make_unique<update::CUpdatePass>(host_, &Webpull(), pending_);
    pass_->SetArguments(mode, game);
    pass_->ResetRunState();
    pass_->ReadServer();
    pass_->SetRetryDelays({});
    // EnablePatches is not called, unlike in MakeDialogPass, so the exact request lists have no
    // /PATCHES in them.
    update::UseReleaseCheck(*pass_);
    return RunPassToEnd(*pass_, host_);
  }

  void ExpectNothingInstalled() const {
    EXPECT_EQ(ReadFile(Install("c.dll")), "old c");
    EXPECT_EQ(ReadFile(Install("hall/ui/ui.gxp")), "old ui");
    EXPECT_EQ(update::ReadIniValue(Install("vercli.ini"), "vers", "c.dll"), "1.0");
    EXPECT_EQ(update::ReadIniValue(Install("hall/ui/game.ini"), "VERSION", "version"), "1.0.0");
  }

  std::string publicKey_;
  TestHost host_;
  std::string pending_;
  std::unique_ptr<update::CUpdatePass> pass_;
};

TEST_F(VerifiedPassTest, AGoodReleaseInstallsAndItsManifestServesTheGamePass) {
  Sign();
  std::string log = RunPass();
  // kDialogCancel is the exit of a pass that went through; a failed one leaves endedWith at 0 and
  // shows in FailedPasses().
  ASSERT_EQ(host_.endedWith, update::kDialogCancel) << log;
  // Manifest and signature come before the version lists, and listed files before groups. The abc
  // scripts are signed too but belong to no platform group, so this pass leaves them alone.
  EXPECT_EQ(server_->RequestedPaths(), (std::vector<std::string>{"/SHA256SUMS", "/SHA256SUMS.sig", "/ver.lua",
                                                                 "/verser.ini", "/c.dll", "/hall/ui/ui.gxp"}));
  EXPECT_EQ(ReadFile(Install("c.dll")), "new c");
  EXPECT_EQ(ReadFile(Install("hall/ui/ui.gxp")), GroupArchive("new ui"));
  EXPECT_EQ(ReadFile(Install("ver.lua")), ReadFile(Served("ver.lua")));
  EXPECT_EQ(update::ReadIniValue(Install("vercli.ini"), "vers", "c.dll"), "2.0");
  EXPECT_EQ(log.find("not installed"), std::string::npos) << log;
  EXPECT_EQ(WaitForClientStarts(1), std::vector<std::string>{"-n"});
  // The accepted manifest stays for the game passes, which fetch none.
  EXPECT_EQ(ReadFile(Install("SHA256SUMS")), ReadFile(Served("SHA256SUMS")));
  EXPECT_EQ(ReadFile(Install("SHA256SUMS.sig")), ReadFile(Served("SHA256SUMS.sig")));

  server_->ClearRequests();
  log = RunPass("xyz", "abc");
  ASSERT_EQ(host_.endedWith, update::kDialogCancel) << log;
  // The game pass asks for the archive alone, with neither a manifest nor ver.lua, and checks it
  // against the manifest kept above.
  EXPECT_EQ(server_->RequestedPaths(), (std::vector<std::string>{"/game/abc/xyz/script/script.gxp"}));
  EXPECT_EQ(ReadFile(Install("game/abc/xyz/script/script.gxp")), GroupArchive("abc scripts"));

  // Without a manifest kept by a platform pass the game pass installs nothing.
  fs::remove(Install("game/abc/xyz/script/game.ini"));
  // SHA256SUMS itself stays: one half of the pair without the other is refused like no manifest at
  // all.
  fs::remove(Install("SHA256SUMS.sig"));
  WriteServed("game/abc/xyz/script/script.gxp", GroupArchive("other abc scripts"));
  log = RunPass("xyz", "abc");
  EXPECT_EQ(pass_->FailedPasses(), 1) << log;
  EXPECT_EQ(ReadFile(Install("game/abc/xyz/script/script.gxp")), GroupArchive("abc scripts"));
  EXPECT_FALSE(fs::exists(Install("game/abc/xyz/script/game.ini")));
  EXPECT_NE(log.find("not installed: game/abc/xyz/script/script.gxp: cannot read SHA256SUMS"), std::string::npos)
      << log;
}

// A release with one part wrong: the pass fails as after a download that
// failed for good (one box), nothing of the wrong part (and nothing after
// it) is installed, and a line names what was refused.
struct BadRelease {
  const char* name;
  std::function<void(VerifiedPassTest&)> spoil;  // after a good Sign()
  const char* logLine;
  std::vector<std::string> requested;
  // True for the tampered group alone: files are installed as they pass their check, so c.dll
  // stays when the later group is refused.
  bool listedFileInstalled;  // c.dll, fetched before the group
};
void PrintTo(const BadRelease& c, std::ostream* os) { *os << c.name; }

class BadReleaseTest : public VerifiedPassTest, public ::testing::WithParamInterface<BadRelease> {};

TEST_P(BadReleaseTest, InstallsNothingOfWhatIsNotVouchedFor) {
  const BadRelease& c = GetParam();
  Sign();
  c.spoil(*this);
  const std::string log = RunPass();
  EXPECT_EQ(pass_->FailedPasses(), 1) << log;
  EXPECT_EQ(host_.endedWith, 0);
  // Paths once each: the library may try a missing file more than once.
  std::vector<std::string> requested = server_->RequestedPaths();
  // Folds neighbouring repeats only: /a /b /b becomes /a /b, but a path asked for again after
  // another one stays and fails the comparison.
  requested.erase(std::unique(requested.begin(), requested.end()), requested.end());
  EXPECT_EQ(requested, c.requested);
  EXPECT_NE(log.find(c.logLine), std::string::npos) << log;
  EXPECT_EQ(Count(log, "message box: 确定 | 下载失败，请从网站下载或重新尝试！"), 1u) << log;
  EXPECT_EQ(ReadFile(Install("c.dll")), c.listedFileInstalled ? "new c" : "old c");
  EXPECT_EQ(ReadFile(Install("hall/ui/ui.gxp")), "old ui");
  EXPECT_EQ(update::ReadIniValue(Install("hall/ui/game.ini"), "VERSION", "version"), "1.0.0");
  // What came of a refused or unfinished prelude is gone too.
  EXPECT_TRUE(StagingLeft(install_).empty());
  EXPECT_TRUE(WaitForClientStarts(0).empty());
}

const std::vector<std::string> kPrelude = {"/SHA256SUMS", "/SHA256SUMS.sig"};
const std::vector<std::string> kUpToFile = {"/SHA256SUMS", "/SHA256SUMS.sig", "/ver.lua", "/verser.ini", "/c.dll"};
const std::vector<std::string> kUpToGroup = {"/SHA256SUMS", "/SHA256SUMS.sig", "/ver.lua",
                                             "/verser.ini", "/c.dll",          "/hall/ui/ui.gxp"};

// After the insertion the newline stands at at + 1, so the search goes on from at + 2; from at + 1
// it would find the same newline again without end. With two short lines "a" and "b", the first
// insertion is at 1 and the next search starts at 3, on the "b".
std::string WithCrLf(std::string text) {
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) text.insert(at, "\r");
  return text;
}

// In the tampered cases something was changed after signing, so a digest or the signature no
// longer matches. In the signed_ cases the manifest was edited and then signed again: its
// signature is good, and the refusal has to come from the strict reading of its lines.
INSTANTIATE_TEST_SUITE_P(
    Releases, BadReleaseTest,
    ::testing::Values(
        BadRelease{"tampered_file", [](VerifiedPassTest& t) { t.WriteServed("c.dll", "evil c"); },
                   "update: not installed: c.dll: SHA-256", kUpToFile, false},
        BadRelease{"tampered_group",
                   [](VerifiedPassTest& t) { t.WriteServed("hall/ui/ui.gxp", GroupArchive("evil ui")); },
                   "update: not installed: hall/ui/ui.gxp: SHA-256", kUpToGroup, true},
        BadRelease{"tampered_version_list",
                   [](VerifiedPassTest& t) { t.WriteServed("verser.ini", "[vers]\r\nc.dll=2.0\r\nevil.dll=1\r\n"); },
                   "update: not installed: verser.ini: SHA-256",
                   {"/SHA256SUMS", "/SHA256SUMS.sig", "/ver.lua", "/verser.ini"},
                   false},
        BadRelease{"tampered_manifest",
                   [](VerifiedPassTest& t) {
                     std::string sums = ReadFile(t.Served("SHA256SUMS"));
                     // Swaps the first digit for another valid one, '0' for '1' or anything else
                     // for '0', so the line keeps its form and the signature is what gives it
                     // away.
                     sums[0] = sums[0] == '0' ? '1' : '0';
                     t.WriteServed("SHA256SUMS", sums);
                   },
                   "the pass cannot go on: SHA256SUMS.sig: signature does not match", kPrelude, false},
        BadRelease{"missing_signature", [](VerifiedPassTest& t) { fs::remove(t.Served("SHA256SUMS.sig")); },
                   "download failed", kPrelude, false},
        BadRelease{
            "signature_too_long",
            [](VerifiedPassTest& t) { t.WriteServed("SHA256SUMS.sig", ReadFile(t.Served("SHA256SUMS.sig")) + "x"); },
            "signature is 65 bytes, not 64", kPrelude, false},
        BadRelease{"unlisted_file", [](VerifiedPassTest& t) { t.Sign("hall/ui/ui.gxp ver.lua verser.ini"); },
                   "update: not installed: c.dll is not listed in SHA256SUMS", kUpToFile, false},
        BadRelease{"signed_crlf_manifest",
                   [](VerifiedPassTest& t) {
                     t.WriteServed("SHA256SUMS", WithCrLf(ReadFile(t.Served("SHA256SUMS"))));
                     t.SignAsItIs();
                   },
                   "SHA256SUMS line 1: ends in CR-LF", kPrelude, false},
        BadRelease{"signed_upper_case_manifest",
                   [](VerifiedPassTest& t) {
                     std::string sums = ReadFile(t.Served("SHA256SUMS"));
                     for (std::size_t i = 0; i < 64; ++i) sums[i] = static_cast<char>(std::toupper(sums[i]));
                     t.WriteServed("SHA256SUMS", sums);
                     t.SignAsItIs();
                   },
                   "SHA256SUMS line 1: upper-case hex digits", kPrelude, false},
        BadRelease{"signed_duplicate_path",
                   [](VerifiedPassTest& t) {
                     const std::string sums = ReadFile(t.Served("SHA256SUMS"));
                     t.WriteServed("SHA256SUMS", sums + sums.substr(0, sums.find('\n') + 1));
                     t.SignAsItIs();
                   },
                   "c.dll is listed twice (first on line 1)", kPrelude, false},
        BadRelease{"signed_broken_line",
                   [](VerifiedPassTest& t) {
                     t.WriteServed("SHA256SUMS", ReadFile(t.Served("SHA256SUMS")) + "garbage\n");
                     t.SignAsItIs();
                   },
                   "SHA256SUMS line 6:", kPrelude, false}));

TEST_F(VerifiedPassTest, APublicKeyThatIsNotAKeyRefusesThePassWithoutFetching) {
  Sign();
  // 63 digits, 65 digits and a word: one digit too few or too many is refused like plain text.
  for (const std::string& text : {publicKey_.substr(1), publicKey_ + "0", std::string("yes")}) {
    SetPublicKey(text);
    server_->ClearRequests();
    const std::string log = RunPass();
    EXPECT_EQ(pass_->FailedPasses(), 1) << log;
    EXPECT_TRUE(server_->RequestedPaths().empty()) << text;
    EXPECT_NE(log.find("update.ini [Update] PublicKey is set but is not 64 hexadecimal digits"), std::string::npos)
        << log;
    EXPECT_EQ(Count(log, "message box: 确定 | 下载失败，请从网站下载或重新尝试！"), 1u) << log;
    ExpectNothingInstalled();
  }
  EXPECT_TRUE(WaitForClientStarts(0).empty());
}

TEST_F(VerifiedPassTest, ANameInTheCodePageIsCheckedUnderTheServerPathTheUpdaterAsksFor) {
  // Listed with "\\" in the ANSI code page; served and listed in SHA256SUMS
  // under its UTF-8 form with "/", the name the updater asks for.
  const std::string folder = platform::Utf8ToAnsi("说明"), file = platform::Utf8ToAnsi("文件 #1.txt");
  WriteServed("verser.ini", "[vers]\r\nc.dll=2.0\r\n" + folder + "\\" + file + "=1\r\n");
  WriteServed("说明/文件 #1.txt", "notes");
  Sign("c.dll hall/ui/ui.gxp ver.lua verser.ini '说明/文件 #1.txt'");
  const std::string log = RunPass();
  ASSERT_EQ(host_.endedWith, update::kDialogCancel) << log;
  EXPECT_EQ(ReadFile(Install("说明/文件 #1.txt")), "notes");
  // vercli.ini keeps the name as the list spelled it, in the code page and with the backslash,
  // though the file on disk has the UTF-8 path.
  EXPECT_EQ(update::ReadIniValue(Install("vercli.ini"), "vers", folder + "\\" + file), "1");
}

TEST_F(VerifiedPassTest, WithoutAPublicKeyThePassFetchesNoManifest) {
  WriteInstall("update.ini",
               "[ServerDX]\r\nAddress0=" + server_->Address() + "\r\n[Update]\r\nParallel=1\r\nPublicKey=\r\n");
  // Sign() was not called, so the server has no manifest to give; the pass starts at ver.lua and
  // goes through.
  const std::string log = RunPass();
  ASSERT_EQ(host_.endedWith, update::kDialogCancel) << log;
  EXPECT_EQ(server_->RequestedPaths(),
            (std::vector<std::string>{"/ver.lua", "/verser.ini", "/c.dll", "/hall/ui/ui.gxp"}));
  EXPECT_EQ(ReadFile(Install("c.dll")), "new c");
}

// RELEASE: a release older than the one accepted last, or one that has
// expired, installs nothing and says why; the same release again is fine.
TEST_F(VerifiedPassTest, AReplayedOlderOrExpiredReleaseInstallsNothingAndSaysWhy) {
  const std::string files = "c.dll game/abc/xyz/script/script.gxp hall/ui/ui.gxp ver.lua verser.ini RELEASE";
  WriteServed("RELEASE", "serial=5\n");
  Sign(files);
  std::string log = RunPass();
  ASSERT_EQ(host_.endedWith, update::kDialogCancel) << log;
  // RELEASE is fetched after the signature and before ver.lua, so a refusal comes before any
  // version list is asked for.
  EXPECT_EQ(server_->RequestedPaths(),
            (std::vector<std::string>{"/SHA256SUMS", "/SHA256SUMS.sig", "/RELEASE", "/ver.lua", "/verser.ini", "/c.dll",
                                      "/hall/ui/ui.gxp"}));
  EXPECT_EQ(ReadFile(Install("RELEASE")), "serial=5\n");
  EXPECT_EQ(ReadFile(Install("c.dll")), "new c");
  ASSERT_EQ(WaitForClientStarts(1).size(), 1u);

  // Each refused release offers a c.dll that would otherwise be installed.
  struct Case {
    const char* name;
    std::string release;  // empty: no RELEASE listed
    const char* status;
    const char* logLine;
  };
  // The older case has serial 4 against 5. The expired and bad_expiry cases have 6, which is new
  // enough, so the expiry decides. The huge serial has 20 digits and is above
  // 18446744073709551615, the largest unsigned 64-bit value.
  const Case cases[] = {
      {"older", "serial=4\n", "服务器发布比已安装的旧，未更新",
       "the pass cannot go on: release 4 is older than release 5 accepted before"},
      {"expired", "serial=6\nexpires=2020-01-01T00:00:00Z\n", "服务器发布已过期，未更新",
       "the pass cannot go on: release 6 expired at 2020-01-01T00:00:00Z"},
      {"without_release", "", "服务器发布比已安装的旧，未更新",
       "the pass cannot go on: the release has no RELEASE, but release 5 was accepted before"},
      {"negative", "serial=-6\n", "发布文件无效，未更新", "the pass cannot go on: RELEASE line 1: the serial must be"},
      {"huge", "serial=99999999999999999999\n", "发布文件无效，未更新", "RELEASE line 1: the serial must be"},
      {"bad_expiry", "serial=6\nexpires=soon\n", "发布文件无效，未更新", "RELEASE line 2: the expiry must be"},
  };
  // Version 3.0 is above the 2.0 recorded by the first pass, so c.dll would be fetched again if a
  // release got through.
  WriteServed("verser.ini", "[vers]\r\nc.dll=3.0\r\n");
  WriteServed("c.dll", "replayed c");
  for (const Case& c : cases) {
    if (c.release.empty()) {
      fs::remove(Served("RELEASE"));
      Sign();
    } else {
      WriteServed("RELEASE", c.release);
      Sign(files);
    }
    server_->ClearRequests();
    log = RunPass();
    EXPECT_EQ(pass_->FailedPasses(), 1) << c.name << log;
    EXPECT_EQ(pass_->StatusText(), update::Narrow(c.status)) << c.name;
    EXPECT_NE(log.find(c.logLine), std::string::npos) << c.name << log;
    EXPECT_EQ(ReadFile(Install("c.dll")), "new c") << c.name;
    EXPECT_EQ(update::ReadIniValue(Install("vercli.ini"), "vers", "c.dll"), "2.0") << c.name;
    // A refused release does not replace the kept one, so each case is still measured against
    // serial 5, whatever ran before it.
    EXPECT_EQ(ReadFile(Install("RELEASE")), "serial=5\n") << c.name;
    const std::vector<std::string> requested = server_->RequestedPaths();
    EXPECT_EQ(std::count(requested.begin(), requested.end(), "/ver.lua"), 0) << c.name;
  }
  EXPECT_EQ(WaitForClientStarts(1).size(), 1u);

  // The same release again, and a later one, are installed.
  WriteServed("RELEASE", "serial=5\nexpires=2999-01-01T00:00:00Z\n");
  // Serial 5 equals the accepted one and is not older, so it goes through, and the c.dll that the
  // refused releases offered is now installed.
  Sign(files);
  log = RunPass();
  ASSERT_EQ(host_.endedWith, update::kDialogCancel) << log;
  EXPECT_EQ(ReadFile(Install("c.dll")), "replayed c");
}

// A verified release cannot switch verification off: its update.ini must
// carry a key (a new one is a rotation the current key signed).
TEST_F(VerifiedPassTest, AnUpdateIniWithoutAKeyIsNotInstalled) {
  const std::string files = "c.dll hall/ui/ui.gxp ver.lua verser.ini update.ini";
  WriteServed("verser.ini", "[vers]\r\nupdate.ini=2.0\r\nc.dll=2.0\r\n");
  const std::string address = "[ServerDX]\r\nAddress0=" + server_->Address() + "\r\n";
  for (const std::string& update : {address, address + "[Update]\r\nPublicKey=\r\n",
                                    address + "[Update]\r\nPublicKey=" + publicKey_.substr(2) + "\r\n"}) {
    WriteServed("update.ini", update);
    // Signed anew each round, so digest and signature are good and the refusal rests on the
    // contents of update.ini.
    Sign(files);
    const std::string log = RunPass();
    EXPECT_EQ(pass_->FailedPasses(), 1) << log;
    EXPECT_NE(log.find("update: not installed: update.ini: its [Update] PublicKey is"), std::string::npos) << log;
    // The working key stays installed, which the next round needs to check its manifest.
    EXPECT_NE(ReadFile(Install("update.ini")).find("PublicKey=" + publicKey_), std::string::npos);
  }
  // Has the right form, 64 hexadecimal digits, and comes in a release signed with the current key,
  // so it is accepted. From then on release.pem no longer fits the installed key.
  const std::string rotated = std::string(64, 'a');
  WriteServed("update.ini", address + "[Update]\r\nPublicKey=" + rotated + "\r\n");
  Sign(files);
  const std::string log = RunPass();
  ASSERT_EQ(host_.endedWith, update::kDialogCancel) << log;
  EXPECT_EQ(update::ReadIniValue(Install("update.ini"), "Update", "PublicKey"), rotated);
}

// With a key, PATCHES is fetched only when the signed manifest lists it,
// and a PATCHES that does not match it gives no patches.
TEST_F(VerifiedPassTest, PatchesAreFetchedOnlyAsTheManifestListsThem) {
  const std::string digest(64, 'a');
  WriteServed("PATCHES", "other.gxp " + digest + " other.gxp.from-aaaaaaaaaaaaaaaa.zst " + digest + " 10\n");
  // PATCHES is served but is not in the default file list, so the manifest does not name it.
  Sign();
  // Uses MakeDialogPass because RunPass leaves patches off, and then a count of 0 for /PATCHES
  // would prove nothing.
  const auto run = [&] {
    host_ = TestHost();
    pass_ = MakeDialogPass(host_, pending_);
    return RunPassToEnd(*pass_, host_);
  };
  std::string log = run();
  ASSERT_EQ(host_.endedWith, update::kDialogCancel) << log;
  std::vector<std::string> requested = server_->RequestedPaths();
  EXPECT_EQ(std::count(requested.begin(), requested.end(), "/PATCHES"), 0);

  // The first pass brought c.dll to 2.0; setting file and record back gives the second one
  // something to fetch.
  WriteInstall("c.dll", "old c");
  WriteInstall("vercli.ini", "[vers]\r\nc.dll=1.0\r\n");
  Sign("c.dll hall/ui/ui.gxp ver.lua verser.ini PATCHES");
  WriteServed("PATCHES", "tampered\n");
  server_->ClearRequests();
  log = run();
  // A refused PATCHES does not fail the pass: c.dll is still installed, without a patch.
  ASSERT_EQ(host_.endedWith, update::kDialogCancel) << log;
  requested = server_->RequestedPaths();
  EXPECT_EQ(std::count(requested.begin(), requested.end(), "/PATCHES"), 1);
  EXPECT_NE(log.find("update: not installed: PATCHES: SHA-256"), std::string::npos) << log;
  EXPECT_NE(log.find("update: no patches: PATCHES: refused by its check"), std::string::npos) << log;
  EXPECT_EQ(ReadFile(Install("c.dll")), "new c");
}

}  // namespace
}  // namespace updatetest
