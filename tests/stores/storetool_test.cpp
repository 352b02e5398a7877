// storetool: writes stores the client reads, prints them, and refuses bad
// usage clearly.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include "stores/stores.h"
#include "storetool/storetool.h"

namespace fs = std::filesystem;

namespace {

// Runs the store tool inside the test process and checks its exit code, what it prints and the
// files it leaves. Tool calls RunStoreTool with string streams for its output and errors and hands
// back the results as a ToolRun. Written stores are read back through the store readers, so tool
// and readers must agree on the format, while show is checked by pieces of its text. The fixture
// only makes a scratch folder and does not redirect the program folder, so a test that touches
// files names them with --dir, --config or --info.
struct ToolRun {
  int code;
  std::string out;
  std::string err;
};

// `args` holds no program name; an empty list is the tool called with nothing.
ToolRun Tool(std::vector<std::string> args) {
  std::ostringstream out, err;
  int code = RunStoreTool(args, out, err);
  return {code, out.str(), err.str()};
}

class StoreToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id is enough here: tests of one process run one after another, and SetUp empties
    // the folder first.
    dir_ = fs::temp_directory_path() / ("gx-storetool-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

}  // namespace

TEST_F(StoreToolTest, WritesAConfigStoreTheClientReads) {
  // --history0 may be repeated, and the names keep the order given. --password takes the plain
  // text, of which the store receives the MD5 digest.
  ToolRun r = Tool({"write-config",
                    "--dir",
                    dir_.string(),
                    "--history0",
                    "alice01",
                    "--history0",
                    "张三丰abc",
                    "--history1",
                    "other1",
                    "--save-password",
                    "1",
                    "--auto-login",
                    "1",
                    "--login-kind",
                    "0",
                    "--account",
                    "alice01",
                    "--password",
                    "secret",
                    "--server",
                    "DX1",
                    "--server-number",
                    "1"});
  ASSERT_EQ(r.code, 0) << r.err;
  ConfigStoreData d;
  ASSERT_EQ(ReadConfigStoreFile(dir_ / "config.db", d), StoreRead::Read);
  // The arguments are UTF-8 and the store is UTF-16: 张三丰abc goes from 12 bytes to 6 units and fits
  // its slot whole.
  EXPECT_EQ(d.history0, (std::vector<std::u16string>{u"alice01", u"张三丰abc"}));
  EXPECT_EQ(d.history1, (std::vector<std::u16string>{u"other1"}));
  EXPECT_EQ(d.savePassword, 1);
  EXPECT_EQ(d.autoLogin, 1);
  EXPECT_EQ(d.accountName, u"alice01");
  EXPECT_EQ(d.passwordDigest, u"5eb65d433a752f20d1da4eb86c784c8a");  // MD5("secret")
  EXPECT_EQ(d.lastServer, u"DX1");
  EXPECT_EQ(d.lastServerNumber, 1);

  // A later write changes only what it names.
  r = Tool({"write-config", "--dir", dir_.string(), "--auto-login", "0"});
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(ReadConfigStoreFile(dir_ / "config.db", d), StoreRead::Read);
  EXPECT_EQ(d.autoLogin, 0);
  // Both names survive because the second write starts from the stored data; starting from blank
  // data would leave none.
  EXPECT_EQ(d.history0.size(), 2u);

  r = Tool({"show", "--dir", dir_.string()});
  ASSERT_EQ(r.code, 0) << r.err;
  // Looked up as substrings, so their order is not checked. info.db is listed although this test
  // never wrote it.
  for (const char* line : {"history0: 2 accounts", "    张三丰abc", "autoLogin: 0", "accountName: alice01",
                           "passwordDigest: 5eb65d433a752f20d1da4eb86c784c8a", "lastServer: DX1", "info.db ("})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
}

TEST_F(StoreToolTest, WritesAndShowsTheOptions) {
  // nHeight=0 is accepted and stored as given; the default replaces it only on reading, which is
  // why show prints both values.
  ToolRun r = Tool({"write-info", "--dir", dir_.string(), "nWidth=800", "nHeight=0", "bBkSound=0", "szPass=abc"});
  ASSERT_EQ(r.code, 0) << r.err;
  OptionsData o;
  ASSERT_EQ(ReadOptionsStoreFile(dir_ / "info.db", o), StoreRead::Read);
  EXPECT_EQ(o.I32(0), 800);
  EXPECT_EQ(o.I32(4), 724);  // 0 reads as the default height
  EXPECT_EQ(o.bytes[8], 0);
  EXPECT_EQ(o.bytes[9], 1);  // untouched default
  EXPECT_EQ(o.bytes[28], 'a');
  // Names the two files separately. A config store that does not exist is reported as missing,
  // with status 0.
  r = Tool({"show", "--info", (dir_ / "info.db").string(), "--config", (dir_ / "none.db").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("nWidth: 800"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("nHeight: 0 (read as 724)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("szPass: abc"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("missing"), std::string::npos) << r.out;
  // ReadConfigStoreFile would have created it empty.
  EXPECT_FALSE(fs::exists(dir_ / "none.db"));  // showing creates nothing
}

TEST_F(StoreToolTest, ShowLeavesAnOlderLayoutInPlace) {
  // 32 bytes is 6 + 26, an older-layout length for which ReadConfigStoreFile deletes the file. The
  // stream is a temporary that closes at the end of this statement, so the tool finds the bytes
  // written.
  std::ofstream(dir_ / "config.db", std::ios::binary) << std::string(32, 'x');
  ToolRun r = Tool({"show", "--dir", dir_.string()});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("older layout"), std::string::npos) << r.out;
  EXPECT_TRUE(fs::exists(dir_ / "config.db"));
}

TEST_F(StoreToolTest, BadUsageAndFileErrors) {
  // `message` is a piece of the expected error text. Status 2 means the arguments were refused, 1
  // that the file could not be written.
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* message;
  } cases[] = {
      {{}, 2, "usage:"},
      {{"frobnicate"}, 2, "unknown command 'frobnicate'"},
      {{"write-config", "--auto-login"}, 2, "needs a value"},
      {{"write-config", "--dir", "DIR", "--auto-login", "yes"}, 2, "needs a whole number, not 'yes'"},
      {{"write-config", "--dir", "DIR", "--digest", "XYZ"}, 2, "32 lower-case hexadecimal digits"},
      {{"write-config", "--dir", "DIR", "--colour", "red"}, 2, "unknown option '--colour'"},
      {{"write-info", "--dir", "DIR", "nColour=3"}, 2, "unknown option key 'nColour'"},
      {{"write-info", "--dir", "DIR", "szPass=12345678"}, 2, "at most 7 characters"},
      {{"write-info", "--dir", "DIR", "stray"}, 2, "unexpected argument 'stray'"},
      {{"write-config", "--dir", "DIR/no/such/folder"}, 1, "cannot write"},
  };
  for (auto& c : cases) {
    // A leading DIR stands for the scratch folder and is replaced in place, so DIR/no/such/folder
    // becomes a path inside it that does not exist.
    for (auto& a : c.args)
      if (a.rfind("DIR", 0) == 0) a = dir_.string() + a.substr(3);
    ToolRun r = Tool(c.args);
    EXPECT_EQ(r.code, c.code) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // Help that was asked for goes to the output with status 0, whereas the empty call above gets
  // its usage text on the error stream with status 2.
  ToolRun help = Tool({"show", "--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("write-config"), std::string::npos);
  EXPECT_NE(help.out.find("Exit status: 0 done, 1 failed, 2 bad usage."), std::string::npos);
}
