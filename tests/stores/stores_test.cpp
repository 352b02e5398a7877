// The two local stores: layout byte for byte, the reading rules, the
// older-layout deletion, short and foreign files, atomic replacement and
// where the program folder keeps them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>
#include "stores/stores.h"
#include "platform/program_folder.h"

namespace fs = std::filesystem;

namespace {

// Checks the config and options stores through real files in a scratch folder and, for cut
// contents and false counts, directly on plain bytes. The fixture makes an empty folder for the
// test and points the program folder at it. ReadRaw, WriteRaw and Plain go round the store readers
// and writers, so a test can see or plant exact bytes. Config tests mostly start from Sample and
// compare either the deciphered bytes at fixed offsets or the data read back. A read that finds no
// usable store must leave the caller's data alone, so some tests pass in a filled object and
// compare it afterwards.
class StoresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep test processes that run at the same time out of each
    // other's folders.
    dir_ = fs::temp_directory_path() / ("gx-stores-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an aborted run with the same id may have left; an old config.db would otherwise
    // be taken for this test's own.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    platform::OverrideProgramFolderForTesting(dir_);
  }
  void TearDown() override {
    platform::OverrideProgramFolderForTesting({});
    fs::remove_all(dir_);
  }

  std::vector<std::uint8_t> ReadRaw(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Takes the bytes by value, so enciphering works on a copy and the caller's vector stays plain.
  // Pass `encipher` as false to put the bytes on disk exactly as given.
  void WriteRaw(const fs::path& p, std::vector<std::uint8_t> bytes, bool encipher = true) {
    if (encipher) ApplyStoresCipher(bytes);
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  // Deciphers with the same call that enciphers: applied twice, the cipher gives back the plain
  // bytes, and the offset checks rest on that.
  std::vector<std::uint8_t> Plain(const fs::path& p) {
    auto bytes = ReadRaw(p);
    ApplyStoresCipher(bytes);
    return bytes;
  }

  fs::path dir_;
};

// Little-endian. The top byte is made unsigned before its shift, because 0x80 or more shifted by
// 24 does not fit a signed int. The caller makes sure that four bytes exist at `off`.
std::int32_t I32At(const std::vector<std::uint8_t>& b, std::size_t off) {
  return std::int32_t(b[off] | b[off + 1] << 8 | b[off + 2] << 16 | std::uint32_t(b[off + 3]) << 24);
}

// Two names and one, so a store built from it has 148 + 3 * 26 = 226 bytes. The names have 4 to 12
// characters and the digest its full 32, so nothing is dropped or shortened on the way through a
// file.
ConfigStoreData Sample() {
  ConfigStoreData d;
  d.history0 = {u"alice01", u"bobby"};
  d.history1 = {u"carol123"};
  d.savePassword = 1;
  d.autoLogin = 1;
  d.loginKind = 0;
  d.accountName = u"alice01";
  d.passwordDigest = u"0123456789abcdef0123456789abcdef";
  d.lastServer = u"DX1";
  d.lastServerNumber = 1;
  return d;
}

}  // namespace

// A name slot is 26 bytes: 12 UTF-16 units and a NUL. Without names a store is 148 bytes: two
// counts (8), three numbers (12), account (26), digest (66), server (32) and server number (4).
// One name makes it 174.
TEST_F(StoresTest, OneAccountInHistory0Is174BytesLaidOutInOrder) {
  ConfigStoreData d;
  d.history0 = {u"abcdefghijklmnop"};  // 16 characters: stored as its first 12
  d.savePassword = 1;
  d.autoLogin = 0;
  d.loginKind = 0;
  d.accountName = u"abcd";
  d.passwordDigest = u"ffffffffffffffffffffffffffffffff";
  d.lastServer = u"DX1";
  d.lastServerNumber = 1;
  fs::path file = dir_ / "config.db";
  ASSERT_TRUE(WriteConfigStoreFile(file, d));
  auto raw = ReadRaw(file);
  ASSERT_EQ(raw.size(), 174u);
  auto plain = Plain(file);
  EXPECT_NE(raw, plain);  // enciphered whole
  EXPECT_EQ(I32At(plain, 0), 1);
  EXPECT_EQ(plain[4], 'a');
  // The 12th unit is at 4 + 22 = 26 and the NUL at 28, so the slot ends at 30, where count B
  // begins.
  EXPECT_EQ(plain[4 + 2 * 11], 'l');
  EXPECT_EQ(plain[4 + 2 * 12], 0);  // the 13th unit is the NUL
  EXPECT_EQ(I32At(plain, 30), 0);   // count B
  EXPECT_EQ(I32At(plain, 34), 1);   // savePassword
  EXPECT_EQ(I32At(plain, 38), 0);   // autoLogin
  EXPECT_EQ(I32At(plain, 42), 0);   // loginKind
  EXPECT_EQ(plain[46], 'a');        // accountName
  EXPECT_EQ(plain[72], 'f');        // passwordDigest
  // The 32 digits fill 64 bytes, which puts the NUL at 136 and the server name at 138.
  EXPECT_EQ(plain[72 + 64], 0);
  EXPECT_EQ(plain[138], 'D');       // lastServer
  EXPECT_EQ(I32At(plain, 170), 1);  // lastServerNumber
}

TEST_F(StoresTest, EveryFieldRoundTrips) {
  fs::path file = dir_ / "config.db";
  ASSERT_TRUE(WriteConfigStoreFile(file, Sample()));
  EXPECT_EQ(ReadRaw(file).size(), 148u + 3 * 26);
  ConfigStoreData back;
  ASSERT_EQ(ReadConfigStoreFile(file, back), StoreRead::Read);
  EXPECT_EQ(back, Sample());
}

TEST_F(StoresTest, ReadingRulesOfNamesAndLowBytes) {
  ConfigStoreData d = Sample();
  // The writer stores short names, but the reader drops those under 4 characters: "abc" goes,
  // "abcd" stays.
  d.history0 = {u"abc", u"abcd", u"a", u"", u"wxyz9"};
  d.history1 = {u"xy", u"long-name-1"};
  // 256 is 0x100 with a low byte of 0, and 0x1234 leaves 0x34. Values under 256 would not show
  // that the upper bytes are ignored.
  d.loginKind = 256;
  d.lastServerNumber = 0x1234;
  fs::path file = dir_ / "config.db";
  ASSERT_TRUE(WriteConfigStoreFile(file, d));
  auto plain = Plain(file);
  // Count A, five slots, count B and two slots make 190. The short names take up slots too;
  // savePassword starts here and loginKind 8 bytes further on.
  std::size_t fields = 4 + 5 * 26 + 4 + 2 * 26;
  EXPECT_EQ(I32At(plain, fields + 8), 256);  // stored as 256
  ConfigStoreData back;
  ASSERT_EQ(ReadConfigStoreFile(file, back), StoreRead::Read);
  EXPECT_EQ(back.history0, (std::vector<std::u16string>{u"abcd", u"wxyz9"}));
  EXPECT_EQ(back.history1, (std::vector<std::u16string>{u"long-name-1"}));
  EXPECT_EQ(back.loginKind, 0);  // reads back as its low byte
  EXPECT_EQ(back.lastServerNumber, 0x34);
}

TEST_F(StoresTest, OlderLayoutIsDeletedUnread) {
  // These are 6 + 26 * k for k = 0, 1 and 7. A whole store of the present layout has 148 + 26 * n
  // bytes, which leaves 18 when divided by 26 and not 6, so the two lengths cannot coincide.
  for (std::size_t length : {6u, 32u, 6u + 26u * 7u}) {
    fs::path file = dir_ / "config.db";
    WriteRaw(file, std::vector<std::uint8_t>(length, 0x11), false);
    ConfigStoreData out = Sample();
    EXPECT_EQ(ReadConfigStoreFile(file, out), StoreRead::OldLayoutDeleted) << length;
    EXPECT_FALSE(fs::exists(file)) << length;
    EXPECT_EQ(out, Sample()) << length;  // nothing changed
  }
}

TEST_F(StoresTest, MissingFileIsCreatedEmptyAndChangesNothing) {
  fs::path file = dir_ / "config.db";
  ConfigStoreData out = Sample();
  EXPECT_EQ(ReadConfigStoreFile(file, out), StoreRead::Empty);
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(fs::file_size(file), 0u);
  EXPECT_EQ(out, Sample());
  OptionsData options;
  // A value set by hand, so that a read which cleared the object would show.
  options.SetI32(0, 800);
  EXPECT_EQ(ReadOptionsStoreFile(dir_ / "info.db", options), StoreRead::Empty);
  EXPECT_TRUE(fs::exists(dir_ / "info.db"));
  EXPECT_EQ(options.I32(0), 800);
}

TEST_F(StoresTest, UnopenableStoreIsUnavailable) {
  fs::create_directories(dir_ / "config.db");  // a folder where the file should be
  ConfigStoreData out;
  EXPECT_EQ(ReadConfigStoreFile(dir_ / "config.db", out), StoreRead::Unavailable);
  // The reader creates a missing file but not missing folders, hence Unavailable here and not
  // Empty.
  EXPECT_EQ(ReadConfigStoreFile(dir_ / "no" / "such" / "config.db", out), StoreRead::Unavailable);
  EXPECT_FALSE(WriteConfigStoreFile(dir_ / "no" / "such" / "config.db", out));
}

// A file too short for its counts is read as far as it goes; every field
// from the first one that does not fit is empty.
TEST_F(StoresTest, ShortFilesAreReadOnlyAsFarAsTheyGo) {
  std::vector<std::uint8_t> full = BuildConfigStore(Sample());
  // `cut` is how many of the 226 bytes are kept. At 40 the count still says two names, but the
  // second has only 10 of its 26 bytes and is dropped; at 90 the data ends right after
  // savePassword.
  struct Case {
    std::size_t cut;
    std::size_t names0;
    bool savePassword;
    bool account;
  } cases[] = {
      {3, 0, false, false},                   // not even count A
      {4 + 26 + 10, 1, false, false},         // inside the second name
      {4 + 52 + 4 + 26 + 4, 2, true, false},  // savePassword read, autoLogin not
      {full.size() - 1, 2, true, true},       // only the last field missing
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> cut(full.begin(), full.begin() + std::ptrdiff_t(c.cut));
    ConfigStoreData d = ParseConfigStore(cut);
    EXPECT_EQ(d.history0.size(), c.names0) << c.cut;
    EXPECT_EQ(d.savePassword, c.savePassword ? 1 : 0) << c.cut;
    EXPECT_EQ(d.accountName, c.account ? u"alice01" : u"") << c.cut;
    // The last field of the layout, so it is incomplete in all four cases, even with a single byte
    // cut off.
    EXPECT_EQ(d.lastServerNumber, 0) << c.cut;
  }
}

TEST_F(StoresTest, CountsBeyondTheFileAndNegativeCounts) {
  std::vector<std::uint8_t> plain(4, 0);
  plain[0] = 0xFF, plain[1] = 0xFF, plain[2] = 0xFF, plain[3] = 0x7F;  // 2^31-1 names
  // Keeps the count and adds 52 bytes. The data ends where count B would start, so history1 stays
  // empty and the two slots present are still read.
  plain.resize(4 + 26 * 2, 'a');                                       // two names' worth of bytes ('a' pairs)
  ConfigStoreData d = ParseConfigStore(plain);
  EXPECT_EQ(d.history0.size(), 2u);
  EXPECT_TRUE(d.history1.empty());
  std::vector<std::uint8_t> negative = BuildConfigStore(Sample());
  negative[0] = negative[1] = negative[2] = negative[3] = 0xFF;  // count A = -1
  ConfigStoreData n = ParseConfigStore(negative);
  EXPECT_TRUE(n.history0.empty());
}

// The seed is fixed, so a failure repeats with the same 200 files of 0 to 699 bytes.
TEST_F(StoresTest, ForeignAndDamagedFilesNeverCrash) {
  std::mt19937 rng(7);
  for (int i = 0; i < 200; ++i) {
    std::vector<std::uint8_t> bytes(rng() % 700);
    for (auto& b : bytes) b = std::uint8_t(rng());
    fs::path file = dir_ / "config.db";
    WriteRaw(file, bytes, false);
    ConfigStoreData d;
    StoreRead r = ReadConfigStoreFile(file, d);
    // The length drawn may be zero or that of an older layout, so Empty and OldLayoutDeleted are
    // acceptable as well as Read.
    EXPECT_NE(r, StoreRead::Unavailable);
    // The limits are the field widths less the NUL: 13, 33 and 16 units allow 12, 32 and 15
    // characters, even where the random bytes contain no NUL.
    for (const auto& name : d.history0) EXPECT_LE(name.size(), 12u);
    EXPECT_LE(d.accountName.size(), 12u);
    EXPECT_LE(d.passwordDigest.size(), 32u);
    EXPECT_LE(d.lastServer.size(), 15u);
    OptionsData o;
    WriteRaw(dir_ / "info.db", bytes, false);
    ReadOptionsStoreFile(dir_ / "info.db", o);
    EXPECT_GE(o.I32(0), 1);
    EXPECT_GE(o.I32(4), 1);
  }
}

TEST_F(StoresTest, OptionsWidthZeroHeightMinusFiveLoadAs1024x724) {
  OptionsData stored;
  stored.SetI32(0, 0);
  stored.SetI32(4, -5);
  stored.bytes[8] = 0;
  fs::path file = dir_ / "info.db";
  ASSERT_TRUE(WriteOptionsStoreFile(file, stored));
  EXPECT_EQ(ReadRaw(file).size(), 44u);
  OptionsData loaded;
  ASSERT_EQ(ReadOptionsStoreFile(file, loaded), StoreRead::Read);
  EXPECT_EQ(loaded.I32(0), 1024);
  EXPECT_EQ(loaded.I32(4), 724);
  EXPECT_EQ(loaded.bytes[8], 0);
}

TEST_F(StoresTest, ShortOptionsFileZeroesTheRest) {
  // Low byte first: 0x0320 is 800 and 0x0258 is 600. Only 9 of the 44 bytes are present, and the
  // result is still Read.
  std::vector<std::uint8_t> bytes = {0x20, 0x03, 0, 0, 0x58, 0x02, 0, 0, 1};  // 800 x 600, bBkSound
  WriteRaw(dir_ / "info.db", bytes);
  OptionsData o;
  ASSERT_EQ(ReadOptionsStoreFile(dir_ / "info.db", o), StoreRead::Read);
  EXPECT_EQ(o.I32(0), 800);
  EXPECT_EQ(o.I32(4), 600);
  EXPECT_EQ(o.bytes[8], 1);
  EXPECT_EQ(o.bytes[9], 0);  // default 1, zeroed by the read
  EXPECT_EQ(o.I32(12), 0);
}

TEST_F(StoresTest, ReplacementIsAtomicAndLeavesNoTemporaryFile) {
  fs::path file = dir_ / "config.db";
  ASSERT_TRUE(WriteConfigStoreFile(file, Sample()));
  auto before = ReadRaw(file);
  // A folder that cannot take the temporary file keeps the old store whole.
  ::chmod(dir_.c_str(), 0500);
  // Root can create files whatever the folder's mode, so its write may succeed and the checks for
  // a refused one are skipped.
  bool rootIgnoresModes = ::geteuid() == 0;
  ConfigStoreData other;
  other.history0 = {u"zzzz"};
  // Kept and checked later, because the folder must be writable again before TearDown empties it.
  bool wrote = WriteConfigStoreFile(file, other);
  ::chmod(dir_.c_str(), 0700);
  if (!rootIgnoresModes) {
    EXPECT_FALSE(wrote);
    EXPECT_EQ(ReadRaw(file), before);
  }
  for (auto& e : fs::directory_iterator(dir_))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

TEST_F(StoresTest, StoresOfTheProgramFolder) {
  EXPECT_EQ(ConfigStorePath(), dir_ / "config.db");
  EXPECT_EQ(OptionsStorePath(), dir_ / "info.db");
}
