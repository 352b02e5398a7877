/*
 * Checks how Windows-style paths are mapped to the names really on disk, and how the file helpers
 * copy, replace, move, delete and create. The fixture fills a temporary folder with a small tree;
 * Map sends a Windows path below it through the mapping, and Native gives the path expected back.
 * The later tests work on the same tree and look at both the returned result and what is left on
 * disk, including the work files of replacing copies.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/codepage.h"
#include "support/temp_folder.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempFolder;
using testsupport::WriteFile;

// googletest makes a new fixture object for each test, so every test starts from the same five
// files and may change them freely.
class PathMapping : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* file :
         {"update.exe", "Game/Hall/Script.lua", "中文 文件夹/Data.INI", "My Games/a b.txt", "Ärger/ÖL.txt"})
      WriteFile(root_ / file, "x");
  }
  // The root keeps its forward slashes and the rest is joined with a backslash, so each mapped
  // path holds both separators.
  std::string Map(const std::string& windowsPath) {
    return platform::NativePathUtf8(root_.Path().string() + "\\" + windowsPath).string();
  }
  std::string Native(const std::string& relative) { return (root_.Path() / relative).string(); }
  TempFolder root_;
};

TEST_F(PathMapping, ResolvesEachComponentIgnoringCase) {
  struct Case {
    const char* windows;
    const char* native;
  } cases[] = {
      {"UPDATE.EXE", "update.exe"},
      {"update.exe", "update.exe"},
      {"game\\HALL\\script.LUA", "Game/Hall/Script.lua"},
      {"GAME\\new.txt", "Game/new.txt"},  // new file: the folder found, the name as written
      {"GAME\\NewFolder\\New.TXT", "Game/NewFolder/New.TXT"},
      {"中文 文件夹\\data.ini", "中文 文件夹/Data.INI"},
      {"my games\\A B.TXT", "My Games/a b.txt"},
      {"ärger\\öl.TXT", "Ärger/ÖL.txt"},  // folding beyond ASCII
      {"Game\\\\Hall\\\\", "Game/Hall"},  // repeated and trailing separators
      {".\\Game\\.\\HALL", "Game/Hall"},
      {"Game\\Hall\\..\\..\\UPDATE.exe", "update.exe"},
      {"Game/Hall\\SCRIPT.lua", "Game/Hall/Script.lua"},  // either separator
  };
  for (const Case& c : cases) EXPECT_EQ(Map(c.windows), Native(c.native)) << c.windows;
}

TEST_F(PathMapping, NarrowAndWideFormsGiveTheSamePath) {
  // The folder and the rest are converted to the narrow code page separately and then joined;
  // value() throws, and so fails the test, if the text has no narrow form.
  std::string ansi = platform::WideToAnsi(u"\\中文 文件夹\\DATA.ini").value();
  EXPECT_EQ(platform::NativePathAnsi(platform::Utf8ToAnsi(root_.Path().string()) + ansi).string(),
            Native("中文 文件夹/Data.INI"));
  EXPECT_EQ(platform::NativePath(platform::Utf8ToWide(root_.Path().string()) + u"\\中文 文件夹\\DATA.ini").string(),
            Native("中文 文件夹/Data.INI"));
}

TEST_F(PathMapping, RelativePathsResolveAgainstTheCurrentFolder) {
  // The current folder belongs to the whole process, so it is put back at the end. The checks
  // between are EXPECT and not ASSERT, so a mismatch does not skip that step.
  fs::path old = fs::current_path();
  fs::current_path(root_.Path());
  EXPECT_EQ(platform::NativePathUtf8("GAME\\hall\\SCRIPT.LUA").string(), "Game/Hall/Script.lua");
  EXPECT_EQ(platform::NativePathUtf8("..\\x").string(), "../x");
  EXPECT_EQ(platform::NativePathUtf8(".").string(), ".");
  fs::current_path(old);
}

TEST(PathMappingEdges, OddInputNeverThrows) {
  EXPECT_EQ(platform::NativePathUtf8("").string(), "");
  EXPECT_EQ(platform::NativePathUtf8("\\").string(), "/");
  // Going up from the root stays at the root.
  EXPECT_EQ(platform::NativePathUtf8("\\..\\..").string(), "/");
  // Where a component is not found, it and the rest keep their case as written; only the separator
  // changes.
  EXPECT_EQ(platform::NativePathUtf8("/no/such/FOLDER\\file").string(), "/no/such/FOLDER/file");
  // The length is given because a plain literal would end at the inner NUL. The 7 bytes are a,
  // NUL, b, 0xFF, a backslash, c and the literal's closing NUL; 0xFF is never valid in UTF-8.
  EXPECT_NO_THROW(platform::NativePathUtf8(std::string("a\0b\xFF\\c", 7)));
}

// The copy lands beside the target and is renamed over it: a link at the
// target is replaced itself, the source's permissions come along, a link
// or a folder as the source is refused, and nothing of the work is left.
TEST_F(PathMapping, CopyFileReplacingNeverWritesThroughTheTarget) {
  const fs::path source = root_ / "new.exe", target = root_ / "Update.exe", outside = root_ / "outside.txt";
  WriteFile(source, "new program");
  // Execute bits are not what a newly written file normally gets, so finding 0750 on the target
  // shows that the mode was copied.
  fs::permissions(source, fs::perms(0750));
  WriteFile(outside, "not the updater");
  // A copy that opened Update.exe for writing would follow this link and change outside.txt.
  fs::create_symlink(outside, target);
  ASSERT_TRUE(platform::CopyFileReplacing(source, target));
  EXPECT_EQ(testsupport::ReadFile(outside), "not the updater");
  EXPECT_FALSE(fs::is_symlink(target));
  EXPECT_EQ(testsupport::ReadFile(target), "new program");
  EXPECT_EQ(fs::status(target).permissions(), fs::perms(0750));
  fs::create_symlink(outside, root_ / "link.exe");
  EXPECT_FALSE(platform::CopyFileReplacing(root_ / "link.exe", target));
  EXPECT_FALSE(platform::CopyFileReplacing(root_ / "Game", target));
  // A folder as the target is refused too. After these three refusals the target must still hold
  // the first copy's text.
  EXPECT_FALSE(platform::CopyFileReplacing(source, root_ / "Game"));
  EXPECT_EQ(testsupport::ReadFile(target), "new program");
  for (const auto& entry : fs::directory_iterator(root_.Path())) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
  }
}

TEST_F(PathMapping, OnlyTheWorkFilesOfEndedProcessesAreRemoved) {
  const fs::path target = root_ / "vercli.ini";
  // A work file is named after its target, then ".tmp", a process id, a dash and a number. This
  // one carries the test's own id, so its process is still running.
  const std::string mine = "vercli.ini.tmp" + std::to_string(::getpid()) + "-1";
  // The parent is another live process, so its file must stay as well.
  const std::string running = "vercli.ini.tmp" + std::to_string(::getppid()) + "-2";
  // 99999999 lies above the highest process id Linux allows (4194304), so it can't belong to a
  // running process. "12ab" is not a number, and other.ini is a different target; both files stay.
  for (const std::string& name : {std::string("vercli.ini.tmp99999999-3"), mine, running,
                                  std::string("vercli.ini.tmp12ab-1"), std::string("other.ini.tmp99999999-3")}) {
    WriteFile(root_ / name, "x");
  }
  fs::create_symlink(root_ / "update.exe", root_ / "vercli.ini.tmp99999997-4");
  // The two are the file ending in 99999999-3 and the link ending in 99999997-4.
  EXPECT_EQ(platform::RemoveReplaceLeftovers(target).size(), 2u);
  EXPECT_FALSE(fs::exists(root_ / "vercli.ini.tmp99999999-3"));
  // is_symlink looks at the link itself, while exists would follow it to update.exe.
  EXPECT_FALSE(fs::is_symlink(root_ / "vercli.ini.tmp99999997-4"));
  EXPECT_TRUE(fs::exists(root_ / "update.exe"));  // a link goes, never what it names
  for (const std::string& kept :
       {mine, running, std::string("vercli.ini.tmp12ab-1"), std::string("other.ini.tmp99999999-3")}) {
    EXPECT_TRUE(fs::exists(root_ / kept)) << kept;
  }
}

TEST_F(PathMapping, FileOperationsReportFailureWithoutThrowing) {
  fs::path exe = root_ / "update.exe";
  fs::path copy = root_ / "Game/copy.exe";
  EXPECT_TRUE(platform::FileExists(exe));
  EXPECT_TRUE(platform::FileExists(root_ / "Game"));
  EXPECT_FALSE(platform::IsDirectory(exe));
  EXPECT_TRUE(platform::CopyFileOver(exe, copy));
  testsupport::WriteFile(exe, "new");
  EXPECT_TRUE(platform::CopyFileOver(exe, copy));  // over an existing file
  EXPECT_EQ(testsupport::ReadFile(copy), "new");
  EXPECT_FALSE(platform::CopyFileOver(root_ / "missing", copy));
  EXPECT_FALSE(platform::CopyFileOver(root_ / "Game", copy));
  EXPECT_TRUE(platform::MoveFileOver(copy, root_ / "moved.exe"));
  EXPECT_FALSE(platform::FileExists(copy));
  EXPECT_TRUE(platform::DeleteFileAt(root_ / "moved.exe"));
  // The file went with the call before, so deleting nothing counts as failure.
  EXPECT_FALSE(platform::DeleteFileAt(root_ / "moved.exe"));
  EXPECT_FALSE(platform::DeleteFileAt(root_ / "Game"));  // folders are not files
  EXPECT_TRUE(platform::CreateFolder(root_ / "Update"));
  EXPECT_TRUE(platform::CreateFolder(root_ / "Update"));  // exists afterwards
  // CreateFolder makes one level only, and a/b does not exist yet; CreateFolders makes the whole
  // chain.
  EXPECT_FALSE(platform::CreateFolder(root_ / "a/b/c"));
  EXPECT_TRUE(platform::CreateFolders(root_ / "a/b/c"));
  // update.exe is a file, so no folder can be made below it.
  EXPECT_FALSE(platform::CreateFolders(exe / "x"));
  // The braces give an empty path, which counts as not existing.
  EXPECT_FALSE(platform::FileExists({}));
}

}  // namespace
