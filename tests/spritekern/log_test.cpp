/*
 * Writes messages through the one log manager and reads the resulting file back, so the checks are
 * on the text on disk. The tests fix three behaviours: one line per message with its level after a
 * tab, repeats folded into a counted line, and a size limit that moves older lines to a second
 * file. The manager is a singleton, so its open file, echo switch and size limit outlive a test.
 * For that reason each test opens a log in its own temporary folder, closes it at the end, and
 * puts back any setting it changed.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "platform/debug_output.h"
#include "spritekern/log_manager.h"
#include "support/temp_folder.h"

TEST(LogManagerTest, OneUtf8LinePerMessageWithLevel) {
  testsupport::ProgramFolder folder;
  CGXLogManager* log = CGXLogManager::GetSingletonPtr();
  ASSERT_TRUE(log->SetLogFile(u"log.txt"));
  EXPECT_EQ(log->LogFilePath(), folder.Path() / "log.txt");
  // The line feed inside the text must come out as a space, or one message would take two lines in
  // the file.
  log->LogMessage(u"Lua error return function ：第一\nline", LML_CRITICAL);
  log->LogMessage(u"second", LML_TRIVIAL);
  // The log is still open here, so both messages must already have reached the disk without a
  // close.
  auto lines = folder.Lines("log.txt");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Lua error return function ：第一 line\t[3]");
  EXPECT_EQ(lines[1], "second\t[1]");
  // Naming the file again starts it afresh.
  ASSERT_TRUE(log->SetLogFile(u"log.txt"));
  log->LogMessage(u"third", LML_NORMAL);
  EXPECT_EQ(folder.Lines("log.txt"), std::vector<std::string>{"third\t[2]"});
  log->CloseLogFile();
  EXPECT_FALSE(log->SetLogFile(u"no\\such\\folder\\log.txt"));
}

// A message raised every frame must not fill the disk: repeats become one
// counted line, written when another message comes and when the file closes.
TEST(LogManagerTest, RepeatedMessagesAreCountedOnce) {
  testsupport::ProgramFolder folder;
  CGXLogManager* log = CGXLogManager::GetSingletonPtr();
  ASSERT_TRUE(log->SetLogFile(u"log.txt"));
  // The first call writes the text and the other 499 only raise the count, which is written when
  // the next, different line arrives.
  for (int i = 0; i < 500; ++i) log->LogMessage(u"Lua error return function ：x.lua:3: boom", LML_CRITICAL);
  log->LogMessage(u"Lua error return function ：x.lua:3: boom", LML_NORMAL);  // another level is another line
  log->LogMessage(u"other", LML_NORMAL);
  // A single repeat is counted too, and closing the file is what writes this last count.
  log->LogMessage(u"other", LML_NORMAL);
  log->CloseLogFile();
  EXPECT_EQ(folder.Lines("log.txt"), (std::vector<std::string>{
                                         "Lua error return function ：x.lua:3: boom\t[3]",
                                         "last message repeated 499 times\t[3]",
                                         "Lua error return function ：x.lua:3: boom\t[2]",
                                         "other\t[2]",
                                         "last message repeated 1 times\t[2]",
                                     }));
}

// Development mode: a script's own lines reach the terminal too, folded as
// in the file; the engine's other messages do not.
TEST(LogManagerTest, ScriptMessagesAreEchoedWhileAsked) {
  testsupport::ProgramFolder folder;
  CGXLogManager* log = CGXLogManager::GetSingletonPtr();
  ASSERT_TRUE(log->SetLogFile(u"log.txt"));
  std::vector<std::string> echoed;
  // The callback holds a reference to the local vector, so it has to be taken off again before the
  // test returns.
  platform::SetDebugLineCopy([&](std::string_view line) { echoed.emplace_back(line); });
  log->LogScriptMessage(u"before the echo", LML_NORMAL);
  log->SetScriptMessageEcho(true);
  // Three equal calls give one line and a count of 2. The engine message that follows ends the run
  // on the terminal as well, though it is not echoed itself. The echoed count carries no level,
  // while the one in the file ends in [1].
  for (int k = 0; k < 3; ++k) log->LogScriptMessage(u"作者的行", LML_TRIVIAL);
  log->LogMessage(u"engine", LML_NORMAL);
  log->LogScriptMessage(u"critical", LML_CRITICAL);
  log->SetScriptMessageEcho(false);
  log->LogScriptMessage(u"after the echo", LML_NORMAL);
  log->CloseLogFile();
  platform::SetDebugLineCopy({});
  EXPECT_EQ(echoed, (std::vector<std::string>{"作者的行\t[1]", "last message repeated 2 times", "critical\t[3]"}));
  EXPECT_EQ(folder.Lines("log.txt"),
            (std::vector<std::string>{"before the echo\t[2]", "作者的行\t[1]", "last message repeated 2 times\t[1]",
                                      "engine\t[2]", "critical\t[3]", "after the echo\t[2]"}));
}

// Repeats that go on are still reported while they last, about once a second.
TEST(LogManagerTest, RepeatsThatGoOnAreReportedWhileTheyLast) {
  testsupport::ProgramFolder folder;
  CGXLogManager* log = CGXLogManager::GetSingletonPtr();
  ASSERT_TRUE(log->SetLogFile(u"log.txt"));
  log->LogMessage(u"every frame", LML_CRITICAL);
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::string> lines;
  // The text never changes, so only the passing of time can bring out the second line. The 30
  // seconds merely bound the wait when it does not come.
  while (lines.size() < 2 && std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
    log->LogMessage(u"every frame", LML_CRITICAL);
    lines = folder.Lines("log.txt");
  }
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "every frame\t[3]");
  // How many repeats fit into the interval depends on the machine, so only the start of the line
  // is compared.
  EXPECT_EQ(lines[1].rfind("last message repeated ", 0), 0u) << lines[1];
  log->CloseLogFile();
}

// The file is bounded: the older part moves to log.old.txt, whole lines only.
TEST(LogManagerTest, AFullLogMovesToTheOldFile) {
  testsupport::ProgramFolder folder;
  CGXLogManager* log = CGXLogManager::GetSingletonPtr();
  log->SetSizeLimit(100);
  ASSERT_TRUE(log->SetLogFile(u"log.txt"));
  // Neighbouring messages differ in their letter, so none are folded. Each takes ten characters
  // and a line end, so 30 of them come to at least 330 bytes: more than the two files may hold
  // together, and the earliest lines are lost.
  for (int i = 0; i < 30; ++i) log->LogMessage(u"line " + std::u16string(1, char16_t(u'a' + i % 26)), LML_NORMAL);
  log->CloseLogFile();
  // The limit stays in the singleton, so later tests would inherit the 100 bytes.
  log->SetSizeLimit(CGXLogManager::kDefaultSizeLimit);
  EXPECT_LE(std::filesystem::file_size(folder.Path() / "log.txt"), 100u);
  EXPECT_LE(std::filesystem::file_size(folder.Path() / "log.old.txt"), 100u);
  auto recent = folder.Lines("log.txt");
  ASSERT_FALSE(recent.empty());
  EXPECT_EQ(recent.back(), "line d\t[2]");  // the 30th line
  auto older = folder.Lines("log.old.txt");
  ASSERT_FALSE(older.empty());
  for (const std::string& line : older) EXPECT_EQ(line.rfind("line ", 0), 0u) << line;
}
