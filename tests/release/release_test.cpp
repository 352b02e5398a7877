// gxrelease: the server folder it lays out from an installation folder, its
// versions across releases, and its keys and signatures against sha256sum,
// the openssl command and the commands of docs/installation.md.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <sstream>
#include <string>

#include "platform/codepage.h"
#include "release/key_file.h"
#include "release/publish.h"
#include "update/manifest.h"
#include "support/files.h"
#include "update/patch_apply.h"
#include "update/patch_index.h"
#include "update/release_file.h"
#include "update/sha256.h"

namespace {

namespace fs = std::filesystem;

using testsupport::ReadFile;
using testsupport::WriteFile;

// Every file under `folder`, relative with "/", sorted.
std::vector<std::string> FilesUnder(const fs::path& folder) {
  // Directory iteration has no fixed order, so the names are sorted to compare with a literal
  // list. Folders themselves are not reported, so an empty one goes unnoticed.
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files.push_back(entry.path().lexically_relative(folder).generic_string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Fills in the folders, version and excludes. The key, serial, expiry and previous releases keep
// the defaults of PublishOptions, so a caller that uses this directly publishes without a key.
gxrelease::PublishOptions Options(const fs::path& install, const fs::path& server, const std::string& version,
                                  std::vector<std::string> excludes = {}) {
  gxrelease::PublishOptions options;
  options.installFolder = install;
  options.serverFolder = server;
  options.version = version;
  options.excludes = std::move(excludes);
  return options;
}

// Gives each test a scratch folder with install/ and server/ side by side and the signing key
// beside them as release.pem. A test fills the installation, calls Publish, and inspects the
// server folder directly or with command-line tools run through Run. The relative paths in those
// commands, such as ../release.pem, depend on this layout.
class ReleaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id and test name keep tests that run at the same time out of each other's
    // folders.
    dir_ = fs::temp_directory_path() / ("release_test_" + std::to_string(::getpid()) + "_" + info->name());
    fs::remove_all(dir_);
    install_ = dir_ / "install";
    server_ = dir_ / "server";
    // The server folder is not made here: Publish has to create it, and one test checks that a
    // refused run leaves it absent.
    fs::create_directories(install_);
  }
  void TearDown() override {
    // A failed test leaves its folder behind for inspection.
    if (!HasFailure()) fs::remove_all(dir_);
  }

  // Runs the command in a shell, so redirections and && work. True means exit status 0; a command
  // that fails or cannot be found gives false.
  bool Run(const std::string& command, const fs::path& cwd) const {
    const std::string line = "cd '" + cwd.string() + "' && " + command;
    return std::system(line.c_str()) == 0;
  }

  // An installation as `cmake --install` lays it out (mixed-case group
  // folders, sounds beside their group's archive), plus what its programs
  // write while they run.
  void MakeInstall(const std::string& release) {
    // Publish takes the release version from this file when it is called with an empty one.
    WriteFile(install_ / "game.ini", "[VERSION]\r\nversion=" + release + "\r\n");
    WriteFile(install_ / "GXHall.exe", "client " + release);
    WriteFile(install_ / "Update.exe", "updater");
    WriteFile(install_ / "Webpull.dll", "library");
    WriteFile(install_ / "local.ini", "[Name]\r\nName=GXHall\r\n");
    WriteFile(install_ / "skin/login_bg.bmp", "BM picture");
    // The mixed-case Script folder is served as hall/script, which the lists of served files
    // check.
    WriteFile(install_ / "hall/Script/script.gxp", "hall scripts " + release);
    WriteFile(install_ / "hall/Script/game.ini", "[VERSION]\r\nversion=1.0.4\r\ngame=hall_script\r\n");
    WriteFile(install_ / "hall/sound/sound.gxp", "sounds");
    WriteFile(install_ / "hall/sound/game.ini", "[VERSION]\r\nversion=1.0.0\r\ngame=hall_sound\r\n");
    WriteFile(install_ / "hall/sound/click.wav", "RIFF click");
    // An archive named after another group, lying in the sound folder. It must be skipped and
    // reported, not served as a listed file.
    WriteFile(install_ / "hall/sound/ui.gxp", "not this folder's archive");
    WriteFile(install_ / "game/ui/ui.gxp", "game ui");
    WriteFile(install_ / "game/ui/game.ini", "[VERSION]\r\nversion=2.1\r\ngame=game_ui\r\n");
    // A group's name comes from its folder path: game/ui gives game_ui, while
    // game/chess/main/script loses its leading game and gives chess_main_script.
    WriteFile(install_ / "game/chess/main/script/script.gxp", "chess scripts");
    WriteFile(install_ / "game/chess/main/script/game.ini", "[VERSION]\r\nversion=3.0.0\r\ngame=chess_main_script\r\n");
    // Written while the programs run.
    for (const char* name : {"vercli.ini", "ver.lua", "verser.ini", "config.db", "info.db", "log.txt", "net.txt",
                             "update.log", "update.log.1", "SHA256SUMS", "update1.exe", "~Webpull.dll"}) {
      // Two of these names, SHA256SUMS and update1.exe, also occur in a published folder. The
      // served copies must come from the release itself: update1.exe has to hold Update.exe's
      // "updater", not this text.
      WriteFile(install_ / name, "run-time state");
    }
    WriteFile(install_ / "screen/shot1.bmp", "screenshot");
    WriteFile(install_ / "DownLoad/Head/1.png", "picture");
    WriteFile(install_ / ".GXHall.exe.3f2a.part", "staging");
  }

  // Publishes install_ to server_ with the fixture's serial, expiry, previous releases and new
  // key, which persist between calls until a test changes them. An empty version leaves the choice
  // to the installation's game.ini, and withKey = false lays the folder out without SHA256SUMS or
  // a signature.
  bool Publish(std::string* output = nullptr, const std::string& version = "", bool withKey = true,
               std::vector<std::string> excludes = {}, std::string* error = nullptr) {
    gxrelease::PublishOptions options = Options(install_, server_, version, std::move(excludes));
    options.serial = serial_;
    options.expiresDays = expiresDays_;
    options.previous = previous_;
    options.newKey = newKey_;
    if (withKey) options.keyFile = dir_ / "release.pem";
    std::ostringstream out;
    std::string why;
    const bool ok = gxrelease::Publish(options, out, &why);
    if (output) *output = out.str();
    // Written on success too, so a string reused across calls does not keep an earlier message.
    if (error) *error = why;
    return ok;
  }

  // Uses a fatal assertion, which ends this helper but not the test that called it.
  void MakeKey() {
    std::string error;
    ASSERT_TRUE(gxrelease::CreateKeyFile(dir_ / "release.pem", &error)) << error;
  }

  fs::path dir_, install_, server_;
  // RELEASE and patches of the next Publish.
  std::optional<std::uint64_t> serial_;
  // With 0 days RELEASE carries no expiry line at all.
  int expiresDays_ = 30;
  // Folders of earlier releases, used both as patch bases and to find the highest serial.
  std::vector<fs::path> previous_;
  // The key clients are to move to, given either as a key file's path or as 64 hex digits.
  std::optional<std::string> newKey_;
};

TEST_F(ReleaseTest, PublishLaysOutTheFolderTheUpdaterReads) {
  MakeInstall("1.0.3");
  // Shut out by the "tools" exclude passed below, so it must be missing from the list of served
  // files.
  WriteFile(install_ / "tools/gxdevserver", "demo server");
  MakeKey();
  std::string output, error;
  ASSERT_TRUE(Publish(&output, "", true, {"tools"}, &error)) << error;

  // Group archives are versioned here, each by the game.ini in its own folder, independent of the
  // release's 1.0.3.
  EXPECT_EQ(ReadFile(server_ / "ver.lua"),
            "[vers]\r\nhall_script=1.0.4\r\nhall_sound=1.0.0\r\ngame_ui=2.1\r\nchess_main_script=3.0.0\r\n");
  // Loose files take the release's version and are listed with backslashes. Update.exe and
  // Webpull.dll appear under the names update1.exe and Webpull1.dll, the same ones they are served
  // under.
  EXPECT_EQ(ReadFile(server_ / "verser.ini"),
            "[vers]\r\nGXHall.exe=1.0.3\r\nWebpull1.dll=1.0.3\r\ngame.ini=1.0.3\r\nhall\\sound\\click.wav=1.0.3\r\n"
            "local.ini=1.0.3\r\nskin\\login_bg.bmp=1.0.3\r\nupdate1.exe=1.0.3\r\n");
  // PATCHES is there even though no previous release was given.
  EXPECT_EQ(FilesUnder(server_),
            (std::vector<std::string>{"GXHall.exe", "PATCHES", "RELEASE", "SHA256SUMS", "SHA256SUMS.sig",
                                      "Webpull1.dll", "game.ini", "game/chess/main/script/script.gxp", "game/ui/ui.gxp",
                                      "hall/script/script.gxp", "hall/sound/click.wav", "hall/sound/sound.gxp",
                                      "local.ini", "skin/login_bg.bmp", "update1.exe", "ver.lua", "verser.ini"}));
  EXPECT_EQ(ReadFile(server_ / "hall/script/script.gxp"), "hall scripts 1.0.3");
  EXPECT_EQ(ReadFile(server_ / "update1.exe"), "updater");
  EXPECT_EQ(ReadFile(server_ / "Webpull1.dll"), "library");
  EXPECT_NE(output.find("skipped .GXHall.exe.3f2a.part: hidden file"), std::string::npos) << output;
  // A group folder's archive names are the group's: the updater deletes them all before it fetches the group.
  EXPECT_NE(output.find("skipped hall/sound/ui.gxp: the updater deletes this name"), std::string::npos) << output;

  // What the standard tools say of it.
  EXPECT_TRUE(Run("sha256sum --check --strict --quiet SHA256SUMS", server_));
  // The private key file can verify as well, since openssl derives the public half from it. The
  // command must name the same file that was signed, byte for byte.
  EXPECT_TRUE(
      Run("openssl pkeyutl -verify -rawin -inkey ../release.pem -in SHA256SUMS -sigfile SHA256SUMS.sig "
          ">/dev/null",
          server_));
  const auto manifest = update::Manifest::Parse(ReadFile(server_ / "SHA256SUMS"), &error);
  ASSERT_TRUE(manifest) << error;
  // The manifest cannot list itself or its own signature: of the 17 files here it holds 15.
  EXPECT_EQ(manifest->Entries().size(), FilesUnder(server_).size() - 2);
}

// Listed in the ANSI code page, as the updater reads verser.ini; served
// and signed under the UTF-8 name the updater asks for (percent-encoded).
TEST_F(ReleaseTest, NamesAreListedInTheAnsiCodePageAndServedUnderTheirUtf8Names) {
  // Characters outside ASCII, a blank and a # in one path: each needs percent-encoding in a URL.
  WriteFile(install_ / "说明" / "文件 #1.txt", "notes");
  WriteFile(install_ / "\xE0\xB8\x81.txt", "no GBK form");  // Thai has none in CP936
  WriteFile(install_ / "plain.txt", "plain");
  MakeKey();
  std::string output, error;
  ASSERT_TRUE(Publish(&output, "1.0", true, {}, &error)) << error;
  const std::string folder = platform::Utf8ToAnsi("说明"), file = platform::Utf8ToAnsi("文件 #1.txt");
  // The Thai name is missing from the list, as it cannot be written in that code page. The file is
  // reported and left out, and the run still succeeds.
  EXPECT_EQ(ReadFile(server_ / "verser.ini"), "[vers]\r\nplain.txt=1.0\r\n" + folder + "\\" + file + "=1.0\r\n");
  EXPECT_EQ(ReadFile(server_ / "说明" / "文件 #1.txt"), "notes");
  // The two blanks are the separator sha256sum puts between digest and name, and the name here is
  // UTF-8, unlike in verser.ini.
  EXPECT_NE(ReadFile(server_ / "SHA256SUMS").find("  说明/文件 #1.txt\n"), std::string::npos);
  EXPECT_NE(output.find("has no form in the ANSI code page"), std::string::npos) << output;
  // Updaters before percent-encoding asked for such a name wrongly: said.
  EXPECT_NE(output.find("note 说明/文件 #1.txt: its URL is percent-encoded (/%E8%AF%B4%E6%98%8E/"), std::string::npos)
      << output;
  EXPECT_EQ(output.find("note plain.txt"), std::string::npos) << output;
  EXPECT_TRUE(Run("sha256sum --check --strict --quiet SHA256SUMS", server_));
}

// An empty file is a file of the release like any other.
TEST_F(ReleaseTest, EmptyFilesArePublishedListedAndSigned) {
  WriteFile(install_ / "empty.txt", "");
  // The folder data holds nothing but an empty file, so it must still be created on the server.
  WriteFile(install_ / "data/empty.dat", "");
  MakeKey();
  std::string output, error;
  ASSERT_TRUE(Publish(&output, "1.0", true, {}, &error)) << error;
  EXPECT_EQ(ReadFile(server_ / "verser.ini"), "[vers]\r\ndata\\empty.dat=1.0\r\nempty.txt=1.0\r\n");
  EXPECT_TRUE(fs::is_regular_file(server_ / "empty.txt"));
  // Existence alone would not show that the copy is empty as well.
  EXPECT_EQ(fs::file_size(server_ / "empty.txt"), 0u);
  EXPECT_NE(ReadFile(server_ / "SHA256SUMS")
                .find("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855  "
                      "empty.txt\n"),
            std::string::npos);
  EXPECT_TRUE(Run("sha256sum --check --strict --quiet SHA256SUMS", server_));
}

TEST_F(ReleaseTest, ALaterReleaseGivesItsVersionOnlyToWhatChanged) {
  MakeInstall("1.0.3");
  MakeKey();
  std::string output, error;
  ASSERT_TRUE(Publish(&output, "", true, {}, &error)) << error;
  // Kept to compare with the second run's manifest, which covers the digests of verser.ini and
  // ver.lua too.
  const std::string firstSums = ReadFile(server_ / "SHA256SUMS");

  // Publishing the same installation again changes nothing but RELEASE:
  // the next serial, and a fresh expiry.
  ASSERT_TRUE(Publish(&output, "1.0.4", true, {}, &error)) << error;
  // Cuts the RELEASE line out of a manifest. The search finds the two blanks after the digest, so
  // the line starts 64 hex digits earlier and is 64 + 10 characters long: the digest, then "
  // RELEASE" and its newline.
  const auto withoutRelease = [](std::string sums) {
    const std::size_t at = sums.find("  RELEASE\n");
    return at == std::string::npos ? sums : sums.erase(at - 64, 64 + 10);
  };
  // Version 1.0.4 was asked for, yet verser.ini keeps its digest: files with the same content keep
  // the version they were first served under.
  EXPECT_EQ(withoutRelease(ReadFile(server_ / "SHA256SUMS")), withoutRelease(firstSums));
  EXPECT_EQ(ReadFile(server_ / "RELEASE").substr(0, 9), "serial=2\n");
  EXPECT_NE(output.find("file GXHall.exe 1.0.3 GXHall.exe (unchanged)"), std::string::npos) << output;

  // A new client program and a new library: the updater comes along.
  WriteFile(install_ / "GXHall.exe", "client 1.0.4");
  WriteFile(install_ / "Webpull.dll", "library 2");
  WriteFile(install_ / "hall/Script/script.gxp", "hall scripts 1.0.4");
  // An archive's change reaches clients through its group's version, so 1.0.4 has to rise to 1.0.5
  // along with the new script.gxp. The group is still found without a game= line.
  WriteFile(install_ / "hall/Script/game.ini", "[VERSION]\r\nversion=1.0.5\r\n");
  fs::remove(install_ / "skin/login_bg.bmp");
  ASSERT_TRUE(Publish(&output, "1.0.4", true, {}, &error)) << error;
  // Unchanged files stay at 1.0.3, game.ini among them. The exception is update1.exe: Update.exe
  // is the same as before, but it is raised to 1.0.4 together with the client program and the
  // library. The removed picture is gone from the list.
  EXPECT_EQ(ReadFile(server_ / "verser.ini"),
            "[vers]\r\nGXHall.exe=1.0.4\r\nWebpull1.dll=1.0.4\r\ngame.ini=1.0.3\r\nhall\\sound\\click.wav=1.0.3\r\n"
            "local.ini=1.0.3\r\nupdate1.exe=1.0.4\r\n");
  EXPECT_NE(ReadFile(server_ / "ver.lua").find("hall_script=1.0.5\r\n"), std::string::npos);
  EXPECT_EQ(ReadFile(server_ / "GXHall.exe"), "client 1.0.4");
  // The old picture stays, but nothing lists or signs it any more.
  EXPECT_TRUE(fs::exists(server_ / "skin/login_bg.bmp"));
  EXPECT_EQ(ReadFile(server_ / "SHA256SUMS").find("login_bg"), std::string::npos);
  EXPECT_TRUE(Run("sha256sum --check --strict --quiet SHA256SUMS", server_));
}

TEST_F(ReleaseTest, AChangeThatClientsWouldNotNoticeStopsTheRunBeforeAnyWrite) {
  MakeInstall("1.0.3");
  MakeKey();
  std::string error;
  ASSERT_TRUE(Publish(nullptr, "", true, {}, &error)) << error;
  // Names and list contents from before the refused runs; each case must leave them exactly so.
  const std::vector<std::string> before = FilesUnder(server_);
  const std::string verser = ReadFile(server_ / "verser.ini"), verLua = ReadFile(server_ / "ver.lua");

  struct Case {
    const char* file;
    const char* data;
    const char* version;
    const char* reason;
  };
  // The first case reuses the served release version for a changed file. The second raises the
  // release to 1.0.4, which does not help, because a group is judged by its own version, still
  // 1.0.4 as before.
  const Case cases[] = {
      {"local.ini", "[Name]\r\nName=Other\r\n", "1.0.3", "local.ini changed but version 1.0.3 is already served"},
      {"hall/Script/script.gxp", "other scripts", "1.0.4", "group hall_script changed but its version 1.0.4"},
      // 2.1 is 2.0.1 to the updater.
      {"game/ui/game.ini", "[VERSION]\r\nversion=2.0.1\r\n", "1.0.4", "group game_ui changed"},
  };
  for (const Case& c : cases) {
    const std::string old = ReadFile(install_ / c.file);
    WriteFile(install_ / c.file, c.data);
    // The new version text alone is no change to the archive, so this case alters ui.gxp too.
    // 2.0.1 then counts as equal to the served 2.1, and clients would not fetch it.
    if (std::string(c.file) == "game/ui/game.ini") WriteFile(install_ / "game/ui/ui.gxp", "game ui 2");
    EXPECT_FALSE(Publish(nullptr, c.version, true, {}, &error)) << c.file;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(FilesUnder(server_), before);
    EXPECT_EQ(ReadFile(server_ / "verser.ini"), verser);
    EXPECT_EQ(ReadFile(server_ / "ver.lua"), verLua);
    // Put back so that the next case is refused for its own reason and not for this one's.
    WriteFile(install_ / c.file, old);
    if (std::string(c.file) == "game/ui/game.ini") WriteFile(install_ / "game/ui/ui.gxp", "game ui");
  }
  // The comparison of names above would miss an archive overwritten in place, so its content is
  // checked as well.
  EXPECT_EQ(ReadFile(server_ / "hall/script/script.gxp"), "hall scripts 1.0.3");
}

TEST_F(ReleaseTest, BadInstallationsAndKeysAreRefusedWithAReason) {
  std::string error;
  // No installation folder.
  fs::remove_all(install_);
  // Called without a key, so that a missing key file cannot be the reason for the refusal.
  EXPECT_FALSE(Publish(nullptr, "1.0", false, {}, &error));
  EXPECT_NE(error.find("not an installation folder"), std::string::npos) << error;

  // No release version anywhere.
  EXPECT_FALSE(fs::exists(server_));
  // A file to publish but no game.ini, so an empty version leaves nothing to take one from. The
  // message has to point to the option that supplies it.
  WriteFile(install_ / "GXHall.exe", "client");
  EXPECT_FALSE(Publish(nullptr, "", false, {}, &error));
  EXPECT_NE(error.find("--version"), std::string::npos) << error;

  // A group archive without its version.
  WriteFile(install_ / "hall/ui/ui.gxp", "ui");
  // The group's name in the message comes from the folder hall/ui, as there is no game.ini to
  // read.
  EXPECT_FALSE(Publish(nullptr, "1.0", false, {}, &error));
  EXPECT_NE(error.find("group hall_ui"), std::string::npos) << error;
  // Taken away so that the key checks below are reached with an installation that is otherwise in
  // order.
  fs::remove_all(install_ / "hall");

  // Keys: missing, not a key, not Ed25519.
  EXPECT_FALSE(Publish(nullptr, "1.0", true, {}, &error));
  EXPECT_NE(error.find("cannot open key file"), std::string::npos) << error;
  WriteFile(dir_ / "release.pem", "not a key");
  EXPECT_FALSE(Publish(nullptr, "1.0", true, {}, &error));
  // A well-formed private key of another type: it can be read, so it has to be refused for its
  // type and not for its format.
  ASSERT_TRUE(
      Run("rm release.pem && openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out release.pem", dir_));
  EXPECT_FALSE(Publish(nullptr, "1.0", true, {}, &error));
  EXPECT_NE(error.find("not an Ed25519 key"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(server_ / "verser.ini")) << "nothing is written before the key is known good";

  // The server folder must not hold the installation.
  gxrelease::PublishOptions inside = Options(install_, dir_, "1.0");
  std::ostringstream out;
  EXPECT_FALSE(gxrelease::Publish(inside, out, &error));
  // The trailing "." spells the same folder differently, so a plain comparison of the two paths
  // would not catch it.
  gxrelease::PublishOptions same = Options(install_, install_ / ".", "1.0");
  EXPECT_FALSE(gxrelease::Publish(same, out, &error));

  // A server folder inside the installation is left out of the release.
  gxrelease::PublishOptions nested = Options(install_, install_ / "platform" / "www", "1.0");
  ASSERT_TRUE(gxrelease::Publish(nested, out, &error)) << error;
  // The second run matters: by now the nested folder holds the first run's output, which would be
  // published again if it were not left out. The list must still name GXHall.exe alone.
  ASSERT_TRUE(gxrelease::Publish(nested, out, &error)) << error;
  EXPECT_EQ(ReadFile(install_ / "platform/www/verser.ini"), "[vers]\r\nGXHall.exe=1.0\r\n");
}

TEST_F(ReleaseTest, KeygenWritesAnOwnerOnlyKeyAndNeverReplacesOne) {
  // The tests from here on that use GXRELEASE_PROGRAM run the built program itself, so exit
  // status, output and error text are covered as well as the library.
  const std::string program = GXRELEASE_PROGRAM;
  ASSERT_TRUE(Run("'" + program + "' keygen release.pem > keygen.out", dir_));
  struct stat info {};
  ASSERT_EQ(::stat((dir_ / "release.pem").c_str(), &info), 0);
  // The mask drops the file type bits, leaving the permissions: read and write for the owner,
  // nothing for others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const std::string line = ReadFile(dir_ / "keygen.out");
  // regex_match has to cover the whole output, so any extra line fails. The 64 hex digits are the
  // 32 bytes of an Ed25519 public key.
  EXPECT_TRUE(std::regex_match(line, std::regex("PublicKey=[0-9a-f]{64}\n"))) << line;

  const std::string key = ReadFile(dir_ / "release.pem");
  EXPECT_FALSE(Run("'" + program + "' keygen release.pem 2> again.err", dir_));
  EXPECT_EQ(ReadFile(dir_ / "release.pem"), key);
  EXPECT_NE(ReadFile(dir_ / "again.err").find("File exists"), std::string::npos);
  // Derives the line from the stored key again; it must equal what keygen printed when it made the
  // file.
  ASSERT_TRUE(Run("'" + program + "' pubkey release.pem > pubkey.out", dir_));
  EXPECT_EQ(ReadFile(dir_ / "pubkey.out"), line);
  // A link planted where the key is to go is not written through.
  fs::create_symlink(dir_ / "elsewhere.pem", dir_ / "linked.pem");
  // The link's target does not exist, so a plain open for writing would create elsewhere.pem
  // through it.
  EXPECT_FALSE(Run("'" + program + "' keygen linked.pem 2>/dev/null", dir_));
  EXPECT_FALSE(fs::exists(dir_ / "elsewhere.pem"));
  EXPECT_FALSE(Run("'" + program + "' publish only-one-folder 2>/dev/null", dir_));
}

TEST_F(ReleaseTest, ReleaseCarriesTheNextSerialAndAnExpiry) {
  MakeInstall("1.0.3");
  MakeKey();
  std::string error;
  // Reads a folder's RELEASE. A parse failure is recorded as a test failure and gives an empty
  // ReleaseInfo, so callers can read the serial without a check but must test expires before using
  // it.
  const auto release = [&](const fs::path& folder) {
    std::string why;
    const auto info = update::ReleaseInfo::Parse(ReadFile(folder / "RELEASE"), &why);
    EXPECT_TRUE(info) << why;
    return info.value_or(update::ReleaseInfo{});
  };
  // Taken before the run, while the upper bound reads the clock after it. The expiry must fall
  // between the two, each moved on by 30 * 86400 = 2592000 seconds.
  const std::int64_t before = static_cast<std::int64_t>(std::time(nullptr));
  ASSERT_TRUE(Publish(nullptr, "1.0", true, {}, &error)) << error;
  EXPECT_EQ(release(server_).serial, 1u);
  ASSERT_TRUE(release(server_).expires);
  EXPECT_GE(*release(server_).expires, before + 30 * 86400);
  EXPECT_LE(*release(server_).expires, static_cast<std::int64_t>(std::time(nullptr)) + 30 * 86400);
  EXPECT_NE(ReadFile(server_ / "SHA256SUMS").find("  RELEASE\n"), std::string::npos);

  // One more than the highest of the server folder and the previous ones.
  fs::copy(server_, dir_ / "old", fs::copy_options::recursive);
  // The copy now claims 41 while the server folder is at 1, so the next serial is 42. With
  // expiresDays_ at 0 the serial line is the whole file.
  WriteFile(dir_ / "old/RELEASE", "serial=41\n");
  previous_ = {dir_ / "old"};
  expiresDays_ = 0;
  ASSERT_TRUE(Publish(nullptr, "1.0", true, {}, &error)) << error;
  EXPECT_EQ(ReadFile(server_ / "RELEASE"), "serial=42\n");
  previous_.clear();
  // A serial given outright may skip ahead, here from 42 to 100.
  serial_ = 100;
  expiresDays_ = 2;
  ASSERT_TRUE(Publish(nullptr, "1.0", true, {}, &error)) << error;
  EXPECT_EQ(release(server_).serial, 100u);
  EXPECT_LE(*release(server_).expires, static_cast<std::int64_t>(std::time(nullptr)) + 2 * 86400);

  // Refused before anything is written: a serial below the served one (its
  // clients would refuse the release), a served RELEASE that is broken.
  const std::string sums = ReadFile(server_ / "SHA256SUMS");
  // One below the 100 just served.
  serial_ = 99;
  EXPECT_FALSE(Publish(nullptr, "1.0", true, {}, &error));
  EXPECT_NE(error.find("serial 99 is below the served release's 100"), std::string::npos) << error;
  // Without a given serial the next one has to come from the served RELEASE. A broken file must
  // stop the run, not count as no release and start again at 1.
  serial_.reset();
  WriteFile(server_ / "RELEASE", "serial=-3\n");
  EXPECT_FALSE(Publish(nullptr, "1.0", true, {}, &error));
  EXPECT_NE(error.find("RELEASE line 1: the serial must be"), std::string::npos) << error;
  // The manifest still has its earlier content, so neither refused run got as far as signing.
  EXPECT_EQ(ReadFile(server_ / "SHA256SUMS"), sums);

  // The command line's numbers.
  const std::string program = "'" + std::string(GXRELEASE_PROGRAM) + "' publish install server ";
  for (const char* bad :
       {"--serial -1", "--serial 1x", "--serial ''", "--expires-days 36501", "--expires-days -2", "--serial"}) {
    EXPECT_FALSE(Run(program + bad + " 2>/dev/null", dir_)) << bad;
  }
}

TEST_F(ReleaseTest, ASignedUpdateIniMustKeepItsClientsVerifying) {
  MakeInstall("1.0.3");
  MakeKey();
  std::string error;
  ASSERT_TRUE(gxrelease::CreateKeyFile(dir_ / "next.pem", &error)) << error;
  const std::string own = ReadFile(dir_ / "release.pem");
  // Gives the PublicKey= line for a key file. The file must exist and load, since the result is
  // used unchecked.
  const auto publicLine = [&](const char* file) {
    return gxrelease::PublicKeyLine(gxrelease::LoadKeyFile(dir_ / file, &error)->PublicKey());
  };
  const auto updateIni = [&](const std::string& line) {
    WriteFile(install_ / "update.ini", "[ServerDX]\r\nAddress0=example.org\r\n[Update]\r\n" + line + "\r\n");
  };
  struct Case {
    std::string line;
    std::optional<std::string> newKey;
    const char* refusal;  // null: published
  };
  // Drops the 10 characters of "PublicKey=", leaving the bare hex digits.
  const std::string nextHex = publicLine("next.pem").substr(10);
  // Clients verify the next release with the key in the update.ini they receive now. It must
  // therefore name the signing key, or the announced new key when a change of keys is under way.
  // Naming another key without --new-key is refused, and so is announcing a new key while still
  // shipping the old one.
  const Case cases[] = {
      {"", std::nullopt, "has no [Update] PublicKey: clients would stop verifying"},
      {"PublicKey=yes", std::nullopt, "has a malformed [Update] PublicKey"},
      {publicLine("next.pem"), std::nullopt, "is not the signing key's own"},
      {publicLine("release.pem"), std::nullopt, nullptr},
      {publicLine("next.pem"), (dir_ / "next.pem").string(), nullptr},
      {publicLine("next.pem"), nextHex, nullptr},
      {publicLine("release.pem"), nextHex, "is not the --new-key"},
  };
  for (const Case& c : cases) {
    updateIni(c.line);
    newKey_ = c.newKey;
    // The case's index serves as the last part of the version, 1.0.0 to 1.0.6, so a changed
    // update.ini does not meet a version that is already served.
    const bool published = Publish(nullptr, "1.0." + std::to_string(&c - cases), true, {}, &error);
    if (c.refusal) {
      EXPECT_FALSE(published) << c.line;
      EXPECT_NE(error.find(c.refusal), std::string::npos) << c.line << ": " << error;
    } else {
      EXPECT_TRUE(published) << c.line << ": " << error;
    }
  }
  // --new-key without an update.ini to carry it, or without --key.
  fs::remove(install_ / "update.ini");
  newKey_ = nextHex;
  EXPECT_FALSE(Publish(nullptr, "1.1", true, {}, &error));
  EXPECT_NE(error.find("no update.ini to carry it"), std::string::npos) << error;
  EXPECT_FALSE(Publish(nullptr, "1.1", false, {}, &error));
  EXPECT_NE(error.find("--new-key needs --key"), std::string::npos) << error;
  // Announcing another key must leave the signing key's file as it was.
  EXPECT_EQ(ReadFile(dir_ / "release.pem"), own);
}

TEST_F(ReleaseTest, PreviousReleasesGivePatchesThatMakeTheNewFiles) {
  // A group archive with one entry changed in the middle, a listed file
  // rewritten from scratch (its patch would not be worth it) and one alike.
  std::string archive;
  // Builds just over 2 MiB. The multiplication scatters the numbers so that neighbouring entries
  // differ; about 176,000 entries keep i * 7919 near 1.4 billion, within a 32-bit int.
  for (int i = 0; archive.size() < (2u << 20); ++i) archive += "entry " + std::to_string(i * 7919 % 100003) + ";";
  MakeInstall("1.0.3");
  WriteFile(install_ / "hall/Script/script.gxp", archive);
  WriteFile(install_ / "data.bin", std::string(4096, 'a'));
  MakeKey();
  std::string error, output;
  ASSERT_TRUE(Publish(nullptr, "1.0.3", true, {}, &error)) << error;
  fs::copy(server_, dir_ / "r1", fs::copy_options::recursive);
  const std::string oldArchive = archive;
  // Puts 4100 bytes in place of 4096 at the 1 MiB mark, so the second half moves by 4 bytes. A
  // patch has to find moved data, not just data at the same offset.
  archive.replace(1 << 20, 4096, std::string(4100, 'x'));
  WriteFile(install_ / "hall/Script/script.gxp", archive);
  WriteFile(install_ / "hall/Script/game.ini", "[VERSION]\r\nversion=1.0.5\r\n");
  // A fixed seed gives the same noise on every run. It shares nothing useful with the old 4096
  // letters, so a patch would save nothing.
  std::mt19937 random(7);
  std::string noise;
  for (int i = 0; i < 4096; ++i) noise += static_cast<char>(random());
  WriteFile(install_ / "data.bin", noise);
  WriteFile(install_ / "GXHall.exe", "client 1.0.4");

  // The same release twice among the previous ones, and the server folder
  // itself: one patch per base.
  previous_ = {dir_ / "r1", server_, dir_ / "r1"};
  ASSERT_TRUE(Publish(&output, "1.0.4", true, {}, &error)) << error;
  const auto index = update::PatchIndex::Parse(ReadFile(server_ / "PATCHES"), &error);
  ASSERT_TRUE(index) << error;
  // Three files changed, but the archive alone earns a patch. The other two are mentioned in the
  // output instead.
  ASSERT_EQ(index->Entries().size(), 1u) << ReadFile(server_ / "PATCHES");
  const update::PatchEntry& patch = index->Entries()[0];
  EXPECT_EQ(patch.target, "hall/script/script.gxp");
  // The base is identified by the digest of its content, not by a version, so a client can tell
  // whether the patch fits the file it has.
  EXPECT_EQ(patch.base, update::Sha256(oldArchive));
  EXPECT_EQ(patch.targetDigest, update::Sha256(archive));
  EXPECT_EQ(patch.targetSize, archive.size());
  // Under 16 KiB for a file of over 2 MiB, so the patch carries the change and not the archive
  // again.
  EXPECT_LT(fs::file_size(server_ / patch.patch), 16u << 10);
  EXPECT_NE(output.find("no patch data.bin.from-"), std::string::npos) << output;
  EXPECT_NE(output.find("no patch GXHall.exe.from-"), std::string::npos) << output;
  EXPECT_FALSE(fs::exists(server_ / update::PatchPathFor("data.bin", update::Sha256(std::string(4096, 'a')))));

  // What a client makes of it, and the standard tools' view of the folder.
  ASSERT_TRUE(update::ApplyPatch(dir_ / "r1/hall/script/script.gxp", server_ / patch.patch, dir_ / "made",
                                 patch.targetSize, patch.targetDigest, &error))
      << error;
  EXPECT_EQ(ReadFile(dir_ / "made"), archive);
  // The zstd command must be able to apply the same patch. --long=31 permits a window large enough
  // for the old file to serve as reference.
  ASSERT_TRUE(
      Run("zstd -q -d --long=31 --patch-from=../r1/hall/script/script.gxp " + patch.patch + " -o ../by-zstd", server_));
  EXPECT_EQ(ReadFile(dir_ / "by-zstd"), archive);
  const std::string sums = ReadFile(server_ / "SHA256SUMS");
  EXPECT_NE(sums.find("  PATCHES\n"), std::string::npos);
  // Patches are covered by the signed manifest like the other served files.
  EXPECT_NE(sums.find("  " + patch.patch + "\n"), std::string::npos);
  EXPECT_TRUE(Run("sha256sum --check --strict --quiet SHA256SUMS", server_));

  // A previous folder that is not there stops the run.
  previous_ = {dir_ / "nowhere"};
  EXPECT_FALSE(Publish(nullptr, "1.0.5", true, {}, &error));
  EXPECT_NE(error.find("not a published release"), std::string::npos) << error;
}

// The shell block that follows `marker` in docs/installation.md, with its
// KEY= and SERVER= lines taken out so that the caller sets them.
std::string DocumentedCommands(const std::string& marker) {
  const std::string docs = ReadFile(fs::path(GX_SOURCE_DIR) / "docs/installation.md");
  // A missing marker or an unclosed block gives an empty string, which the caller asserts against,
  // so a renamed marker fails the test instead of running nothing.
  const std::size_t at = docs.find(marker);
  if (at == std::string::npos) return {};
  const std::size_t start = docs.find("```sh\n", at);
  // The 6 skips the opening "```sh" and its newline. If start was not found the sum wraps round,
  // but the check that follows rejects that case before end is used.
  const std::size_t end = docs.find("```\n", start + 6);
  if (start == std::string::npos || end == std::string::npos) return {};
  std::istringstream block(docs.substr(start + 6, end - start - 6));
  std::string commands, line;
  while (std::getline(block, line)) {
    // rfind with position 0 can match at the start alone, so this is a prefix test; a KEY= further
    // along a line stays.
    if (line.rfind("KEY=", 0) == 0 || line.rfind("SERVER=", 0) == 0) continue;
    commands += line + "\n";
  }
  return commands;
}

TEST_F(ReleaseTest, TheDocumentedOpensslCommandsGiveWhatGxreleaseWrites) {
  const std::string keygen = DocumentedCommands("<!-- release-keygen-commands -->");
  const std::string signing = DocumentedCommands("<!-- release-signing-commands -->");
  ASSERT_FALSE(keygen.empty());
  ASSERT_FALSE(signing.empty());
  // With set -e the script stops at the first failing command, so Run does not see just the last
  // one's status.
  WriteFile(dir_ / "keygen.sh", "set -e\n" + keygen);
  WriteFile(dir_ / "sign.sh", "set -e\n" + signing);

  // A key made by the commands serves gxrelease, and both print one line.
  ASSERT_TRUE(Run("KEY=release.pem sh keygen.sh > by-hand.out", dir_));
  struct stat info {};
  ASSERT_EQ(::stat((dir_ / "release.pem").c_str(), &info), 0);
  // Masks the group and other bits alone: any owner permissions will do here, while gxrelease's
  // own keygen is held to exactly 0600.
  EXPECT_EQ(info.st_mode & 077, 0u) << "the documented commands leave the key readable by others";
  ASSERT_TRUE(Run("'" + std::string(GXRELEASE_PROGRAM) + "' pubkey release.pem > tool.out", dir_));
  EXPECT_EQ(ReadFile(dir_ / "by-hand.out"), ReadFile(dir_ / "tool.out"));

  // Laid out without a key and signed by hand, or signed by gxrelease (with
  // no expiry, which would differ by the second between the two).
  MakeInstall("1.0.3");
  expiresDays_ = 0;
  // Blanks in a folder and a file name make the documented commands prove their quoting.
  WriteFile(install_ / "a b/c d.txt", "blanks in names");
  std::string error;
  ASSERT_TRUE(Publish(nullptr, "", false, {}, &error)) << error;
  // Without a key no manifest is written, so the one compared below can only come from the script.
  EXPECT_FALSE(fs::exists(server_ / "SHA256SUMS"));
  ASSERT_TRUE(Run("KEY=release.pem SERVER=server sh sign.sh", dir_));
  const std::string byHand = ReadFile(server_ / "SHA256SUMS");
  const std::string byHandSig = ReadFile(server_ / "SHA256SUMS.sig");
  // Starting afresh brings the serial back to 1. RELEASE is listed in the manifest, so a second
  // run over the old folder would give serial 2 and a different digest.
  fs::remove_all(server_);
  ASSERT_TRUE(Publish(nullptr, "", true, {}, &error)) << error;
  EXPECT_EQ(ReadFile(server_ / "SHA256SUMS"), byHand);
  // Ed25519 signatures are deterministic: the same key and manifest give the same bytes, so the
  // two can be compared directly.
  EXPECT_EQ(ReadFile(server_ / "SHA256SUMS.sig"), byHandSig);

  // Publishing without a key later takes away a signature that no longer fits.
  std::string output;
  ASSERT_TRUE(Publish(&output, "", false, {}, &error)) << error;
  EXPECT_FALSE(fs::exists(server_ / "SHA256SUMS.sig"));
  EXPECT_NE(output.find("removed SHA256SUMS"), std::string::npos) << output;
}

}  // namespace
