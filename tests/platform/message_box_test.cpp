/*
 * Checks that a message box nobody can answer becomes one line on stderr plus a default answer,
 * and that debug lines written by several threads at once do not mix. Stderr is captured around
 * the calls under test, so the comparison covers exactly what they wrote.
 */
#include "platform/message_box.h"

#include <gtest/gtest.h>

#include "platform/debug_output.h"
#include "support/qt_app.h"
#include "support/scoped_env.h"

namespace {

using testsupport::ScopedEnv;

TEST(MessageBox, UnattendedBoxesWriteOneLineAndGiveTheDefault) {
  ScopedEnv env("GX_UNATTENDED", "1");
  testsupport::App();
  ASSERT_TRUE(platform::IsUnattended());
  struct Case {
    int buttons;
    int answer;
  } cases[] = {{platform::MB_OK_BUTTON, platform::ID_OK},
               {platform::MB_OKCANCEL_BUTTONS, platform::ID_OK},
               {platform::MB_YESNO_BUTTONS, platform::ID_YES}};
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    int answer = platform::ShowMessageBox(0, u"更新程序损坏，请您重新安装客户端！", u"错误", c.buttons);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "message box: 错误 | 更新程序损坏，请您重新安装客户端！\n");
    EXPECT_EQ(answer, c.answer);
  }
}

TEST(MessageBox, WithoutAnApplicationItBehavesAsUnattended) {
  // No QApplication exists in this process (this test runs in its own).
  if (QCoreApplication::instance()) GTEST_SKIP() << "an application exists in this process";
  // With "0" IsUnattended is false, so the line on stderr and the ID_YES below come from the
  // missing application alone.
  ScopedEnv env("GX_UNATTENDED", "0");
  EXPECT_FALSE(platform::IsUnattended());
  testing::internal::CaptureStderr();
  EXPECT_EQ(platform::ShowMessageBox(0, u"text", u"caption", platform::MB_YESNO_BUTTONS), platform::ID_YES);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "message box: caption | text\n");
}

TEST(DebugOutput, LinesFromManyThreadsStayWhole) {
  testing::internal::CaptureStderr();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      // Thread t repeats its own letter, from 'a' for 0 to 'd' for 3, so a line mixed from two
      // callers differs from the one rebuilt from its first character.
      for (int i = 0; i < 200; ++i)
        platform::WriteDebugLine(std::u16string(50, static_cast<char16_t>(u'a' + t)) + u"中\n");
    });
  for (auto& t : threads) t.join();
  std::string out = testing::internal::GetCapturedStderr();
  std::istringstream in(out);
  int lines = 0;
  for (std::string line; std::getline(in, line); ++lines)
    ASSERT_EQ(line, std::string(50, line[0]) + "中");  // one caller's text, one line feed
  // 4 threads times 200 lines; a lost line would show only here.
  EXPECT_EQ(lines, 800);
}

}  // namespace
