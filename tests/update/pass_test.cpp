// The update pass against a real server, a real install folder and the real
// download library, driven as the dialog drives it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <thread>

#include "platform/codepage.h"
#include "update/install_dir.h"
#include "update/staging.h"
#include "update/update_args.h"
#include "support/fault_server.h"
#include "update_fixture.h"

namespace updatetest {
namespace {

using namespace std::chrono_literals;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// The keys of the groups the pass checked, in order, from its debug lines.
std::vector<std::string> CheckedGroups(const std::string& log) {
  std::vector<std::string> keys;
  const std::string marker = "update: group ";
  for (std::size_t at = log.find(marker); at != std::string::npos; at = log.find(marker, at + 1)) {
    // The key runs from the end of the marker to the next blank, so "update: group hall_ui in ..."
    // gives "hall_ui". Lines about skipped groups do not contain the marker and are not counted.
    const std::size_t start = at + marker.size();
    keys.push_back(log.substr(start, log.find(' ', start) - start));
  }
  return keys;
}

// Dropping lines without "=" removes section headers and blank lines, so a test compares the keys,
// their values and their order but not the layout around them.
std::vector<std::string> KeyLines(const fs::path& ini) {
  std::vector<std::string> keys;
  for (const std::string& line : ReadLines(ini)) {
    if (line.find('=') != std::string::npos) keys.push_back(line);
  }
  return keys;
}

// Gives each test a host that records what the pass asks of its dialog, and the string through
// which a pass hands over a library to be replaced. Both belong to the fixture, so they can still
// be read after the pass has ended or been destroyed.
class PassTest : public InstallFixture {
 protected:
  // The pass comes back prepared but not started, so a test can still set retry delays.
  // ReadServer() takes the address from update.ini here, which means a test that rewrites that
  // file has to do so before this call.
  std::unique_ptr<update::CUpdatePass> MakePass(const std::string& mode = "-a", const std::string& game = "") {
    auto pass = std::make_unique<update::CUpdatePass>(host_, &Webpull(), pending_);
    pass->SetArguments(mode, game);
    pass->ResetRunState();
    pass->ReadServer();
    return pass;
  }

  // Runs a pass until it has ended the dialog; returns its debug output.
  std::string RunToEnd(update::CUpdatePass& pass) {
    // The capture begins before StartPass() so that the first debug lines are in it, and it is
    // closed before the expectation so that a pass that never ends can still show its log.
    // endedWith is 0 as long as the dialog is open. A function that returns a value cannot use
    // ASSERT_TRUE, hence EXPECT_TRUE.
    CaptureStderr();
    pass.StartPass();
    const bool ended = Drive(pass, host_, [&] { return host_.endedWith != 0; });
    std::string log = GetCapturedStderr();
    EXPECT_TRUE(ended) << log;
    return log;
  }

  TestHost host_;
  std::string pending_;
};

// Whether the pass is inside the download of `file` with at least `bytes` of
// it come. Status and bytes alone also hold while one of the lists arrives.
bool Receiving(const update::CUpdatePass& pass, const std::string& file, std::int64_t bytes) {
  return pass.CurrentFile() == file && pass.LastStatus() == 1 && pass.HaveBytes() >= bytes;
}

// Keeps the order of PlatformGroups(), because the tests compare this list with CheckedGroups()
// element by element and so check the order too.
std::vector<std::string> PlatformGroupKeys() {
  std::vector<std::string> keys;
  for (const GroupDir& g : PlatformGroups()) keys.push_back(g.key);
  return keys;
}

// verser.ini and vercli.ini both name a.dll at 1.0, so no listed file is due. Comparing the whole
// list of requests means that any extra download, repeated list or changed order fails the test.
TEST_F(PassTest, NothingChangedFetchesTheTwoListsChecksTheEightGroupsAndStartsTheClient) {
  ServePlatformGroups("1.0.3");
  WriteServed("verser.ini", "[vers]\r\na.dll=1.0\r\n");
  WriteInstall("vercli.ini", "[vers]\r\na.dll=1.0\r\n");
  auto pass = MakePass();
  const std::string log = RunToEnd(*pass);

  EXPECT_EQ(server_->RequestedPaths(), (std::vector<std::string>{"/ver.lua", "/verser.ini"}));
  EXPECT_EQ(CheckedGroups(log), PlatformGroupKeys());
  EXPECT_EQ(ReadFile(Install("ver.lua")), ReadFile(Served("ver.lua")));
  EXPECT_EQ(ReadFile(Install("verser.ini")), ReadFile(Served("verser.ini")));
  EXPECT_TRUE(pass->Finished());
  EXPECT_EQ(host_.endedWith, update::kDialogCancel);
  EXPECT_EQ(host_.questions, 0);
  // The literal is UTF-8 while the status text is in the ANSI code page, so the expected text is
  // converted before the comparison.
  EXPECT_EQ(pass->StatusText(), platform::Utf8ToAnsi("更新文件..."));
  EXPECT_EQ(WaitForClientStarts(1), std::vector<std::string>{"-n"});
  EXPECT_TRUE(pass->Mode().empty());
  EXPECT_TRUE(WaitForOpened(0).empty());
}

// Follows every kind of list line through one pass. f.dat has no recorded version, z.txt goes from
// 3.0 to 3.1, and "1.2 " with its blank differs from the recorded "1.2", so these three are
// fetched. a\b.dll is equal and stays. A line without "=", one with an empty name and a blank line
// lead to no request.
TEST_F(PassTest, ChangedFilesAreFetchedInListOrderAndRecorded) {
  ServePlatformGroups("1.0.0");
  WriteServed("verser.ini",
              "[vers]\r\n"
              "sub\\dir\\f.dat=2.0\r\n"
              "a\\b.dll=1.2\r\n"
              "c.dll=1.2 \r\n"  // the blank stays part of the listed version
              "noequals\r\n"
              "=1.0\r\n"
              "\r\n"
              "z.txt=3.1\r\n");
  WriteInstall("vercli.ini", "[vers]\r\na\\b.dll=1.2\r\nc.dll=1.2\r\nz.txt=3.0\r\n");
  WriteServed("sub/dir/f.dat", "fff");
  WriteServed("c.dll", "ccc");
  WriteServed("z.txt", "zzz");
  WriteInstall("z.txt", "old z");
  auto pass = MakePass();
  RunToEnd(*pass);

  EXPECT_EQ(server_->RequestedPaths(),
            (std::vector<std::string>{"/ver.lua", "/verser.ini", "/sub/dir/f.dat", "/c.dll", "/z.txt"}));
  EXPECT_EQ(ReadFile(Install("sub/dir/f.dat")), "fff");
  EXPECT_EQ(ReadFile(Install("c.dll")), "ccc");
  EXPECT_EQ(ReadFile(Install("z.txt")), "zzz");
  const fs::path vercli = Install("vercli.ini");
  EXPECT_EQ(update::ReadIniValue(vercli, "vers", "sub\\dir\\f.dat"), "2.0");
  // The blank is gone when the value is read back, so the recorded "1.2" still differs from the
  // listed "1.2 " at the next comparison.
  EXPECT_EQ(update::ReadIniValue(vercli, "vers", "c.dll"), "1.2");
  EXPECT_EQ(update::ReadIniValue(vercli, "vers", "z.txt"), "3.1");
  EXPECT_EQ(update::ReadIniValue(vercli, "vers", "a\\b.dll"), "1.2");
  EXPECT_EQ(WaitForClientStarts(1), std::vector<std::string>{"-n"});

  // The next pass lists the file with the trailing blank again, and only it.
  TestHost other;
  // This pass is never started: BuildChangedList() works from the verser.ini and vercli.ini
  // already in the install folder, without a request.
  update::CUpdatePass next(other, &Webpull(), pending_);
  next.ResetRunState();
  next.BuildChangedList();
  // Each name in the list is followed by a comma, the last one too.
  EXPECT_EQ(next.ChangedFiles(), "c.dll,");
  EXPECT_EQ(next.ChangedCount(), 1);
}

// Traces how long lines fall apart. The first piece of the k.dat line holds "k.dat=" and 253 of
// the 300 sevens, so the version no longer equals the recorded one; the remaining 47 sevens have
// no "=" and are ignored. The 262 letters of the next name give one piece of 259 without "=" and a
// second that reads "yyy=1". d.dat stands behind a zero byte and is not seen, and e.dat ends at
// its zero byte with version 1, which is the recorded one.
TEST_F(PassTest, LinesAreReadAsCTextsInPiecesOf259Bytes) {
  const std::string longVersion(300, '7');
  const std::string longName(262, 'y');
  // The two pieces with zero bytes need explicit lengths, 13 and 14, because a string built from a
  // plain literal would end at the zero.
  WriteInstall("verser.ini",
               "[vers]\n"
               "k.dat=" +
                   longVersion + "\n" +                  // the rest of the line has no "="
                   longName + "=1\n" +                   // its second piece is "yyy=1"
                   std::string("zero\0d.dat=1\n", 13) +  // a zero byte ends the line
                   std::string("e.dat=1\0junk\r\n", 14));
  WriteInstall("vercli.ini", "[vers]\nk.dat=" + longVersion + "\ne.dat=1\n");
  TestHost host;
  update::CUpdatePass pass(host, &Webpull(), pending_);
  pass.ResetRunState();
  pass.BuildChangedList();
  EXPECT_EQ(pass.ChangedFiles(), "k.dat,yyy,");
}

TEST_F(PassTest, AnOutOfDateGroupIsClearedFetchedAndRecorded) {
  ServePlatformGroups("1.0.0", "");
  // hall_ui is older than the server's; game_image has never been installed.
  std::string verLua = ReadFile(Served("ver.lua"));
  // The replaced text "hall_ui=1.0.0" is 13 characters long. Going from 1.0.9 to 1.0.10 matters:
  // in text order "1.0.10" comes before "1.0.9", so ordering the versions as text would take the
  // installed group for the newer one.
  verLua.replace(verLua.find("hall_ui=1.0.0"), 13, "hall_ui=1.0.10");
  WriteServed("ver.lua", verLua);
  InstallGroup({"hall_ui", "hall/ui"}, "1.0.9");
  // Five archives and one unrelated file. After the pass the old archives must be gone, ui.gxp
  // must be the new one, and keep.txt must have survived the clearing.
  for (const char* name : {"script.gxp", "image.gxp", "ui.gxp", "sound.gxp", "prop.gxp", "keep.txt"}) {
    WriteInstall(std::string("hall/ui/") + name, "old");
  }
  // Without game.ini the group has no recorded version, so it is fetched although the server's
  // version is still 1.0.0.
  fs::remove(Install("game/image/game.ini"));
  WriteServed("hall/ui/ui.gxp", GroupArchive("new ui archive"));
  WriteServed("game/image/image.gxp", GroupArchive("new image archive"));
  WriteServed("verser.ini", "[vers]\r\n");
  auto pass = MakePass();
  const std::string log = RunToEnd(*pass);

  EXPECT_EQ(server_->RequestedPaths(),
            (std::vector<std::string>{"/ver.lua", "/verser.ini", "/hall/ui/ui.gxp", "/game/image/image.gxp"}));
  EXPECT_EQ(CheckedGroups(log), PlatformGroupKeys());
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(Install("hall/ui"))) left.push_back(entry.path().filename().string());
  // Directory iteration has no defined order, so the names are sorted before they are compared.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"game.ini", "keep.txt", "ui.gxp"}));
  EXPECT_EQ(ReadFile(Install("hall/ui/ui.gxp")), GroupArchive("new ui archive"));
  EXPECT_EQ(KeyLines(Install("hall/ui/game.ini")), (std::vector<std::string>{"version=1.0.10", "game=hall_ui"}));
  EXPECT_EQ(KeyLines(Install("game/image/game.ini")), (std::vector<std::string>{"version=1.0.0", "game=game_image"}));
  EXPECT_EQ(WaitForClientStarts(1), std::vector<std::string>{"-n"});
}

// The underscore in the game name becomes a folder level: the key abc_xyz_script belongs to
// game\abc\xyz\script. script and image have no game.ini and are fetched, sound goes from 2.0.9 to
// 2.1.0, and ui already has 2.0 and is checked without a download.
TEST_F(PassTest, AGamePassChecksItsFourGroupsAndStartsNothing) {
  const auto args = update::ParseUpdateArgs(std::string("-gabc_xyz"));
  ASSERT_TRUE(args);
  // A game pass uses the ver.lua left by the last platform pass.
  WriteInstall("ver.lua",
               "[vers]\r\nabc_xyz_script=2.0\r\nabc_xyz_ui=2.0\r\nabc_xyz_image=2.0\r\nabc_xyz_sound=2.1.0\r\n");
  WriteInstall("game/abc/xyz/ui/game.ini", "[VERSION]\r\nversion=2.0\r\n");
  WriteInstall("game/abc/xyz/sound/game.ini", "[VERSION]\r\nversion=2.0.9\r\n");
  for (const char* group : {"script", "image", "sound"}) {
    WriteServed(std::string("game/abc/xyz/") + group + "/" + group + ".gxp", GroupArchive(group));
  }
  auto pass = MakePass(args->mode, args->gameName);
  const std::string log = RunToEnd(*pass);

  // Neither list appears among the requests, because a game pass works from the ver.lua already
  // installed.
  EXPECT_EQ(server_->RequestedPaths(),
            (std::vector<std::string>{"/game/abc/xyz/script/script.gxp", "/game/abc/xyz/image/image.gxp",
                                      "/game/abc/xyz/sound/sound.gxp"}));
  EXPECT_EQ(CheckedGroups(log),
            (std::vector<std::string>{"abc_xyz_script", "abc_xyz_ui", "abc_xyz_image", "abc_xyz_sound"}));
  EXPECT_NE(log.find("in game\\abc\\xyz\\script\\:"), std::string::npos) << log;
  EXPECT_NE(log.find("in game\\abc\\xyz\\sound\\:"), std::string::npos) << log;
  EXPECT_EQ(ReadFile(Install("game/abc/xyz/image/image.gxp")), GroupArchive("image"));
  EXPECT_EQ(KeyLines(Install("game/abc/xyz/sound/game.ini")),
            (std::vector<std::string>{"version=2.1.0", "game=abc_xyz_sound"}));
  EXPECT_EQ(host_.endedWith, update::kDialogCancel);
  EXPECT_TRUE(WaitForClientStarts(0).empty());
}

TEST_F(PassTest, AMissingFileFailsThePassWithOnePageAndOneBoxAndThePassIsTriedAgain) {
  ServePlatformGroups("1.0.0");
  WriteServed("verser.ini", "[vers]\r\ngone.dat=1.0\r\n");
  auto pass = MakePass();
  // A short delay makes the second attempt come soon enough to be watched within the test.
  pass->SetRetryDelays({300ms});
  CaptureStderr();
  pass->StartPass();
  // The server says the file is not there: the library gives it up at
  // once, with one notice.
  ASSERT_TRUE(Drive(*pass, host_, [&] { return pass->FailedPasses() == 1; }));
  EXPECT_EQ(pass->ErrorCount(), 1);
  EXPECT_TRUE(pass->WaitingToRetry());
  EXPECT_NE(pass->StatusText().find(platform::Utf8ToAnsi("下载失败：gone.dat")), std::string::npos);
  EXPECT_NE(pass->StatusText().find(platform::Utf8ToAnsi("秒后重试")), std::string::npos);
  // The pass is tried again by itself, and fails again.
  const bool again = Drive(*pass, host_, [&] { return pass->FailedPasses() == 2; });
  // The capture spans both failed passes, so the count of message boxes below proves that the
  // second failure showed no further box.
  const std::string log = GetCapturedStderr();
  ASSERT_TRUE(again) << log;

  EXPECT_EQ(pass->ErrorCount(), 2);
  EXPECT_EQ(Count(log, "message box: 确定 | 下载失败，请从网站下载或重新尝试！"), 1u) << log;
  EXPECT_EQ(WaitForOpened(1), std::vector<std::string>{"http://127.0.0.1:1/down"});
  // A retry is a whole new pass: both lists are asked for again before the missing file.
  EXPECT_EQ(server_->RequestedPaths(),
            (std::vector<std::string>{"/ver.lua", "/verser.ini", "/gone.dat", "/ver.lua", "/verser.ini", "/gone.dat"}));
  EXPECT_FALSE(pass->Finished());
  EXPECT_EQ(host_.endedWith, 0);
  EXPECT_FALSE(fs::exists(Install("gone.dat")));

  // Leaving now with Escape (answered Yes) still starts the client, but opens
  // no page again.
  pass->SetEscPressed();
  // OnCancel() returns true when the dialog may close. The host answers Yes here, since
  // confirmAnswer has not been changed, and exactly one question is counted.
  EXPECT_TRUE(pass->OnCancel());
  EXPECT_EQ(host_.questions, 1);
  EXPECT_EQ(WaitForClientStarts(1), std::vector<std::string>{"-n"});
  EXPECT_EQ(OpenedAddresses().size(), 1u);
}

// Once update1.exe or Webpull1.dll has been fetched, the pass ends early: no group is checked and
// no client is started. The versions are recorded in vercli.ini all the same, so the next pass
// does not find the same files changed again.
TEST_F(PassTest, ANewUpdaterInTheListEndsThePassForTheReplacement) {
  ServePlatformGroups("1.0.0");
  WriteServed("verser.ini", "[vers]\r\nupdate1.exe=2.0\r\nWebpull1.dll=2.0\r\n");
  WriteServed("update1.exe", "new updater");
  WriteServed("Webpull1.dll", "new library");
  auto pass = MakePass();
  const std::string log = RunToEnd(*pass);

  EXPECT_EQ(server_->RequestedPaths(),
            (std::vector<std::string>{"/ver.lua", "/verser.ini", "/update1.exe", "/Webpull1.dll"}));
  EXPECT_TRUE(CheckedGroups(log).empty());
  EXPECT_EQ(update::ReadIniValue(Install("vercli.ini"), "vers", "update1.exe"), "2.0");
  EXPECT_EQ(update::ReadIniValue(Install("vercli.ini"), "vers", "Webpull1.dll"), "2.0");
  // pending_ receives the full path of the new library, which tells the owner of the string what
  // is to be replaced.
  EXPECT_EQ(pending_, update::GetInstallDir() + "Webpull1.dll");
  EXPECT_TRUE(pass->Mode().empty());
  EXPECT_EQ(host_.endedWith, update::kDialogCancel);
  EXPECT_TRUE(WaitForClientStarts(0).empty());
}

TEST_F(PassTest, EscapeAsksEachTimeButACloseAfterNoDoesNot) {
  ServePlatformGroups("1.0.0");
  WriteServed("verser.ini", "[vers]\r\nbig.dat=2.0\r\n");
  WriteServed("big.dat", std::string(1 << 20, 'b'));
  WriteInstall("big.dat", "installed");
  // The server stops sending after 64 KiB of the 1 MiB file, which keeps the pass inside the
  // download for as long as the test asks its questions.
  server_->HoldAfter("/big.dat", 64 * 1024);
  auto pass = MakePass();
  pass->StartPass();
  ASSERT_TRUE(Drive(*pass, host_, [&] { return Receiving(*pass, "big.dat", 64 * 1024); }));

  host_.confirmAnswer = false;
  // The flag is set before each OnCancel() because it is used up by the call: two Escapes give two
  // questions, and the third call, without the flag, counts as a close and asks nothing.
  pass->SetEscPressed();
  EXPECT_FALSE(pass->OnCancel());
  pass->SetEscPressed();
  EXPECT_FALSE(pass->OnCancel());
  EXPECT_EQ(host_.questions, 2);
  EXPECT_EQ(host_.endedWith, 0);
  EXPECT_TRUE(WaitForOpened(0).empty());

  EXPECT_TRUE(pass->OnCancel());  // the close message: the flag was cleared
  EXPECT_EQ(host_.questions, 2);
  EXPECT_EQ(host_.endedWith, update::kDialogCancel);
  EXPECT_EQ(WaitForOpened(1), std::vector<std::string>{"http://127.0.0.1:1/down"});
  EXPECT_EQ(WaitForClientStarts(1), std::vector<std::string>{"-n"});

  // The unfinished transfer is stopped with the window; the installed file
  // stays, and the next pass takes the download up where it stopped.
  pass.reset();
  EXPECT_EQ(ReadFile(Install("big.dat")), "installed");
  // The held bytes are released after the first pass is destroyed, so they cannot complete its
  // download. Clearing the requests then makes the two lists of the next pass numbers 0 and 1 and
  // big.dat number 2.
  server_->ReleaseHeld();
  server_->ClearRequests();
  // A fresh host is needed: endedWith of host_ is already set, and waiting on it would end at
  // once.
  TestHost next;
  update::CUpdatePass again(next, &Webpull(), pending_);
  again.SetArguments("-a", "");
  again.ResetRunState();
  again.ReadServer();
  again.StartPass();
  ASSERT_TRUE(Drive(again, next, [&] { return next.endedWith != 0; }));
  EXPECT_EQ(ReadFile(Install("big.dat")), std::string(1 << 20, 'b'));
  const auto requests = server_->Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[2].path, "/big.dat");
  // The first pass kept 64 * 1024 = 65536 bytes, so the second one asks for the rest from that
  // offset on.
  EXPECT_EQ(requests[2].range, "bytes=65536-");
  for (const auto& entry : fs::directory_iterator(install_)) {
    EXPECT_FALSE(update::StagingNameOf(entry.path().filename().string())) << entry.path();
  }
}

TEST_F(PassTest, StagingFilesNoDownloadWillTakeUpAreRemoved) {
  ServePlatformGroups("1.0.0");
  WriteServed("verser.ini", "[vers]\r\nsub\\f.dat=2.0\r\n");
  WriteServed("sub/f.dat", "new f");
  // A staging name is made from the path and the version, so sub\f.dat at 1.0 has another name
  // than at the listed 2.0 and its leftovers cannot be taken up by the new download.
  const std::string gone = update::StagingName("old.dat", "1.0");                           // no longer listed
  const std::string older = update::StagingName("sub\\f.dat", "1.0");                       // listed at another version
  const std::string game = update::StagingName("game\\abc\\xyz\\script\\script.gxp", "3");  // a game pass's
  WriteInstall(gone, "x");
  WriteInstall("." + gone + ".part", "x");
  WriteInstall("." + gone + ".tag", "x");
  WriteInstall("sub/" + older, "x");
  WriteInstall("sub/.f.dat.0123456789ab.part", "left by an earlier library");
  WriteInstall("game/abc/xyz/script/" + game, "x");
  // These two resemble staging files without being any: the first has no .part or .tag ending, the
  // second has no leading dot and no hexadecimal part. Both must survive the cleaning.
  WriteInstall("sub/.hidden", "kept");
  WriteInstall("sub/f.dat.part", "kept");
  auto pass = MakePass();
  const std::string log = RunToEnd(*pass);

  EXPECT_EQ(ReadFile(Install("sub/f.dat")), "new f");
  for (const std::string& removed :
       {gone, "." + gone + ".part", "." + gone + ".tag", "sub/" + older, std::string("sub/.f.dat.0123456789ab.part")}) {
    EXPECT_FALSE(fs::exists(Install(removed))) << removed;
  }
  EXPECT_NE(log.find("update: removed stale staging file sub\\" + older), std::string::npos) << log;
  // A platform pass leaves the staging file of a game pass alone, so that game's download can
  // still be resumed.
  EXPECT_TRUE(fs::exists(Install("game/abc/xyz/script/" + game)));
  EXPECT_EQ(ReadFile(Install("sub/.hidden")), "kept");
  EXPECT_EQ(ReadFile(Install("sub/f.dat.part")), "kept");
}

TEST_F(PassTest, AnsweringNoKeepsTheDownloadGoing) {
  ServePlatformGroups("1.0.0");
  WriteServed("verser.ini", "[vers]\r\nbig.dat=2.0\r\n");
  WriteServed("big.dat", std::string(1 << 20, 'b'));
  server_->HoldAfter("/big.dat", 64 * 1024);
  auto pass = MakePass();
  pass->StartPass();
  ASSERT_TRUE(Drive(*pass, host_, [&] { return Receiving(*pass, "big.dat", 64 * 1024); }));

  host_.confirmAnswer = false;
  pass->SetEscPressed();
  // The answer is given while the server is holding the file. Released earlier, the download could
  // end the pass before Escape was pressed.
  EXPECT_FALSE(pass->OnCancel());
  server_->ReleaseHeld();
  ASSERT_TRUE(Drive(*pass, host_, [&] { return host_.endedWith != 0; }));

  EXPECT_EQ(host_.questions, 1);
  EXPECT_TRUE(pass->Finished());
  EXPECT_EQ(ReadFile(Install("big.dat")), std::string(1 << 20, 'b'));
  EXPECT_EQ(update::ReadIniValue(Install("vercli.ini"), "vers", "big.dat"), "2.0");
  EXPECT_EQ(WaitForClientStarts(1), std::vector<std::string>{"-n"});
  EXPECT_TRUE(OpenedAddresses().empty());
}

TEST_F(PassTest, DamagedListsEndThePassQuietly) {
  ServePlatformGroups("1.0.0");
  // Garbage instead of ver.lua: no key is found, so installed groups are
  // current and a group without game.ini is fetched with an empty version.
  WriteServed("ver.lua", std::string("\x01\x02\xff\xfe[vers\0\0\n=\n", 14) + std::string(600, 'x'));
  fs::remove(Install("hall/prop/game.ini"));
  WriteServed("hall/prop/prop.gxp", GroupArchive("prop archive"));
  // Nothing in this text names a file: "=novalue" has an empty name and the other lines have no
  // "=". The one download left is the group without game.ini.
  WriteServed("verser.ini",
              std::string("\xff\xfe garbage\r\n=novalue\r\n[vers\r\n\0\0\0\r\n", 34) + std::string(1000, 'q'));
  auto pass = MakePass();
  RunToEnd(*pass);

  EXPECT_EQ(server_->RequestedPaths(), (std::vector<std::string>{"/ver.lua", "/verser.ini", "/hall/prop/prop.gxp"}));
  EXPECT_EQ(KeyLines(Install("hall/prop/game.ini")), (std::vector<std::string>{"version=", "game=hall_prop"}));
  EXPECT_EQ(WaitForClientStarts(1), std::vector<std::string>{"-n"});
}

TEST_F(PassTest, AServerThatCutsTheFileLeavesTheInstalledOneIntact) {
  ServePlatformGroups("1.0.0");
  WriteServed("verser.ini", "[vers]\r\nlib\\big.dll=2.0\r\n");
  WriteServed("lib/big.dll", std::string(600 * 1024, 'n'));
  WriteInstall("lib/big.dll", "installed library");
  // The file is cut after 100 of its 600 KiB, so bytes do arrive before the transfer fails. They
  // must not have touched the installed copy.
  server_->CutAfter("/lib/big.dll", 100 * 1024, 100);
  auto pass = MakePass();
  pass->StartPass();
  pass->SetRetryDelays({});
  ASSERT_TRUE(Drive(*pass, host_, [&] { return pass->FailedPasses() == 1; }));
  EXPECT_EQ(pass->ErrorCount(), 1);
  EXPECT_EQ(ReadFile(Install("lib/big.dll")), "installed library");
  // An empty value means that no version was recorded, so a later pass finds the file changed
  // again.
  EXPECT_EQ(update::ReadIniValue(Install("vercli.ini"), "vers", "lib\\big.dll"), "");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(Install("lib"))) names.push_back(entry.path().filename().string());
  // Just the installed file is left in the folder: a download that was given up leaves no staging
  // file beside it.
  EXPECT_EQ(names, std::vector<std::string>{"big.dll"});
  EXPECT_FALSE(pass->Finished());
}

TEST_F(PassTest, ASlowServerIsWaitedFor) {
  ServePlatformGroups("1.0.0");
  WriteServed("verser.ini", "[vers]\r\nslow.dat=2.0\r\n");
  WriteServed("slow.dat", std::string(96 * 1024, 's'));
  // Slow pieces, and a pause after the first 16 KiB until the pass has seen them.
  server_->SendSlowly("/slow.dat", 8 * 1024, 60ms);
  server_->HoldAfter("/slow.dat", 16 * 1024);
  auto pass = MakePass();
  pass->StartPass();
  ASSERT_TRUE(Drive(*pass, host_, [&] { return Receiving(*pass, "slow.dat", 16 * 1024); }));
  EXPECT_EQ(pass->StatusText(), platform::Utf8ToAnsi("更新文件..."));
  EXPECT_EQ(pass->CurrentFile(), "slow.dat");
  server_->ReleaseHeld();
  ASSERT_TRUE(Drive(*pass, host_, [&] { return host_.endedWith != 0; }));
  // Slowness does not count as an error as long as bytes keep arriving.
  EXPECT_EQ(pass->ErrorCount(), 0);
  EXPECT_EQ(ReadFile(Install("slow.dat")), std::string(96 * 1024, 's'));
  EXPECT_EQ(update::ReadIniValue(Install("vercli.ini"), "vers", "slow.dat"), "2.0");
}

// What the band shows while a file arrives at 4 KiB a second: "--" until the
// size is known, then the size, the share and the library's real rate.
struct SlowCase {
  // Becomes the end of the test's name, where googletest accepts letters, digits and underscores.
  const char* name;
  // The JSON object with the faults for /slow.dat; the test wraps it in an outer object keyed by
  // that path.
  const char* faults;
  // False for the chunked answer, which carries no Content-Length, so the total is unknown while
  // the file arrives.
  bool sizeKnown;
};
// googletest finds this by argument-dependent lookup and prints the case by name instead of
// dumping its bytes.
void PrintTo(const SlowCase& c, std::ostream* os) { *os << c.name; }

class SlowBandTest : public PassTest, public ::testing::WithParamInterface<SlowCase> {};

TEST_P(SlowBandTest, TheBandShowsOnlyWhatIsKnown) {
  const SlowCase& c = GetParam();
  testsupport::FaultServer faults(served_, base_ / "control");
  ASSERT_TRUE(faults.Running());
  // Points the pass at the fault server, which serves the same folder. It has to be written before
  // MakePass() reads the address.
  WriteInstall("update.ini", "[ServerDX]\r\nAddress0=" + faults.Address() + "\r\n");
  ServePlatformGroups("1.0.0");
  WriteServed("verser.ini", "[vers]\r\nslow.dat=2.0\r\n");
  // 64 KiB at 4096 bytes a second take about 16 seconds, so the transfer is still running when the
  // first 8 KiB have come.
  WriteServed("slow.dat", std::string(64 * 1024, 's'));
  faults.SetFaults(std::string("{\"/slow.dat\": ") + c.faults + "}");
  auto pass = MakePass();
  pass->SetRetryDelays({});
  pass->StartPass();
  // Two seconds' worth of bytes have come.
  ASSERT_TRUE(Drive(*pass, host_, [&] { return pass->CurrentFile() == "slow.dat" && pass->HaveBytes() >= 8 * 1024; }));
  const update::ProgressBand band = update::MakeProgressBand(pass->HaveBytes(), pass->TotalBytes(), pass->RateText());
  EXPECT_TRUE(band.visible);
  if (c.sizeKnown) {
    EXPECT_EQ(band.sizeText, "64k");
    EXPECT_FALSE(band.percentText.empty());
    // About an eighth of the file, 8 of 64 KiB, has arrived, so the bar has begun but is short of
    // 500.
    EXPECT_GT(band.barWidth, 0);
    EXPECT_LT(band.barWidth, 500);
  } else {
    EXPECT_EQ(band.sizeText, "--");
    EXPECT_EQ(band.percentText, "");
    EXPECT_EQ(band.barWidth, 0);
  }
  // stoi reads the leading digits and stops at the unit: "4/kbps" gives 4. The served rate is 4
  // KiB a second, and the bounds of 1 and 8 leave room for uneven timing.
  const int rate = std::stoi(pass->RateText());
  EXPECT_GE(rate, 1) << pass->RateText();  // never "0/kbps" while bytes come
  EXPECT_LE(rate, 8) << pass->RateText();
  faults.SetFaults("{}");
  pass.reset();
}

INSTANTIATE_TEST_SUITE_P(Answers, SlowBandTest,
                         ::testing::Values(SlowCase{"with_length", "{\"rate\": 4096}", true},
                                           SlowCase{"chunked", "{\"rate\": 4096, \"chunked\": true}", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Seven of the eight names are refused: parent folders at the start or further in, a leading
// backslash or slash, a drive letter, a part made of dots and a blank, and a name with a comma,
// the character that separates names in ChangedFiles(). Each refusal leaves one log line, and
// ok.txt shows that the pass goes on after them.
TEST_F(PassTest, PathsThatLeaveTheInstallFolderAreNeverFetched) {
  ServePlatformGroups("1.0.0");
  WriteServed("verser.ini",
              "[vers]\r\n..\\outside.txt=1\r\n\\abs.txt=1\r\nC:\\win.txt=1\r\na\\..\\..\\up.txt=1\r\n"
              "/root.txt=1\r\nx\\... \\y.txt=1\r\na,b.txt=1\r\nok.txt=1\r\n");
  WriteServed("ok.txt", "ok");
  auto pass = MakePass();
  const std::string log = RunToEnd(*pass);
  EXPECT_EQ(server_->RequestedPaths(), (std::vector<std::string>{"/ver.lua", "/verser.ini", "/ok.txt"}));
  EXPECT_EQ(Count(log, "update: skipping listed file outside the install folder"), 7u) << log;
  EXPECT_EQ(ReadFile(Install("ok.txt")), "ok");
  EXPECT_FALSE(fs::exists(base_ / "outside.txt"));
}

TEST_F(PassTest, AGameNameThatLeavesTheInstallFolderIsSkipped) {
  // The parser accepts this name; the refusal comes later, group by group. With the underscore
  // turned into a folder level, the path would be game\..\..\x\script, which is the folder x
  // beside the install folder.
  const auto args = update::ParseUpdateArgs(std::string("-g..\\.._x"));
  ASSERT_TRUE(args);
  WriteInstall("ver.lua", "[vers]\r\n..\\.._x_script=9.0\r\n");
  WriteFile(base_ / "x" / "script" / "script.gxp", "not ours");
  auto pass = MakePass(args->mode, args->gameName);
  const std::string log = RunToEnd(*pass);
  EXPECT_TRUE(server_->RequestedPaths().empty());
  // One line for each of the four groups of a game pass. The pass still finishes, and the file
  // outside keeps its content.
  EXPECT_EQ(Count(log, "update: skipping group outside the install folder"), 4u) << log;
  EXPECT_EQ(ReadFile(base_ / "x" / "script" / "script.gxp"), "not ours");
  EXPECT_TRUE(pass->Finished());
}

TEST_F(PassTest, AnAddressWithItsSchemeIsUsedAsItStands) {
  ServePlatformGroups("1.0.0");
  WriteServed("verser.ini", "[vers]\r\n");
  WriteInstall("update.ini", "[ServerDX]\r\nAddress0=http://" + server_->Address() + "\r\n");
  auto pass = MakePass();
  RunToEnd(*pass);
  EXPECT_EQ(pass->Url().rfind("http://127.0.0.1:", 0), 0u) << pass->Url();
  EXPECT_EQ(server_->RequestedPaths().size(), 2u);

  WriteInstall("update.ini", "[ServerDX]\r\nAddress0=HTTPS://127.0.0.1:1\r\n");
  TestHost other;
  update::CUpdatePass secure(other, &Webpull(), pending_);
  secure.SetArguments("-a", "");
  secure.ReadServer();
  secure.StartPass();
  // The URL is already set when StartPass() returns, so nothing needs to listen at this address.
  EXPECT_EQ(secure.Url(), "HTTPS://127.0.0.1:1/ver.lua");
}

TEST_F(PassTest, WithoutTheLibraryNothingStartsAndThePassWaits) {
  // A null library stands for one that could not be loaded. The pass still works out its first
  // URL, but it creates no task, starts no timer and says why in the log.
  update::CUpdatePass pass(host_, nullptr, pending_);
  pass.SetArguments("-a", "");
  pass.ResetRunState();
  pass.ReadServer();
  CaptureStderr();
  pass.StartPass();
  const std::string log = GetCapturedStderr();
  EXPECT_FALSE(pass.HasTask());
  EXPECT_FALSE(host_.timerRunning);
  EXPECT_EQ(pass.Url(), "http://" + server_->Address() + "/ver.lua");
  EXPECT_NE(log.find("no download library"), std::string::npos);
}

struct DirsCase {
  const char* path;
  std::vector<std::string> made;  // folders that exist afterwards, relative, '/'-separated
};
// Shown with "/" for "\": test runners read a backslash as an escape.
void PrintTo(const DirsCase& c, std::ostream* os) {
  // Works on a copy, since the case itself has to keep its backslashes for CreateDirs().
  std::string shown = c.path;
  std::replace(shown.begin(), shown.end(), '\\', '/');
  *os << shown;
}

class CreateDirsTest : public InstallFixture, public ::testing::WithParamInterface<DirsCase> {};

// The install folder must hold no folders beforehand, since everything found there is compared
// with the expected list. Sorting puts "sub" before "sub/dir" whatever order the iteration gives.
TEST_P(CreateDirsTest, MakesEveryFolderOfThePathButTheLastPart) {
  update::CUpdatePass::CreateDirs(GetParam().path);
  std::vector<std::string> folders;
  for (const auto& entry : fs::recursive_directory_iterator(install_)) {
    if (entry.is_directory()) folders.push_back(fs::relative(entry.path(), install_).generic_string());
  }
  std::sort(folders.begin(), folders.end());
  EXPECT_EQ(folders, GetParam().made);
}

// The part after the last backslash is taken as a file name, so "f.dat" makes nothing, while
// "hall\script\" ends in an empty part and makes both folders. An empty part ends the work: a
// leading backslash makes no folder at all, and a doubled one after "a" leaves just "a".
INSTANTIATE_TEST_SUITE_P(Paths, CreateDirsTest,
                         ::testing::Values(DirsCase{"sub\\dir\\f.dat", {"sub", "sub/dir"}}, DirsCase{"f.dat", {}},
                                           DirsCase{"\\x\\y", {}}, DirsCase{"a\\\\b", {"a"}},
                                           DirsCase{"hall\\script\\", {"hall", "hall/script"}}, DirsCase{"", {}}));

}  // namespace
}  // namespace updatetest
