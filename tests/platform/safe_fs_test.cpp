/*
 * Exercises platform::SafeFolder on a real tree with symbolic links planted in it. Each fixture
 * test opens a folder below Root() and then works through that object with plain entry names.
 * Beside the root lies a folder "outside" with one file, and the tests look at it afterwards to
 * show that no link was followed out of the root. File modes and the check for a writable folder
 * are covered at the end.
 */
#include "platform/safe_fs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include "support/temp_folder.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempFolder;
using testsupport::WriteFile;

// Reads the bytes unchanged; a file that cannot be opened gives an empty string.
std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A tree with a link to a folder outside it, a link to a file and a file
// where a folder is expected.
class SafeFolderTest : public testing::Test {
 protected:
  // The root is a subfolder of the temporary folder, so "outside" is a true sibling that can be
  // reached only by a link or by "..".
  void SetUp() override {
    fs::create_directories(root_.Path() / "root" / "Hall" / "Script");
    fs::create_directories(root_.Path() / "outside");
    WriteFile(root_.Path() / "outside" / "secret.txt", "secret");
    fs::create_directory_symlink(root_.Path() / "outside", Root() / "link");
    fs::create_symlink(root_.Path() / "outside" / "secret.txt", Root() / "Hall" / "file_link");
    WriteFile(Root() / "plain.txt", "plain");
  }
  fs::path Root() const { return root_.Path() / "root"; }
  TempFolder root_;
};

struct OpenCase {
  const char* relative;
  bool create;
  bool opens;
  const char* why;      // part of the error when it does not
  const char* reached;  // the folder opened, relative to the root
};
// GoogleTest finds this by argument type and prints the path instead of the raw bytes of the
// struct.
void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.relative; }

class SafeFolderOpenTest : public SafeFolderTest, public testing::WithParamInterface<OpenCase> {};

TEST_P(SafeFolderOpenTest, OpensFoldersOnlyWithoutLinks) {
  const OpenCase& c = GetParam();
  std::string error;
  const auto folder = platform::SafeFolder::Open(Root(), c.relative, c.create, &error);
  // Has to be an ASSERT: the branches below use the folder or the error text according to this
  // result.
  ASSERT_EQ(folder.has_value(), c.opens) << error;
  if (folder) {
    // Root() / "" would end in a slash and compare unequal to Root(), so the empty case is handled
    // apart.
    EXPECT_EQ(folder->Path(), *c.reached ? Root() / c.reached : Root());
    EXPECT_TRUE(fs::is_directory(folder->Path()));
  } else {
    // Matches only a part of the message, so its full wording may change.
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
  }
  // Nothing was ever made outside the root.
  EXPECT_EQ(std::distance(fs::directory_iterator(root_.Path() / "outside"), fs::directory_iterator()), 1);
}

// Both slashes separate folders and names match ignoring case: "hall\\new\\deeper" finds Hall and
// creates the other two below it. "link\\made" asks for creation behind a link, which would add a
// second entry to "outside" if it were followed. The tests are named by index because these paths
// hold characters that test names may not.
INSTANTIATE_TEST_SUITE_P(Paths, SafeFolderOpenTest,
                         testing::Values(OpenCase{"", false, true, "", ""},
                                         OpenCase{"hall\\script", false, true, "", "Hall/Script"},
                                         OpenCase{"HALL/SCRIPT/", false, true, "", "Hall/Script"},
                                         OpenCase{"hall\\new\\deeper", true, true, "", "Hall/new/deeper"},
                                         OpenCase{"hall\\new", false, false, "No such file", ""},
                                         OpenCase{"link", false, false, "is a symbolic link", ""},
                                         OpenCase{"link\\made", true, false, "is a symbolic link", ""},
                                         OpenCase{"Hall\\file_link", false, false, "is a symbolic link", ""},
                                         OpenCase{"plain.txt\\x", true, false, "is not a folder", ""},
                                         OpenCase{"hall\\..\\..\\outside", false, false, "\"..\"", ""},
                                         OpenCase{"/etc", false, false, "absolute", ""}),
                         [](const auto& info) { return std::to_string(info.index); });

TEST_F(SafeFolderTest, RenamesRemovesAndAppendsInsideTheFolderOnly) {
  std::string error;
  auto hall = platform::SafeFolder::Open(Root(), "hall", false, &error);
  ASSERT_TRUE(hall) << error;
  WriteFile(Root() / "Hall" / "new.tmp", "new");
  WriteFile(Root() / "Hall" / "Target.dat", "old");
  // Gives the spelling on disk, or the name as asked when there is no such entry. Passing it to
  // Rename makes "target.dat" replace Target.dat instead of adding a second file that differs only
  // in case.
  EXPECT_EQ(hall->EntryName("target.DAT"), "Target.dat");
  EXPECT_EQ(hall->EntryName("missing.dat"), "missing.dat");
  EXPECT_TRUE(hall->Rename("new.tmp", hall->EntryName("target.dat"), &error)) << error;
  EXPECT_EQ(Read(Root() / "Hall" / "Target.dat"), "new");

  // A link is neither renamed as a file nor followed when removed or appended to.
  EXPECT_FALSE(hall->IsRegularFile("file_link"));
  EXPECT_FALSE(hall->Rename("file_link", "moved", &error));
  EXPECT_EQ(hall->OpenForAppend("file_link"), nullptr);
  // Takes away the link itself; the next line shows that its target is still whole.
  EXPECT_TRUE(hall->Remove("file_link"));
  EXPECT_EQ(Read(root_.Path() / "outside" / "secret.txt"), "secret");
  // Removing what is not there counts as success.
  EXPECT_TRUE(hall->Remove("never_there"));

  // A folder is never replaced by a rename.
  WriteFile(Root() / "Hall" / "a.tmp", "a");
  EXPECT_FALSE(hall->Rename("a.tmp", "Script", &error));
  EXPECT_NE(error.find("is a folder"), std::string::npos);

  std::FILE* log = hall->OpenForAppend("log.txt");
  ASSERT_NE(log, nullptr);
  std::fputs("line\n", log);
  // Closing flushes the buffered line, so the read below can see it.
  std::fclose(log);
  EXPECT_EQ(Read(Root() / "Hall" / "log.txt"), "line\n");

  // The files left in Hall are not listed, only the folder.
  std::vector<std::string> folders = hall->SubFolders();
  EXPECT_EQ(folders, std::vector<std::string>{"Script"});
  auto root = platform::SafeFolder::Open(Root(), "", false, &error);
  ASSERT_TRUE(root);
  EXPECT_EQ(root->SubFolders(), std::vector<std::string>{"Hall"});  // not the link
}

TEST_F(SafeFolderTest, ModesFollowTheReplacedFileOrMakeProgramsExecutable) {
  std::string error;
  auto root = platform::SafeFolder::Open(Root(), "", false, &error);
  ASSERT_TRUE(root);
  WriteFile(Root() / "kept.dat", "old");
  fs::permissions(Root() / "kept.dat", fs::perms(0640));
  WriteFile(Root() / "a.new", "a");
  WriteFile(Root() / "b.new", "b");
  fs::permissions(Root() / "b.new", fs::perms(0644));
  // a.new takes over the 0640 of kept.dat. For b.new there is no file to copy from, so the program
  // flag decides and 0644 becomes 0755.
  root->SetModeLike("a.new", "kept.dat", false);
  root->SetModeLike("b.new", "absent.exe", true);
  EXPECT_EQ(fs::status(Root() / "a.new").permissions(), fs::perms(0640));
  EXPECT_EQ(fs::status(Root() / "b.new").permissions(), fs::perms(0755));
}

TEST(CanWriteFolderTest, SaysWhyNot) {
  std::string error;
  EXPECT_TRUE(platform::CanWriteFolder(fs::temp_directory_path(), &error));
  // The error text is checked only after this failing call, as it is the one that must give a
  // reason.
  EXPECT_FALSE(platform::CanWriteFolder("/no/such/folder", &error));
  EXPECT_NE(error.find("No such file"), std::string::npos);
}

}  // namespace
