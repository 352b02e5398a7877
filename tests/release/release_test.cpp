// gxrelease: the server folder it lays out from an installation folder, its
// versions across releases, and its keys and signatures against sha256sum,
// the openssl command and the commands of docs/installation.md.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>

#include "platform/codepage.h"
#include "release/key_file.h"
#include "release/publish.h"
#include "update/manifest.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;

using testsupport::ReadFile;
using testsupport::WriteFile;

// Every file under `folder`, relative with "/", sorted.
std::vector<std::string> FilesUnder(const fs::path& folder) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files.push_back(entry.path().lexically_relative(folder).generic_string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

class ReleaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() / ("release_test_" + std::to_string(::getpid()) + "_" + info->name());
    fs::remove_all(dir_);
    install_ = dir_ / "install";
    server_ = dir_ / "server";
    fs::create_directories(install_);
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(dir_);
  }

  bool Run(const std::string& command, const fs::path& cwd) const {
    const std::string line = "cd '" + cwd.string() + "' && " + command;
    return std::system(line.c_str()) == 0;
  }

  // An installation as `cmake --install` lays it out (mixed-case group
  // folders, sounds beside their group's archive), plus what its programs
  // write while they run.
  void MakeInstall(const std::string& release) {
    WriteFile(install_ / "game.ini", "[VERSION]\r\nversion=" + release + "\r\n");
    WriteFile(install_ / "GXHall.exe", "client " + release);
    WriteFile(install_ / "Update.exe", "updater");
    WriteFile(install_ / "Webpull.dll", "library");
    WriteFile(install_ / "local.ini", "[Name]\r\nName=GXHall\r\n");
    WriteFile(install_ / "skin/login_bg.bmp", "BM picture");
    WriteFile(install_ / "hall/Script/script.gxp", "hall scripts " + release);
    WriteFile(install_ / "hall/Script/game.ini", "[VERSION]\r\nversion=1.0.4\r\ngame=hall_script\r\n");
    WriteFile(install_ / "hall/sound/sound.gxp", "sounds");
    WriteFile(install_ / "hall/sound/game.ini", "[VERSION]\r\nversion=1.0.0\r\ngame=hall_sound\r\n");
    WriteFile(install_ / "hall/sound/click.wav", "RIFF click");
    WriteFile(install_ / "hall/sound/ui.gxp", "not this folder's archive");
    WriteFile(install_ / "game/ui/ui.gxp", "game ui");
    WriteFile(install_ / "game/ui/game.ini", "[VERSION]\r\nversion=2.1\r\ngame=game_ui\r\n");
    WriteFile(install_ / "game/chess/main/script/script.gxp", "chess scripts");
    WriteFile(install_ / "game/chess/main/script/game.ini", "[VERSION]\r\nversion=3.0.0\r\ngame=chess_main_script\r\n");
    // Written while the programs run.
    for (const char* name : {"vercli.ini", "ver.lua", "verser.ini", "config.db", "info.db", "log.txt", "net.txt",
                             "update.log", "update.log.1", "SHA256SUMS", "update1.exe", "~Webpull.dll"}) {
      WriteFile(install_ / name, "run-time state");
    }
    WriteFile(install_ / "screen/shot1.bmp", "screenshot");
    WriteFile(install_ / "DownLoad/Head/1.png", "picture");
    WriteFile(install_ / ".GXHall.exe.3f2a.part", "staging");
  }

  bool Publish(std::string* output = nullptr, const std::string& version = "", bool withKey = true,
               std::vector<std::string> excludes = {}, std::string* error = nullptr) {
    gxrelease::PublishOptions options{install_, server_, std::nullopt, version, std::move(excludes)};
    if (withKey) options.keyFile = dir_ / "release.pem";
    std::ostringstream out;
    std::string why;
    const bool ok = gxrelease::Publish(options, out, &why);
    if (output) *output = out.str();
    if (error) *error = why;
    return ok;
  }

  void MakeKey() {
    std::string error;
    ASSERT_TRUE(gxrelease::CreateKeyFile(dir_ / "release.pem", &error)) << error;
  }

  fs::path dir_, install_, server_;
};

TEST_F(ReleaseTest, PublishLaysOutTheFolderTheUpdaterReads) {
  MakeInstall("1.0.3");
  WriteFile(install_ / "tools/gxdevserver", "demo server");
  MakeKey();
  std::string output, error;
  ASSERT_TRUE(Publish(&output, "", true, {"tools"}, &error)) << error;

  EXPECT_EQ(ReadFile(server_ / "ver.lua"),
            "[vers]\r\nhall_script=1.0.4\r\nhall_sound=1.0.0\r\ngame_ui=2.1\r\nchess_main_script=3.0.0\r\n");
  EXPECT_EQ(ReadFile(server_ / "verser.ini"),
            "[vers]\r\nGXHall.exe=1.0.3\r\nWebpull1.dll=1.0.3\r\ngame.ini=1.0.3\r\nhall\\sound\\click.wav=1.0.3\r\n"
            "local.ini=1.0.3\r\nskin\\login_bg.bmp=1.0.3\r\nupdate1.exe=1.0.3\r\n");
  EXPECT_EQ(FilesUnder(server_),
            (std::vector<std::string>{"GXHall.exe", "SHA256SUMS", "SHA256SUMS.sig", "Webpull1.dll", "game.ini",
                                      "game/chess/main/script/script.gxp", "game/ui/ui.gxp", "hall/script/script.gxp",
                                      "hall/sound/click.wav", "hall/sound/sound.gxp", "local.ini", "skin/login_bg.bmp",
                                      "update1.exe", "ver.lua", "verser.ini"}));
  EXPECT_EQ(ReadFile(server_ / "hall/script/script.gxp"), "hall scripts 1.0.3");
  EXPECT_EQ(ReadFile(server_ / "update1.exe"), "updater");
  EXPECT_EQ(ReadFile(server_ / "Webpull1.dll"), "library");
  EXPECT_NE(output.find("skipped .GXHall.exe.3f2a.part: hidden file"), std::string::npos) << output;
  // A group folder's archive names are the group's: the updater deletes them all before it fetches the group.
  EXPECT_NE(output.find("skipped hall/sound/ui.gxp: the updater deletes this name"), std::string::npos) << output;

  // What the standard tools say of it.
  EXPECT_TRUE(Run("sha256sum --check --strict --quiet SHA256SUMS", server_));
  EXPECT_TRUE(
      Run("openssl pkeyutl -verify -rawin -inkey ../release.pem -in SHA256SUMS -sigfile SHA256SUMS.sig "
          ">/dev/null",
          server_));
  const auto manifest = update::Manifest::Parse(ReadFile(server_ / "SHA256SUMS"), &error);
  ASSERT_TRUE(manifest) << error;
  EXPECT_EQ(manifest->Entries().size(), FilesUnder(server_).size() - 2);
}

// Listed in the ANSI code page, as the updater reads verser.ini; served
// and signed under the UTF-8 name the updater asks for (percent-encoded).
TEST_F(ReleaseTest, NamesAreListedInTheAnsiCodePageAndServedUnderTheirUtf8Names) {
  WriteFile(install_ / "说明" / "文件 #1.txt", "notes");
  WriteFile(install_ / "\xE0\xB8\x81.txt", "no GBK form");  // Thai has none in CP936
  WriteFile(install_ / "plain.txt", "plain");
  MakeKey();
  std::string output, error;
  ASSERT_TRUE(Publish(&output, "1.0", true, {}, &error)) << error;
  const std::string folder = platform::Utf8ToAnsi("说明"), file = platform::Utf8ToAnsi("文件 #1.txt");
  EXPECT_EQ(ReadFile(server_ / "verser.ini"), "[vers]\r\nplain.txt=1.0\r\n" + folder + "\\" + file + "=1.0\r\n");
  EXPECT_EQ(ReadFile(server_ / "说明" / "文件 #1.txt"), "notes");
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
  WriteFile(install_ / "data/empty.dat", "");
  MakeKey();
  std::string output, error;
  ASSERT_TRUE(Publish(&output, "1.0", true, {}, &error)) << error;
  EXPECT_EQ(ReadFile(server_ / "verser.ini"), "[vers]\r\ndata\\empty.dat=1.0\r\nempty.txt=1.0\r\n");
  EXPECT_TRUE(fs::is_regular_file(server_ / "empty.txt"));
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
  const std::string firstSums = ReadFile(server_ / "SHA256SUMS");

  // Publishing the same installation again changes nothing.
  ASSERT_TRUE(Publish(&output, "1.0.4", true, {}, &error)) << error;
  EXPECT_EQ(ReadFile(server_ / "SHA256SUMS"), firstSums);
  EXPECT_NE(output.find("file GXHall.exe 1.0.3 GXHall.exe (unchanged)"), std::string::npos) << output;

  // A new client program and a new library: the updater comes along.
  WriteFile(install_ / "GXHall.exe", "client 1.0.4");
  WriteFile(install_ / "Webpull.dll", "library 2");
  WriteFile(install_ / "hall/Script/script.gxp", "hall scripts 1.0.4");
  WriteFile(install_ / "hall/Script/game.ini", "[VERSION]\r\nversion=1.0.5\r\n");
  fs::remove(install_ / "skin/login_bg.bmp");
  ASSERT_TRUE(Publish(&output, "1.0.4", true, {}, &error)) << error;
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
  const std::vector<std::string> before = FilesUnder(server_);
  const std::string verser = ReadFile(server_ / "verser.ini"), verLua = ReadFile(server_ / "ver.lua");

  struct Case {
    const char* file;
    const char* data;
    const char* version;
    const char* reason;
  };
  const Case cases[] = {
      {"local.ini", "[Name]\r\nName=Other\r\n", "1.0.3", "local.ini changed but version 1.0.3 is already served"},
      {"hall/Script/script.gxp", "other scripts", "1.0.4", "group hall_script changed but its version 1.0.4"},
      // 2.1 is 2.0.1 to the updater.
      {"game/ui/game.ini", "[VERSION]\r\nversion=2.0.1\r\n", "1.0.4", "group game_ui changed"},
  };
  for (const Case& c : cases) {
    const std::string old = ReadFile(install_ / c.file);
    WriteFile(install_ / c.file, c.data);
    if (std::string(c.file) == "game/ui/game.ini") WriteFile(install_ / "game/ui/ui.gxp", "game ui 2");
    EXPECT_FALSE(Publish(nullptr, c.version, true, {}, &error)) << c.file;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(FilesUnder(server_), before);
    EXPECT_EQ(ReadFile(server_ / "verser.ini"), verser);
    EXPECT_EQ(ReadFile(server_ / "ver.lua"), verLua);
    WriteFile(install_ / c.file, old);
    if (std::string(c.file) == "game/ui/game.ini") WriteFile(install_ / "game/ui/ui.gxp", "game ui");
  }
  EXPECT_EQ(ReadFile(server_ / "hall/script/script.gxp"), "hall scripts 1.0.3");
}

TEST_F(ReleaseTest, BadInstallationsAndKeysAreRefusedWithAReason) {
  std::string error;
  // No installation folder.
  fs::remove_all(install_);
  EXPECT_FALSE(Publish(nullptr, "1.0", false, {}, &error));
  EXPECT_NE(error.find("not an installation folder"), std::string::npos) << error;

  // No release version anywhere.
  EXPECT_FALSE(fs::exists(server_));
  WriteFile(install_ / "GXHall.exe", "client");
  EXPECT_FALSE(Publish(nullptr, "", false, {}, &error));
  EXPECT_NE(error.find("--version"), std::string::npos) << error;

  // A group archive without its version.
  WriteFile(install_ / "hall/ui/ui.gxp", "ui");
  EXPECT_FALSE(Publish(nullptr, "1.0", false, {}, &error));
  EXPECT_NE(error.find("group hall_ui"), std::string::npos) << error;
  fs::remove_all(install_ / "hall");

  // Keys: missing, not a key, not Ed25519.
  EXPECT_FALSE(Publish(nullptr, "1.0", true, {}, &error));
  EXPECT_NE(error.find("cannot open key file"), std::string::npos) << error;
  WriteFile(dir_ / "release.pem", "not a key");
  EXPECT_FALSE(Publish(nullptr, "1.0", true, {}, &error));
  ASSERT_TRUE(
      Run("rm release.pem && openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out release.pem", dir_));
  EXPECT_FALSE(Publish(nullptr, "1.0", true, {}, &error));
  EXPECT_NE(error.find("not an Ed25519 key"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(server_ / "verser.ini")) << "nothing is written before the key is known good";

  // The server folder must not hold the installation.
  gxrelease::PublishOptions inside{install_, dir_, std::nullopt, "1.0", {}};
  std::ostringstream out;
  EXPECT_FALSE(gxrelease::Publish(inside, out, &error));
  gxrelease::PublishOptions same{install_, install_ / ".", std::nullopt, "1.0", {}};
  EXPECT_FALSE(gxrelease::Publish(same, out, &error));

  // A server folder inside the installation is left out of the release.
  gxrelease::PublishOptions nested{install_, install_ / "platform" / "www", std::nullopt, "1.0", {}};
  ASSERT_TRUE(gxrelease::Publish(nested, out, &error)) << error;
  ASSERT_TRUE(gxrelease::Publish(nested, out, &error)) << error;
  EXPECT_EQ(ReadFile(install_ / "platform/www/verser.ini"), "[vers]\r\nGXHall.exe=1.0\r\n");
}

TEST_F(ReleaseTest, KeygenWritesAnOwnerOnlyKeyAndNeverReplacesOne) {
  const std::string program = GXRELEASE_PROGRAM;
  ASSERT_TRUE(Run("'" + program + "' keygen release.pem > keygen.out", dir_));
  struct stat info {};
  ASSERT_EQ(::stat((dir_ / "release.pem").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const std::string line = ReadFile(dir_ / "keygen.out");
  EXPECT_TRUE(std::regex_match(line, std::regex("PublicKey=[0-9a-f]{64}\n"))) << line;

  const std::string key = ReadFile(dir_ / "release.pem");
  EXPECT_FALSE(Run("'" + program + "' keygen release.pem 2> again.err", dir_));
  EXPECT_EQ(ReadFile(dir_ / "release.pem"), key);
  EXPECT_NE(ReadFile(dir_ / "again.err").find("File exists"), std::string::npos);
  ASSERT_TRUE(Run("'" + program + "' pubkey release.pem > pubkey.out", dir_));
  EXPECT_EQ(ReadFile(dir_ / "pubkey.out"), line);
  // A link planted where the key is to go is not written through.
  fs::create_symlink(dir_ / "elsewhere.pem", dir_ / "linked.pem");
  EXPECT_FALSE(Run("'" + program + "' keygen linked.pem 2>/dev/null", dir_));
  EXPECT_FALSE(fs::exists(dir_ / "elsewhere.pem"));
  EXPECT_FALSE(Run("'" + program + "' publish only-one-folder 2>/dev/null", dir_));
}

// The shell block that follows `marker` in docs/installation.md, with its
// KEY= and SERVER= lines taken out so that the caller sets them.
std::string DocumentedCommands(const std::string& marker) {
  const std::string docs = ReadFile(fs::path(GX_SOURCE_DIR) / "docs/installation.md");
  const std::size_t at = docs.find(marker);
  if (at == std::string::npos) return {};
  const std::size_t start = docs.find("```sh\n", at);
  const std::size_t end = docs.find("```\n", start + 6);
  if (start == std::string::npos || end == std::string::npos) return {};
  std::istringstream block(docs.substr(start + 6, end - start - 6));
  std::string commands, line;
  while (std::getline(block, line)) {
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
  WriteFile(dir_ / "keygen.sh", "set -e\n" + keygen);
  WriteFile(dir_ / "sign.sh", "set -e\n" + signing);

  // A key made by the commands serves gxrelease, and both print one line.
  ASSERT_TRUE(Run("KEY=release.pem sh keygen.sh > by-hand.out", dir_));
  struct stat info {};
  ASSERT_EQ(::stat((dir_ / "release.pem").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 077, 0u) << "the documented commands leave the key readable by others";
  ASSERT_TRUE(Run("'" + std::string(GXRELEASE_PROGRAM) + "' pubkey release.pem > tool.out", dir_));
  EXPECT_EQ(ReadFile(dir_ / "by-hand.out"), ReadFile(dir_ / "tool.out"));

  // Laid out without a key and signed by hand, or signed by gxrelease.
  MakeInstall("1.0.3");
  WriteFile(install_ / "a b/c d.txt", "blanks in names");
  std::string error;
  ASSERT_TRUE(Publish(nullptr, "", false, {}, &error)) << error;
  EXPECT_FALSE(fs::exists(server_ / "SHA256SUMS"));
  ASSERT_TRUE(Run("KEY=release.pem SERVER=server sh sign.sh", dir_));
  const std::string byHand = ReadFile(server_ / "SHA256SUMS");
  const std::string byHandSig = ReadFile(server_ / "SHA256SUMS.sig");
  fs::remove_all(server_);
  ASSERT_TRUE(Publish(nullptr, "", true, {}, &error)) << error;
  EXPECT_EQ(ReadFile(server_ / "SHA256SUMS"), byHand);
  EXPECT_EQ(ReadFile(server_ / "SHA256SUMS.sig"), byHandSig);

  // Publishing without a key later takes away a signature that no longer fits.
  std::string output;
  ASSERT_TRUE(Publish(&output, "", false, {}, &error)) << error;
  EXPECT_FALSE(fs::exists(server_ / "SHA256SUMS.sig"));
  EXPECT_NE(output.find("removed SHA256SUMS"), std::string::npos) << output;
}

}  // namespace
