/*
 * Checks that each logged message becomes one UTF-8 line ending in a tab and its level in
 * brackets, and that the file can be started afresh.
 */
#include <gtest/gtest.h>

#include "spritekern/log_manager.h"
#include "test_folder.h"

TEST(LogManagerTest, OneUtf8LinePerMessageWithLevel) {
  TestFolder folder;
  CGXLogManager* log = CGXLogManager::GetSingletonPtr();
  ASSERT_TRUE(log->SetLogFile(u"log.txt"));
  EXPECT_EQ(log->LogFilePath(), folder.Path() / "log.txt");
  // The newline inside the message comes out as a space.
  log->LogMessage(u"Lua error return function ：第一\nline", LML_CRITICAL);
  log->LogMessage(u"second", LML_TRIVIAL);
  auto lines = folder.Lines("log.txt");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Lua error return function ：第一 line\t[3]");
  EXPECT_EQ(lines[1], "second\t[1]");
  // Naming the file again starts it afresh.
  ASSERT_TRUE(log->SetLogFile(u"log.txt"));
  log->LogMessage(u"third", LML_NORMAL);
  EXPECT_EQ(folder.Lines("log.txt"), std::vector<std::string>{"third\t[2]"});
  log->CloseLogFile();
  // Missing folders are not created, so this fails.
  EXPECT_FALSE(log->SetLogFile(u"no\\such\\folder\\log.txt"));
}
