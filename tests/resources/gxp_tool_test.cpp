// The gxp tool as its users run it: a separate process on real folders.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>

#include "common/text.h"
#include "resources/gxp_file_loader.h"
#include "test_support.h"

namespace {

struct Result {
  int status;
  std::string out;
};

// Runs gxp with `args` (already quoted); standard error joins standard output.
Result Gxp(const std::string& args) {
  const std::string command = std::string("'") + GX_GXP_TOOL + "' " + args + " 2>&1";
  Result result{-1, ""};
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.out.append(buffer, n);
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

TEST(GxpTool, PacksFoldersTheLoaderReads) {
  TempDir dir;
  WriteFile(dir / "src" / "Hall" / "Script" / "GameWnd.ll", "Hall\\Script\\Main.lua\r\n");
  WriteFile(dir / "src" / "Login.luac", "skin");
  WriteFile(dir / "src" / "empty.txt", "");
  const fs::path archive = dir / "out.gxp";
  const Result pack = Gxp("pack " + Quote(archive) + " " + Quote(dir / "src"));
  ASSERT_EQ(pack.status, 0) << pack.out;
  EXPECT_EQ(ReadFile(dir / "out.gxp.names"), "Hall\\Script\\GameWnd.ll\nLogin.luac\nempty.txt\n");

  CGXPFileLoader loader;
  ASSERT_TRUE(loader.Open(ToWide(archive.string())));
  const std::uint8_t* bytes = nullptr;
  std::uint32_t size = 0;
  ASSERT_TRUE(loader.ReadEntry("hall\\script\\gamewnd.LL", &bytes, &size));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), size), "Hall\\Script\\Main.lua\r\n");

  const Result list = Gxp("list " + Quote(archive));
  EXPECT_EQ(list.status, 0);
  EXPECT_NE(list.out.find("3B14AFEF          4"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("Hall\\Script\\GameWnd.ll"), std::string::npos) << list.out;

  fs::remove(dir / "out.gxp.names");
  WriteFile(dir / "names.txt", "login.luac\r\n");
  const Result named = Gxp("list " + Quote(archive) + " " + Quote(dir / "names.txt"));
  EXPECT_NE(named.out.find("login.luac"), std::string::npos) << named.out;
  EXPECT_NE(named.out.find("?"), std::string::npos) << named.out;  // the others are unknown

  const Result cat = Gxp("cat " + Quote(archive) + " 'LOGIN.LUAC'");
  EXPECT_EQ(cat.status, 0);
  EXPECT_EQ(cat.out, "skin");
}

TEST(GxpTool, HashesNames) {
  const Result r = Gxp("hash abc Login.luac ''");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "10E668B5  abc\n3B14AFEF  Login.luac\n514FF88F  \n");
}

TEST(GxpTool, ExplainsBadInput) {
  TempDir dir;
  WriteFile(dir / "bad.gxp", "PXG");
  WriteFile(dir / "cut.gxp", RawArchive(4, 48, {{NameHash("a"), 1, 0}}, ""));
  struct Case {
    std::string args;
    int status;
    const char* says;
  } cases[] = {
      {"pack " + Quote(dir / "x.gxp") + " " + Quote(dir / "nowhere"), 1, "no such folder"},
      {"list " + Quote(dir / "bad.gxp"), 1, "damaged archive"},
      {"cat " + Quote(dir / "missing.gxp") + " a", 1, "no such file"},
      {"list " + Quote(dir / "cut.gxp"), 2, "directory cut short: 4 records declared, 1 present"},
      {"cat " + Quote(dir / "cut.gxp") + " a", 1, "lies outside the file"},
      {"cat " + Quote(dir / "cut.gxp") + " b", 1, "no entry b"},
      {"frobnicate", 64, "usage: gxp"},
      {"", 64, "usage: gxp"},
      {"--help", 0, "gxp pack ARCHIVE DIR"},
  };
  for (const auto& c : cases) {
    const Result r = Gxp(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << "\n" << r.out;
  }
}

TEST(GxpTool, RefusesNamesThatCollide) {
  TempDir dir;
  WriteFile(dir / "src" / "A.lua", "1");
  WriteFile(dir / "src" / "a.lua", "2");
  const Result r = Gxp("pack " + Quote(dir / "x.gxp") + " " + Quote(dir / "src"));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("same hash"), std::string::npos) << r.out;
}

}  // namespace
