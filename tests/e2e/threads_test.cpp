// What a hall run costs in threads when no web control is shown: under a
// real X server (Xvfb) the software renderer starts a thread per core and
// the web engine a dozen more, so neither may start unless a page is shown.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "desktop_servers.h"
#include "e2e_support.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

// The names of a process's threads (/proc/PID/task/*/comm).
std::vector<std::string> ThreadNames(pid_t pid) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task", ec)) {
    std::string name = ReadFile(task.path() / "comm");
    while (!name.empty() && name.back() == '\n') name.pop_back();
    names.push_back(name);
  }
  return names;
}

using E2EThreads = HallOnVirtualDisplay;

TEST_F(E2EThreads, HallWithoutAWebControlStartsNoRendererAndNoWebEngine) {
  // Unattended: the login dialog shows no web banner, so nothing in this
  // run shows a page.
  Process client = demo.StartClient({"-n"}, x.ClientEnvironment());
  ASSERT_TRUE(HallUp()) << ReadFile(demo.ClientLog());
  const std::vector<std::string> names = ThreadNames(client.Pid());
  std::string all;
  for (const auto& n : names) all += n + " ";
  for (const auto& n : names) {
    EXPECT_EQ(n.rfind("llvmpipe", 0), std::string::npos) << "software renderer threads: " << all;
    EXPECT_EQ(n.find("Chrome"), std::string::npos) << "web engine threads: " << all;
    EXPECT_EQ(n.find("WebEngine"), std::string::npos) << "web engine threads: " << all;
  }
  RecordProperty("threads", int(names.size()));
  EXPECT_LT(names.size(), 30u) << all;
  client.Kill();
}

}  // namespace
}  // namespace e2e
