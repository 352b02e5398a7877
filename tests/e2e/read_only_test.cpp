// A flat installation folder the user cannot write (root runs the client as
// nobody): the client plays and says once, naming the folder, that nothing
// it saves is kept.
#include <gtest/gtest.h>
#include <unistd.h>

#include "e2e_support.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

constexpr uid_t kNobody = 65534;

void SetWritable(const fs::path& folder, bool writable) {
  const auto write = fs::perms::owner_write | fs::perms::group_write;
  const auto how = writable ? fs::perm_options::add : fs::perm_options::remove;
  fs::permissions(folder, write, how);
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (e.is_directory() && e.path().filename() != "platform" && e.path().filename() != "run") {
      fs::permissions(e.path(), write, how);
    }
  }
}

TEST(ReadOnlyFolder, TheClientSaysOnceThatTheFolderCannotBeWrittenAndStillPlays) {
  DemoFolder demo;
  Platform platform(demo.Path());
  ASSERT_TRUE(platform.Ready());
  demo.UsePlatform(platform);
  demo.SetHall(1000, 3);
  demo.SetAutoLogin("demo", "demo123");

  auto env = demo.Environment();
  const bool root = ::geteuid() == 0;
  std::vector<std::string> args{demo.Client().string(), "-n"};
  fs::path program = demo.Client();
  // The output goes beside the folder, which takes no new file.
  const fs::path log = demo.Path().parent_path() / (demo.Path().filename().string() + ".client.log");
  const fs::path own = demo.Path().parent_path() / (demo.Path().filename().string() + ".nobody");
  if (root) {
    // Root writes anywhere: the client runs as nobody, with a runtime folder
    // and a home of its own.
    fs::create_directories(own / "run");
    fs::permissions(own / "run", fs::perms::owner_all, fs::perm_options::replace);
    ASSERT_EQ(::chown(own.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chown((own / "run").c_str(), kNobody, kNobody), 0);
    env["XDG_RUNTIME_DIR"] = (own / "run").string();
    env["HOME"] = own.string();
    program = "/usr/bin/setpriv";
    args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups"});
  } else {
    args.erase(args.begin());
  }
  SetWritable(demo.Path(), false);
  Process client = Process::Start(program, args, demo.Path(), env, log);
  const int rc = client.Wait(120s);
  SetWritable(demo.Path(), true);

  EXPECT_EQ(rc, 0) << ReadFile(log);
  // It logged in and opened the hall (which quits by itself).
  EXPECT_GE(FindLine(platform.Record(), "login account=demo result=ok"), 0) << ReadFile(log);
  const std::string out = ReadFile(log);
  const std::string line =
      "hallclient: the installation folder " + fs::canonical(demo.Path()).string() + "/ cannot be written (";
  const auto first = out.find(line);
  EXPECT_NE(first, std::string::npos) << out;
  EXPECT_EQ(out.find(line, first + 1), std::string::npos) << "said more than once:\n" << out;
  // Nothing was saved in the folder.
  EXPECT_FALSE(fs::exists(demo.Path() / "log.txt"));
  if (!::testing::Test::HasFailure()) {
    fs::remove(log);
    fs::remove_all(own);
  }
}

}  // namespace
}  // namespace e2e
