// The updater as real processes in a real install folder: its command line,
// a whole pass, and the replacement of its own program and library.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "platform/paths.h"
#include "update/install_dir.h"
#include "update_fixture.h"

namespace updatetest {
namespace {

using namespace std::chrono_literals;

class ProcessTest : public InstallFixture {
 protected:
  void SetUp() override {
    InstallFixture::SetUp();
    fs::copy_file(UPDATE_PROGRAM, Install("Update.exe"));
    fs::copy_file(WEBPULL_LIBRARY, Install("Webpull.dll"));
  }

  // Runs Update.exe in the install folder and waits for it; its standard
  // error goes to `errFile` (children it starts write there too).
  int RunUpdater(const std::string& argument, const std::string& errFile = "update_err.txt") {
    const std::string command = "cd '" + install_.string() + "' && ./Update.exe " + argument + " 2> '" +
                                (base_ / errFile).string() + "'";
    return std::system(command.c_str());
  }
  std::string ErrorOutput(const std::string& errFile = "update_err.txt") const { return ReadFile(base_ / errFile); }

  // Entries of the install folder whose name equals `name` ignoring case.
  std::vector<std::string> EntriesNamed(const std::string& name) const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(install_)) {
      const std::string n = entry.path().filename().string();
      if (update::EqualsNoCase(n, name)) found.push_back(n);
    }
    return found;
  }
};

TEST_F(ProcessTest, AWrongCommandLineOnlyTellsToStartFromTheHall) {
  ServePlatformGroups("1.0.0");
  for (const char* argument : {"", "-A", "-ab", "-n"}) {
    EXPECT_EQ(RunUpdater(argument), 0) << argument;
    const std::string log = ErrorOutput();
    EXPECT_NE(log.find("message box: 错误 | 请通过大厅进入游戏!"), std::string::npos) << argument << ": " << log;
  }
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(server_->RequestedPaths().empty());
  EXPECT_TRUE(ClientStarts().empty());
}

TEST_F(ProcessTest, APlatformPassEndsByStartingTheClient) {
  ServePlatformGroups("1.0.0");
  WriteServed("verser.ini", "[vers]\r\n");
  EXPECT_EQ(RunUpdater("-a"), 0);
  EXPECT_TRUE(WaitFor([&] { return !ClientStarts().empty(); }, 10s)) << ErrorOutput();
  EXPECT_EQ(ClientStarts(), std::vector<std::string>{"-n"});
  EXPECT_EQ(server_->RequestedPaths(), (std::vector<std::string>{"/ver.lua", "/verser.ini"}));
}

TEST_F(ProcessTest, TheUpdaterReplacesItsLibraryAndItself) {
  ServePlatformGroups("1.0.0");
  std::string verLua = ReadFile(Served("ver.lua"));
  verLua.replace(verLua.find("hall_script=1.0.0"), 17, "hall_script=1.0.1");
  WriteServed("ver.lua", verLua);
  WriteServed("hall/script/script.gxp", "new scripts");
  WriteServed("verser.ini", "[vers]\r\nupdate1.exe=2.0\r\nWebpull1.dll=2.0\r\n");
  // Working copies of this build, marked so that the new ones can be told apart.
  const std::string newUpdater = ReadFile(UPDATE_PROGRAM) + "\nGX-NEW-UPDATER\n";
  const std::string newLibrary = ReadFile(WEBPULL_LIBRARY) + "\nGX-NEW-WEBPULL\n";
  WriteServed("update1.exe", newUpdater);
  WriteServed("Webpull1.dll", newLibrary);

  // The old updater ends after it has started the new one.
  EXPECT_EQ(RunUpdater("-a"), 0);
  ASSERT_TRUE(WaitFor([&] { return !ClientStarts().empty(); }, 90s)) << ErrorOutput();
  // Let the new updater finish its exit.
  WaitFor([&] { return EntriesNamed("update1.exe").empty(); }, 5s);
  std::this_thread::sleep_for(500ms);

  EXPECT_EQ(ClientStarts(), std::vector<std::string>{"-n"}) << ErrorOutput();
  EXPECT_EQ(server_->RequestedPaths(),
            (std::vector<std::string>{"/ver.lua", "/verser.ini", "/update1.exe", "/Webpull1.dll", "/ver.lua",
                                      "/verser.ini", "/hall/script/script.gxp"}));
  EXPECT_TRUE(EntriesNamed("update1.exe").empty());
  EXPECT_TRUE(EntriesNamed("Webpull1.dll").empty());
  EXPECT_TRUE(EntriesNamed("~Webpull.dll").empty());
  ASSERT_EQ(EntriesNamed("update.exe").size(), 1u);
  // "Update.exe", as the client names it, is the new updater.
  EXPECT_EQ(ReadFile(platform::NativePathUtf8(Install("Update.exe").string())), newUpdater);
  EXPECT_EQ(ReadFile(Install("Webpull.dll")), newLibrary);
  EXPECT_EQ(update::ReadIniValue(Install("vercli.ini"), "vers", "update1.exe"), "2.0");
  EXPECT_EQ(update::ReadIniValue(Install("vercli.ini"), "vers", "Webpull1.dll"), "2.0");
  EXPECT_EQ(ReadFile(Install("hall/script/script.gxp")), "new scripts");
}

}  // namespace
}  // namespace updatetest
