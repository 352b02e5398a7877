/*
 * Starts real shell scripts through ShellStart and ShellOpen and checks what the child process
 * saw: its folder, process id, arguments and open descriptors. Such a script leaves its report in
 * a file beside itself, which the test reads once WaitForProcess has returned or, when it holds no
 * process id, once WaitFor has seen the file appear. A start result above 32 means success and a
 * smaller one is an error code. The lookup of bare program names and the rebuilding of a command
 * line from argv are checked too.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <sstream>

#include "platform/codepage.h"
#include "platform/program_folder.h"
#include "support/temp_folder.h"
#include "support/files.h"
#include "support/wait.h"
#include "support/scoped_env.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::ScopedEnv;
using testsupport::TempFolder;
using testsupport::WaitFor;
using testsupport::WriteFile;

// A script that writes its folder and arguments, one per line, to a file
// beside it ("NAME.out"), through a temporary name so readers see it whole.
fs::path RecordingScript(const fs::path& path, int exitCode = 0) {
  // The second line of the report is the shell's own process id ($$), so arguments begin at index
  // 2. $0 is the path the script was started by, which keeps the report beside the script whatever
  // the working folder is.
  WriteFile(path,
            "#!/bin/sh\n"
            "out=\"$0.out\"\n"
            "{ pwd; echo $$; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$out.tmp\"\n"
            "mv \"$out.tmp\" \"$out\"\n"
            "exit " +
                std::to_string(exitCode) + "\n");
  ::chmod(path.c_str(), 0755);
  return path;
}

// An empty line inside the text is kept as "", but the final newline adds no element: "a\n\n"
// gives {"a", ""}. An empty last argument therefore still counts.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(ShellStart, RunsTheProgramWithSplitArgumentsInItsFolder) {
  TempFolder dir;
  fs::path script = RecordingScript(dir / "中文 目录/Update.exe", 3);
  int pid = 0;
  // The name is matched ignoring case, as every path is.
  int result = platform::ShellStart(dir / "中文 目录/update.EXE", u"-a \"two words\" 象棋_1 \"\"", {}, &pid);
  ASSERT_GT(result, 32);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(platform::WaitForProcess(pid), 3);
  std::vector<std::string> lines = Lines(ReadFile(script.string() + ".out"));
  // Folder, process id and four arguments make six; the quoted empty argument arrives as an empty
  // line of its own.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], (dir / "中文 目录").string());
  // Equal ids show that the script is the started process itself, not a child of some helper whose
  // id was returned.
  EXPECT_EQ(lines[1], std::to_string(pid));
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()),
            (std::vector<std::string>{"-a", "two words", "象棋_1", ""}));
}

TEST(ShellStart, UsesTheGivenWorkingFolder) {
  TempFolder dir;
  fs::path script = RecordingScript(dir / "run.sh");
  fs::create_directories(dir / "work");
  int pid = 0;
  // The folder on disk is "work": the working folder is matched ignoring case too, and the child
  // reports the spelling on disk.
  ASSERT_GT(platform::ShellStart(script, u"", dir / "WORK", &pid), 32);
  EXPECT_EQ(platform::WaitForProcess(pid), 0);
  EXPECT_EQ(Lines(ReadFile(script.string() + ".out")).at(0), (dir / "work").string());
}

TEST(ShellStart, ReportsFailuresBelow32) {
  TempFolder dir;
  WriteFile(dir / "plain.txt", "not a program");
  // Starts at a value other than 0, so the check below proves that a failed start resets it.
  int pid = 99;
  EXPECT_EQ(platform::ShellStart(dir / "missing.exe", u"-a", {}, &pid), 2);
  EXPECT_EQ(pid, 0);
  EXPECT_EQ(platform::ShellStart(dir / "plain.txt", u"", {}, nullptr), 5);  // not executable
  EXPECT_EQ(platform::ShellStart(dir.Path(), u"", {}, nullptr), 5);         // a folder
  EXPECT_EQ(platform::ShellStart({}, u"", {}, nullptr), 2);
  // The script itself can be started, so only the missing working folder can make this fail.
  EXPECT_LT(platform::ShellStart(RecordingScript(dir / "ok.sh"), u"", dir / "no-folder", nullptr), 32);
  EXPECT_EQ(platform::WaitForProcess(0), -1);
}

// A bare program name is found as the shell finds it: the current folder,
// then the program folder, then PATH (executable files only).
TEST(ShellStart, BareNamesAreLookedUpInTheProgramFolderAndOnPath) {
  TempFolder dir;
  fs::create_directories(dir / "cwd");
  fs::create_directories(dir / "bin1");
  RecordingScript(dir / "program/tool.sh");
  RecordingScript(dir / "bin2/onpath.sh");
  WriteFile(dir / "bin1/onpath.sh", "not executable");
  RecordingScript(dir / "cwd/here.sh");
  // bin1 comes first and holds an onpath.sh without the exec bit, so the search has to go on past
  // it to bin2. The double colon puts an empty entry between the two.
  const std::string path = (dir / "bin1").string() + "::" + (dir / "bin2").string() + ":/usr/bin:/bin";
  ScopedEnv env("PATH", path.c_str());
  platform::OverrideProgramFolderForTesting(dir / "program");
  const fs::path previous = fs::current_path();
  fs::current_path(dir / "cwd");
  // An empty `found` means the lookup fails. A hit in the current folder stays the bare relative
  // name, while the other hits are full paths with the file's spelling on disk, as TOOL.SH shows.
  const struct {
    const char* name;
    fs::path found;
  } cases[] = {
      {"here.sh", "here.sh"},
      {"tool.sh", dir / "program/tool.sh"},
      {"TOOL.SH", dir / "program/tool.sh"},
      {"onpath.sh", dir / "bin2/onpath.sh"},
      {"true", fs::exists("/usr/bin/true") ? fs::path("/usr/bin/true") : fs::path("/bin/true")},
      {"no-such-program-here", {}},
      {"sub/true", {}},  // a path with a folder is not searched for
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::FindProgram(c.name), c.found) << c.name;
  int pid = 0;
  ASSERT_GT(platform::ShellStart("true", u"", {}, &pid), 32);
  EXPECT_EQ(platform::WaitForProcess(pid), 0);
  // Started in cwd, yet the report is read from bin2, because the script was run by the full path
  // the lookup gave.
  ASSERT_GT(platform::ShellStart("onpath.sh", u"x", dir / "cwd", &pid), 32);
  EXPECT_EQ(platform::WaitForProcess(pid), 0);
  EXPECT_EQ(Lines(ReadFile(dir / "bin2/onpath.sh.out")).back(), "x");
  EXPECT_EQ(platform::ShellStart("no-such-program-here", u"", {}, nullptr), 2);
  // The current folder and the program folder override both outlast this test, so they are put
  // back for the tests that follow.
  fs::current_path(previous);
  platform::OverrideProgramFolderForTesting({});
}

TEST(ShellStart, ChildrenNobodyWaitsForAreReaped) {
  TempFolder dir;
  fs::path script = RecordingScript(dir / "quick.sh");
  // With nullptr for the process id the caller has nothing to wait on, so the reaping must happen
  // without it. The id is taken from the script's report instead.
  ASSERT_GT(platform::ShellStart(script, u"", {}, nullptr), 32);
  ASSERT_TRUE(WaitFor([&] { return fs::exists(script.string() + ".out"); }));
  std::string pid = Lines(ReadFile(script.string() + ".out")).at(1);
  // Once reaped the process is gone from /proc; a zombie would stay.
  EXPECT_TRUE(WaitFor([&] { return !fs::exists("/proc/" + pid); })) << pid;
}

TEST(ShellStart, TheChildInheritsNoDescriptorsButTheStandardOnes) {
  TempFolder dir;
  fs::path script = dir / "fds.sh";
  // $$ stays the id of the script's shell even while ls runs, so the list shows what that shell
  // inherited.
  WriteFile(script, "#!/bin/sh\nls /proc/$$/fd > \"$0.tmp\"; mv \"$0.tmp\" \"$0.out\"\n");
  ::chmod(script.c_str(), 0755);
  int opened = ::open(script.c_str(), O_RDONLY);
  ASSERT_GE(opened, 0);
  // dup2 never copies the close-on-exec flag, so 57 would survive an exec unless the start code
  // deals with it.
  int fd = ::dup2(opened, 57);  // not close-on-exec, and a number the shell does not use
  ASSERT_EQ(fd, 57);
  int pid = 0;
  ASSERT_GT(platform::ShellStart(script, u"", {}, &pid), 32);
  EXPECT_EQ(platform::WaitForProcess(pid), 0);
  ::close(fd);
  ::close(opened);
  std::vector<std::string> fds = Lines(ReadFile(script.string() + ".out"));
  // Input, output and error have to be there, which also shows that the listing worked and the
  // loop below is not passing on an empty list.
  ASSERT_GE(fds.size(), 3u);
  for (const std::string& n : fds) EXPECT_NE(n, "57");
}

TEST(ShellOpen, RunsTheOpenCommandWithTheAddressAsItsOnlyArgument) {
  TempFolder dir;
  fs::path opener = RecordingScript(dir / "opener");
  ScopedEnv env("GX_OPEN_COMMAND", opener.c_str());
  // Shell syntax in the address stays text.
  const std::u16string address = u"http://127.0.0.1/a b?x=1&y=$(touch pwned);`id` 中文";
  ASSERT_GT(platform::ShellOpen(address), 32);
  ASSERT_TRUE(WaitFor([&] { return fs::exists(opener.string() + ".out"); }));
  std::vector<std::string> lines = Lines(ReadFile(opener.string() + ".out"));
  // Folder, process id and one argument; an address split at its blanks would give more lines.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], platform::WideToUtf8(address));
  // lines[0] is the folder the opener ran in, where an executed "touch pwned" would have left its
  // file.
  EXPECT_FALSE(fs::exists(fs::path(lines[0]) / "pwned"));
}

TEST(ShellOpen, AMissingOpenCommandIsAFailure) {
  ScopedEnv env("GX_OPEN_COMMAND", "/no/such/opener");
  EXPECT_EQ(platform::ShellOpen(u"http://127.0.0.1/"), 2);
  // The first command was a path with folders, this one is a bare name to look up; both give 2, as
  // ShellStart does for a missing program.
  ScopedEnv onPath("GX_OPEN_COMMAND", "gx-no-such-opener-on-path");
  EXPECT_EQ(platform::ShellOpen(u"http://127.0.0.1/"), 2);
}

TEST(CommandLineAfterProgram, RebuildsTheArguments) {
  char program[] = "hallclient", a[] = "-n", b[] = "two words", c[] = "q\"uote";
  char* argv[] = {program, a, b, c, nullptr};
  // The program name is left out, "-n" stays bare, the blank in the second argument calls for
  // quotes, and the inner quote gets a backslash as well.
  EXPECT_EQ(platform::CommandLineAfterProgram(4, argv), u"-n \"two words\" \"q\\\"uote\"");
  EXPECT_EQ(platform::CommandLineAfterProgram(1, argv), u"");
}

}  // namespace
