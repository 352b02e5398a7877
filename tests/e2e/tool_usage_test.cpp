// The tools' exit statuses follow one rule: 0 done, 1 a run that failed, 2 a
// command line that was wrong; --help says so (and so the manual pages).
#include <gtest/gtest.h>

#include "e2e_support.h"
#include "support/scratch_folder.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

// One command line and what it must produce: the exit status and a text to be found in the output.
struct ToolCase {
  const char* tool;
  std::vector<std::string> args;  // "DIR" stands for the scratch folder
  int status;
  // Borrowed, not copied: the characters must outlive the case, as literals do.
  const char* says;
};

TEST(ToolUsage, BadUsageIsTwoAFailedRunIsOne) {
  const fs::path dir = testsupport::ScratchFolder("gx-tools");
  // A failed run leaves its folder behind, so leftovers are cleared before the cases start.
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::map<std::string, fs::path> tools = {{"gxp", GX_E2E_GXP},
                                                 {"storetool", GX_E2E_STORETOOL},
                                                 {"gxrelease", GX_E2E_GXRELEASE},
                                                 {"gxdevserver", GX_E2E_GXDEVSERVER}};
  // Declared before the table because the --help rows keep pointers into this string.
  const std::string help = "Exit status: 0 done, 1 failed, 2 bad usage.";
  const std::vector<ToolCase> cases = {
      {"gxp", {}, 2, "usage: gxp"},
      {"gxp", {"frobnicate"}, 2, "usage: gxp"},
      {"gxp", {"cat", "DIR/missing.gxp", "a"}, 1, "no such file"},
      {"gxp", {"--help"}, 0, help.c_str()},
      {"storetool", {}, 2, "usage: storetool"},
      {"storetool", {"show", "--colour"}, 2, "unexpected argument"},
      {"storetool", {"write-config", "--dir", "DIR/no/such/folder"}, 1, "cannot write"},
      {"storetool", {"--help"}, 0, help.c_str()},
      {"gxrelease", {}, 2, "usage: gxrelease"},
      {"gxrelease", {"publish", "DIR", "DIR/server", "--colour"}, 2, "unknown option --colour"},
      {"gxrelease", {"publish", "DIR", "DIR/server", "--key"}, 2, "--key needs a value"},
      {"gxrelease", {"pubkey", "DIR/missing.pem"}, 1, "missing.pem"},
      {"gxrelease", {"--help"}, 0, help.c_str()},
      {"gxdevserver", {}, 2, "--accounts is required"},
      {"gxdevserver", {"--accounts", "DIR/a.txt", "--colour"}, 2, "unknown argument"},
      {"gxdevserver", {"--accounts", "DIR/a.txt", "--host", "192.0.2.1", "--lifetime", "1"}, 1, ""},
      {"gxdevserver", {"--help"}, 0, help.c_str()},
  };
  // Taken by value, since the table is const and the arguments are rewritten below.
  for (ToolCase c : cases) {
    // Only a leading DIR is replaced: "DIR/missing.pem" becomes the folder's path plus
    // "/missing.pem", and a bare "DIR" the folder itself.
    for (std::string& a : c.args)
      if (a.rfind("DIR", 0) == 0) a = dir.string() + a.substr(3);
    SCOPED_TRACE(std::string(c.tool) + " " + ::testing::PrintToString(c.args));
    const fs::path out = dir / "out.txt";
    // Without this, text left by the previous case could satisfy the search below.
    fs::remove(out);
    // EXPECT rather than ASSERT, so one wrong status does not stop the remaining cases.
    EXPECT_EQ(Process::Start(tools.at(c.tool), c.args, dir, {}, out).Wait(60s), c.status);
    EXPECT_NE(ReadFile(out).find(c.says), std::string::npos) << ReadFile(out);
  }
  // After a failure the folder stays, with the last case's out.txt to look at.
  if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}

}  // namespace
}  // namespace e2e
