// NameHash, the archive format and CGXPFileLoader.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "common/text.h"
#include "resources/gxp_file_loader.h"
#include "test_support.h"

// The largest single allocation made while `g_watchAllocations` is set: a
// record that points past the end of the file must not make the loader
// allocate its size.
namespace {
// Operator new below is replaced for the whole test program, so any thread may read these; hence
// the atomics.
std::atomic<bool> g_watchAllocations{false};
std::atomic<std::size_t> g_largestAllocation{0};
}  // namespace

// Every plain and array allocation in the program passes through here, as the array form forwards
// to this one. A zero size asks for one byte because malloc(0) may return null, which would be
// taken for exhausted memory. The delete forms below must call free to match this malloc.
void* operator new(std::size_t size) {
  if (g_watchAllocations && size > g_largestAllocation) g_largestAllocation = size;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

std::u16string Wide(const fs::path& p) { return ToWide(p.string()); }

struct HashCase {
  const char* name;
  std::uint32_t hash;
};

TEST(NameHash, CheckValues) {
  // Literal hashes pin the algorithm itself. Tests further down call NameHash both to build a
  // record and to look it up, so they would still pass if the function changed, while archives
  // already written would no longer be readable.
  const HashCase cases[] = {
      {"abc", 0x10E668B5},        {"ABC", 0x10E668B5}, {"login.luac", 0x3B14AFEF},
      {"Login.luac", 0x3B14AFEF}, {"", 0x514FF88F},
  };
  for (const auto& c : cases) EXPECT_EQ(NameHash(c.name), c.hash) << c.name;
}

TEST(NameHash, FoldsOnlyAsciiLetters) {
  EXPECT_EQ(NameHash("Hall\\Script\\GameWnd.ll"), NameHash("hall\\script\\gamewnd.ll"));
  // '@' (0x40) and '[' (0x5B) border A..Z and are not folded; nor are trail bytes.
  EXPECT_NE(NameHash("@"), NameHash("`"));
  // Each pair differs by 0x20 alone, as upper and lower case letters do: 0x5B and 0x7B here, 0xC3
  // and 0xE3 in the line below. A fold that set that bit outside A..Z would make them equal.
  EXPECT_NE(NameHash("["), NameHash("{"));
  EXPECT_NE(NameHash("\xC4\xE3"), NameHash("\xC4\xC3"));
}

// The explicit length of 7 keeps the zero byte and "def" inside the view; built from the bare
// literal it would end at the zero and prove nothing.
TEST(NameHash, StopsAtZeroByte) { EXPECT_EQ(NameHash(std::string_view("abc\0def", 7)), NameHash("abc")); }

// The limit is tested from both sides: 260 and 556 bytes hash like the first 256, while 255 bytes
// do not, so byte 256 still counts and byte 257 no longer does.
TEST(NameHash, CountsTheFirst256BytesOnly) {
  const std::string base(256, 'x');
  EXPECT_EQ(NameHash(base + "tail"), NameHash(base));
  EXPECT_EQ(NameHash(base + std::string(300, 'y')), NameHash(base));
  EXPECT_NE(NameHash(base.substr(0, 255)), NameHash(base));
  EXPECT_NE(NameHash(std::string(252, 'x')), NameHash(std::string(253, 'x')));
}

class LoaderTest : public ::testing::Test {
 protected:
  // Calls that leave out the name share the path a.gxp, which lets a test reopen by that path what
  // it wrote here.
  fs::path Archive(std::string_view bytes, const char* name = "a.gxp") {
    fs::path path = dir / name;
    WriteFile(path, bytes);
    return path;
  }
  TempFolder dir;
};

TEST_F(LoaderTest, LooksNamesUpIgnoringCase) {
  fs::path path = MakeArchive(dir / "login.gxp", {{"Login.luac", "one"}, {"Skin\\Bk.bmp", "two"}});
  CGXPFileLoader loader;
  ASSERT_TRUE(loader.Open(Wide(path)));
  for (const char* name : {"Login.luac", "login.luac", "LOGIN.LUAC"}) {
    const std::uint8_t* bytes = nullptr;
    std::uint32_t size = 0;
    ASSERT_TRUE(loader.ReadEntry(name, &bytes, &size)) << name;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), size), "one");
  }
  const std::uint8_t* bytes = nullptr;
  EXPECT_TRUE(loader.ReadEntry("skin\\bk.BMP", &bytes));  // size pointer is optional
  EXPECT_FALSE(loader.ReadEntry("missing.luac", &bytes));
  // The entry exists, so it is the null output pointer alone that makes this read fail.
  EXPECT_FALSE(loader.ReadEntry("Login.luac", nullptr));
}

TEST_F(LoaderTest, LongNamesMatchOnTheirFirst256Bytes) {
  // The name has 250 + 1 + 40 + 5 = 296 bytes, so the first 256 end after the fifth 'n'. Whatever
  // follows that point cannot change the hash, which is why the made-up name below finds the same
  // entry.
  const std::string longName = std::string(250, 'd') + "\\" + std::string(40, 'n') + ".luac";
  fs::path path = MakeArchive(dir / "long.gxp", {{longName, "deep"}});
  CGXPFileLoader loader;
  ASSERT_TRUE(loader.Open(Wide(path)));
  const std::uint8_t* bytes = nullptr;
  std::uint32_t size = 0;
  EXPECT_TRUE(loader.ReadEntry(longName, &bytes, &size));
  EXPECT_TRUE(loader.ReadEntry(longName.substr(0, 256) + "anything else", &bytes, &size));
  EXPECT_EQ(size, 4u);
}

TEST_F(LoaderTest, SecondReadComesFromTheCache) {
  fs::path path = MakeArchive(dir / "c.gxp", {{"a.luac", "AAAA"}, {"b.luac", "BBBB"}});
  CGXPFileLoader loader;
  ASSERT_TRUE(loader.Open(Wide(path)));
  const std::uint8_t* first = nullptr;
  ASSERT_TRUE(loader.ReadEntry("a.luac", &first));
  // Overwrite the data in place: only a read from the file would see it.
  std::string bytes = ReadFile(path);
  // Both entries hold four bytes and their data ends the file, so the last eight bytes are
  // "AAAABBBB" and become "XXXXYYYY".
  bytes.replace(bytes.size() - 8, 8, "XXXXYYYY");
  {
    // Mode "r+b" rewrites the existing file without truncating it. The loader still has this same
    // file open and so sees the new bytes on its next real read.
    std::FILE* f = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  const std::uint8_t* second = nullptr;
  std::uint32_t size = 0;
  ASSERT_TRUE(loader.ReadEntry("A.LUAC", &second, &size));
  // The same pointer comes back for another spelling of the name, so a buffer handed out earlier
  // stays in place when its entry is read again.
  EXPECT_EQ(second, first);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(second), size), "AAAA");
  const std::uint8_t* other = nullptr;
  ASSERT_TRUE(loader.ReadEntry("b.luac", &other, &size));  // never read before: from the file
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(other), size), "YYYY");
}

TEST_F(LoaderTest, RefusesFilesThatAreNotArchives) {
  // With no records and no data this is just the 48-byte header, so cutting it to 47 bytes leaves
  // it one byte short.
  const std::string good = RawArchive(0, 0, {}, "");
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"wrong magic", RawArchive(0, 0, {}, "", 0x00475851)},
      {"magic of another case", RawArchive(0, 0, {}, "", 0x00677870)},
      {"short header", good.substr(0, 47)},
      {"empty file", ""},
  };
  for (const auto& c : cases) {
    CGXPFileLoader loader;
    EXPECT_FALSE(loader.Open(Wide(Archive(c.bytes)))) << c.what;
    // A failed Open must leave the loader closed, and a read on it must return false like any
    // other miss.
    const std::uint8_t* bytes = nullptr;
    EXPECT_FALSE(loader.ReadEntry("", &bytes)) << c.what;
    EXPECT_FALSE(loader.IsOpen());
  }
  CGXPFileLoader missing;
  EXPECT_FALSE(missing.Open(Wide(dir / "none.gxp")));
  // Neither is a folder or a pipe; opening the pipe must not wait for a writer.
  fs::create_directory(dir / "folder.gxp");
  // Mode 0600 lets the owner read and write the pipe, so missing permission is not what makes Open
  // refuse it.
  ASSERT_EQ(mkfifo((dir / "pipe.gxp").c_str(), 0600), 0);
  for (const char* name : {"folder.gxp", "pipe.gxp"}) {
    CGXPFileLoader loader;
    EXPECT_FALSE(loader.Open(Wide(dir / name))) << name;
  }
}

TEST_F(LoaderTest, EmptyDirectoryOpensAndFindsNothing) {
  CGXPFileLoader loader;
  ASSERT_TRUE(loader.Open(Wide(Archive(RawArchive(0, 0, {}, "")))));
  const std::uint8_t* bytes = nullptr;
  for (const char* name : {"", "a", "Login.luac"}) EXPECT_FALSE(loader.ReadEntry(name, &bytes)) << name;
}

TEST_F(LoaderTest, FirstRecordOfAHashWins) {
  const std::uint32_t h = NameHash("dup.luac");
  CGXPFileLoader loader;
  // The data base of 24 is two records of 12 bytes, counted from the end of the 48-byte header.
  // "first" therefore starts at file offset 72 and "second" at 77. Both records carry one hash,
  // and the sizes 5 and 6 tell which of them answered.
  ASSERT_TRUE(loader.Open(Wide(Archive(RawArchive(2, 24, {{h, 5, 0}, {h, 6, 5}}, "firstsecond")))));
  const std::uint8_t* bytes = nullptr;
  std::uint32_t size = 0;
  ASSERT_TRUE(loader.ReadEntry("dup.luac", &bytes, &size));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), size), "first");
}

// The cut at 66 bytes leaves the 48-byte header, one whole record and six bytes of the next: its
// hash and half its size. The partial record is listed with all fields zero, so its hash
// 0x12345678 is not found although those four bytes are present, and the third declared record is
// not listed at all.
TEST_F(LoaderTest, DirectoryCutShortReadsAsZeroRecords) {
  const std::uint32_t h = NameHash("kept");
  // Three records declared, one and a half present.
  std::string bytes = RawArchive(3, 36, {{h, 2, 0}, {0x12345678, 1, 2}}, "");
  bytes.resize(48 + 12 + 6);
  CGXPFileLoader loader;
  ASSERT_TRUE(loader.Open(Wide(Archive(bytes))));
  const std::uint8_t* data = nullptr;
  EXPECT_FALSE(loader.ReadEntry("kept", &data));  // its data lies past the end

  gxp::Archive archive;
  ASSERT_TRUE(archive.Open(dir / "a.gxp"));
  EXPECT_TRUE(archive.DirectoryCutShort());
  ASSERT_EQ(archive.Records().size(), 2u);
  ASSERT_NE(archive.Find(0u), nullptr);
  EXPECT_EQ(archive.Find(0u)->size, 0u);
  EXPECT_EQ(archive.Find(0x12345678u), nullptr);
}

// The declared count would need about 48 GiB of records, but the file has 63 bytes. The number of
// records must follow from what is there: 15 bytes after the header give one whole record and one
// partial.
TEST_F(LoaderTest, HugeDeclaredCountCostsNothing) {
  const std::uint32_t h = NameHash("only");
  gxp::Archive archive;
  WriteFile(dir / "n.gxp", RawArchive(0xFFFFFFFFu, 12, {{h, 3, 0}}, "abc"));
  ASSERT_TRUE(archive.Open(dir / "n.gxp"));
  EXPECT_EQ(archive.Records().size(), 2u);  // "abc" is a partial record: all zero
  std::vector<std::uint8_t> out;
  ASSERT_TRUE(archive.Read(*archive.Find(h), out));  // and also the entry's data
  EXPECT_EQ(std::string(out.begin(), out.end()), "abc");
}

TEST_F(LoaderTest, EntryPastTheEndOfTheFileIsRefusedWithoutAllocating) {
  const std::uint32_t h = NameHash("big.bmp"), h2 = NameHash("edge.bmp"), h3 = NameHash("far.bmp");
  // The data starts at 48 + 36 = 84 in a file of 88 bytes. In 32-bit arithmetic 84 + 0xFFFFFFF0
  // wraps to 68, and the far entry's end wraps to 84; both would seem to lie inside the file, so
  // the bounds check has to use wider numbers.
  const std::string bytes = RawArchive(3, 36, {{h, 0xFFFFFFF0u, 0}, {h2, 5, 0}, {h3, 1, 0xFFFFFFFFu}}, "1234");
  CGXPFileLoader loader;
  ASSERT_TRUE(loader.Open(Wide(Archive(bytes))));
  const std::uint8_t* data = nullptr;
  g_largestAllocation = 0;
  // Only the three reads are watched. The results wait in locals until the flag is cleared, so
  // that allocations made by Open or by the test macros are not counted.
  g_watchAllocations = true;
  const bool big = loader.ReadEntry("big.bmp", &data);
  const bool edge = loader.ReadEntry("edge.bmp", &data);  // one byte past the end
  const bool far = loader.ReadEntry("far.bmp", &data);
  g_watchAllocations = false;
  EXPECT_FALSE(big);
  EXPECT_FALSE(edge);
  EXPECT_FALSE(far);
  EXPECT_LE(g_largestAllocation.load(), bytes.size());
}

TEST_F(LoaderTest, ZeroSizeEntryGivesABuffer) {
  fs::path path = MakeArchive(dir / "z.gxp", {{"empty.txt", ""}, {"x", "x"}});
  CGXPFileLoader loader;
  ASSERT_TRUE(loader.Open(Wide(path)));
  const std::uint8_t* data = nullptr;
  // Starting from 7 shows that ReadEntry really stores the zero.
  std::uint32_t size = 7;
  ASSERT_TRUE(loader.ReadEntry("empty.txt", &data, &size));
  EXPECT_NE(data, nullptr);
  EXPECT_EQ(size, 0u);
}

// The path differs from the one on disk in letter case and mixes both separators. The second Open
// names the file exactly and still fails, because an open loader does not accept another archive.
TEST_F(LoaderTest, OpensThroughTheWindowsStylePath) {
  MakeArchive(dir / "hall" / "Script" / "script.gxp", {{"x", "y"}});
  CGXPFileLoader loader;
  EXPECT_TRUE(loader.Open(Wide(dir.Path()) + u"/HALL\\script\\Script.GXP"));
  EXPECT_FALSE(loader.Open(Wide(dir.Path()) + u"/hall\\Script\\script.gxp"));  // already open
}

// Names that differ only in case share a hash, and a lookup by hash could reach only the first of
// them, so the writer has to refuse the pair.
TEST(GxpWriter, RefusesNamesOfTheSameHash) {
  TempFolder dir;
  std::vector<gxp::NamedEntry> entries{{"Same.lua", BytesOf("1")}, {"same.LUA", BytesOf("2")}};
  std::string error;
  EXPECT_FALSE(gxp::WriteArchive(dir / "x.gxp", entries, &error));
  EXPECT_NE(error.find("same hash"), std::string::npos);
}

}  // namespace
