// RELEASE and PATCHES as the updater reads them, and patches made by the
// zstd command (--patch-from) applied as the updater applies them: what
// holds is installed, everything else is refused with a reason.
#include <gtest/gtest.h>
#include <zstd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "support/scratch_folder.h"
#include "update/patch_apply.h"
#include "update/patch_index.h"
#include "update/release_file.h"
#include "update/sha256.h"

namespace {

namespace fs = std::filesystem;

// 2027-01-02T03:04:05Z
constexpr std::int64_t kSomeTime = 1798859045;

// Times go from text to seconds since 1970 and back. The values sit on the edges of the calendar:
// the epoch itself, leap days and the last second of a month.
TEST(ReleaseFileTest, UtcTimesReadAndWriteBack) {
  EXPECT_EQ(update::ParseUtcTime("1970-01-01T00:00:00Z"), 0);
  EXPECT_EQ(update::ParseUtcTime("2027-01-02T03:04:05Z"), kSomeTime);
  // The last second of a leap day: one more, 1709251200, is 2024-03-01T00:00:00Z. The same day in
  // 2023 is among the refused texts below, as 2023 has no 29 February.
  EXPECT_EQ(update::ParseUtcTime("2024-02-29T23:59:59Z"), 1709251199);
  // 951782400 is 2000-02-29T00:00:00Z, a leap day in a century year, and 253402300799 is
  // 9999-12-31T23:59:59Z, the last second a four-digit year can hold.
  for (std::int64_t t : {std::int64_t{0}, kSomeTime, std::int64_t{951782400}, std::int64_t{253402300799}}) {
    EXPECT_EQ(update::ParseUtcTime(update::FormatUtcTime(t)), t) << update::FormatUtcTime(t);
  }
  // Each text departs from the one accepted form: a separator, a missing "Z", a field without its
  // leading zero, a day, month or hour out of range, a time before the epoch, a numeric offset.
  // "+027" has the right width, so a number reader that takes a sign would let it through.
  for (const char* bad : {"2027-01-02 03:04:05Z", "2027-01-02T03:04:05", "2027-1-02T03:04:05Z", "2023-02-29T00:00:00Z",
                          "2027-13-01T00:00:00Z", "2027-01-32T00:00:00Z", "2027-01-02T24:00:00Z",
                          "1969-12-31T23:59:59Z", "2027-01-02T03:04:05+00:00", "+027-01-02T03:04:05Z", ""}) {
    EXPECT_FALSE(update::ParseUtcTime(bad)) << bad;
  }
}

TEST(ReleaseFileTest, AWellFormedReleaseReads) {
  auto info = update::ReleaseInfo::Parse("serial=12\nexpires=2027-01-02T03:04:05Z\n");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->serial, 12u);
  EXPECT_EQ(info->expires, kSomeTime);
  EXPECT_EQ(info->Format(), "serial=12\nexpires=2027-01-02T03:04:05Z\n");
  // No expiry, and a key of a later release passed over.
  info = update::ReleaseInfo::Parse("note=made on the build host\nserial=999999999999999999\n");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->serial, 999999999999999999u);
  EXPECT_FALSE(info->expires);
}

// `reason` is only a part of the expected message, so the rest of the wording can change without
// touching the table.
struct BadRelease {
  const char* text;
  const char* reason;
};

TEST(ReleaseFileTest, AMalformedReleaseIsRefusedAsAWhole) {
  // Lines end at the line feed alone, so the carriage return of "serial=1\r\n" counts as part of
  // the value and spoils the number. A last line without its line feed is refused even when it
  // looks complete; otherwise "serial=12" cut after the 1 would read as serial 1.
  const BadRelease cases[] = {
      {"", "no serial"},
      {"expires=2027-01-02T03:04:05Z\n", "no serial"},
      {"serial=-1\n", "line 1: the serial must be"},
      {"serial=+1\n", "line 1: the serial must be"},
      {"serial=1000000000000000000\n", "line 1: the serial must be"},
      {"serial=99999999999999999999999\n", "line 1: the serial must be"},
      {"serial=0x10\n", "line 1: the serial must be"},
      {"serial=007\n", "line 1: the serial must be"},
      {"serial=\n", "line 1: the serial must be"},
      {"serial=1\r\n", "line 1: the serial must be"},
      {"serial=1 \n", "line 1: the serial must be"},
      {"serial=1\nserial=2\n", "line 2: a second serial"},
      {"serial=1\nexpires=tomorrow\n", "line 2: the expiry must be"},
      {"serial=1\nexpires=2027-01-02T03:04:05Z\nexpires=2028-01-02T03:04:05Z\n", "line 3: a second expiry"},
      {"serial=1", "line 1: no line feed"},
      {"serial=1\ngarbage\n", "line 2: not KEY=VALUE"},
      {"serial=1\n=5\n", "line 2: not KEY=VALUE"},
  };
  for (const BadRelease& c : cases) {
    std::string why;
    EXPECT_FALSE(update::ReleaseInfo::Parse(c.text, &why)) << c.text;
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.text << " -> " << why;
  }
  // An unknown key is passed over, as "note" is above, so these 5012 bytes would be a good release
  // but for their size.
  std::string why;
  EXPECT_FALSE(update::ReleaseInfo::Parse("serial=1\n" + std::string(5000, 'x') + "=1\n", &why));
  EXPECT_NE(why.find("larger than"), std::string::npos) << why;
}

// RefuseRelease gets the release offered, the serial last accepted (if any) and the time now, and
// returns the reason to refuse, or nothing to accept.
TEST(ReleaseFileTest, OnlyAnOlderOrExpiredReleaseIsRefused) {
  const update::ReleaseInfo five{5, kSomeTime};
  const update::ReleaseInfo lasting{5, std::nullopt};
  struct Case {
    std::optional<update::ReleaseInfo> release;
    std::optional<std::uint64_t> last;
    std::int64_t now;
    const char* refusal;  // null: accepted
  };
  // The expiry is the first second that no longer counts: at kSomeTime - 1 the release is
  // accepted, at kSomeTime it has expired. An equal serial passes, so the same release can be read
  // again; only a lower one is older. A server without RELEASE is accepted until one release has
  // been, since from then on leaving the file out would get round the serial check.
  const Case cases[] = {
      {five, std::nullopt, kSomeTime - 1, nullptr},
      {five, 4, kSomeTime - 1, nullptr},
      {five, 5, kSomeTime - 1, nullptr},  // the same release again
      {five, 6, kSomeTime - 1, "release 5 is older than release 6"},
      {five, 5, kSomeTime, "release 5 expired at 2027-01-02T03:04:05Z"},
      {five, 4, kSomeTime + 86400, "expired"},
      {lasting, 5, std::int64_t{1} << 40, nullptr},
      {five, 5, 0, nullptr},  // a clock long before the release was made
      {std::nullopt, std::nullopt, kSomeTime, nullptr},
      {std::nullopt, 3, kSomeTime, "has no RELEASE, but release 3 was accepted before"},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> refusal = update::RefuseRelease(c.release, c.last, c.now);
    if (!c.refusal) {
      // The streamed `*refusal` is evaluated only when the check fails, which is when there is a
      // value to show.
      EXPECT_FALSE(refusal) << *refusal;
    } else {
      ASSERT_TRUE(refusal) << c.refusal;
      EXPECT_NE(refusal->find(c.refusal), std::string::npos) << *refusal;
    }
  }
}

const std::string kA(64, 'a'), kB(64, 'b'), kC(64, 'c');
// Builds one index line: target, base digest, patch name, target digest, size. Without a `patch`
// the name is derived: "c.dll" from kA gives "c.dll.from-aaaaaaaaaaaaaaaa.zst", with the first 16
// digits of the base. The size is text so that the tests can pass ones that are no number.
std::string Line(const std::string& target, const std::string& base, const std::string& target256,
                 const std::string& size, std::string patch = "") {
  if (patch.empty()) patch = target + ".from-" + base.substr(0, 16) + ".zst";
  return target + " " + base + " " + patch + " " + target256 + " " + size + "\n";
}

TEST(PatchIndexTest, AnIndexReadsAndFindsByTargetAndBase) {
  const std::string text =
      Line("hall/ui/ui.gxp", kA, kC, "100") + Line("hall/ui/ui.gxp", kB, kC, "100") + Line("c.dll", kA, kB, "0");
  std::string why;
  const auto index = update::PatchIndex::Parse(text, &why);
  ASSERT_TRUE(index) << why;
  update::Sha256Digest a{}, b{};
  update::FromHex(kA, a);
  update::FromHex(kB, b);
  // Two patches make this target, so the base digest has to choose: the entry wanted is the
  // second, not the first of that name.
  const update::PatchEntry* entry = index->Find("hall/ui/ui.gxp", b);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->patch, "hall/ui/ui.gxp.from-bbbbbbbbbbbbbbbb.zst");
  EXPECT_EQ(entry->targetSize, 100u);
  // "c.dll" is listed, but only from base kA; a target match alone is not enough.
  EXPECT_EQ(index->Find("c.dll", b), nullptr);
  EXPECT_EQ(index->Find("other.dll", a), nullptr);
  EXPECT_TRUE(index->Lists("c.dll"));
  EXPECT_FALSE(index->Lists("c.dl"));
  // The text is not sorted by path ("hall/..." stands before "c.dll"), so this holds only if the
  // entries keep the order they were read in.
  EXPECT_EQ(update::PatchIndex::Format(index->Entries()), text);
  EXPECT_TRUE(update::PatchIndex::Parse(""));
}

// One bad line refuses the whole text, even after a good one.
TEST(PatchIndexTest, ABrokenIndexIsRefusedAsAWhole) {
  const std::string good = Line("c.dll", kA, kB, "10");
  struct BadIndex {
    std::string text;
    const char* reason;
  };
  // Patches for one target may start from different bases but must all end in the same file: after
  // `good` (digest kB, size 10), a line from kC with digest kA or with size 11 contradicts it. The
  // patch name must be the one derived from target and base, so a line cannot point at another
  // served file such as "ver.lua". The twenty nines are all digits but exceed 64 bits.
  const BadIndex cases[] = {
      {"c.dll", "line 1: no line feed"},
      {"\n", "line 1: not five fields"},
      {"c.dll aaaa c.dll.from-aaaa.zst bbbb 10\n", "line 1: the base is not"},
      {"c.dll  "
       "x\n",
       "line 1:"},
      {(good + Line("c.dll", kA, kB, "10")), "two patches from one base"},
      {(good + Line("c.dll", kC, kA, "10")), "disagree on its digest or size"},
      {(good + Line("c.dll", kC, kB, "11")), "disagree on its digest or size"},
      {Line("../c.dll", kA, kB, "10"), "line 1: path with a . or .. part"},
      {Line("/c.dll", kA, kB, "10"), "line 1: absolute path"},
      {Line("a\\c.dll", kA, kB, "10"), "line 1: path with a backslash"},
      {Line("c.dll", kA, kB, "10", "ver.lua"), "line 1: the patch must be c.dll.from-aaaaaaaaaaaaaaaa.zst"},
      {Line("c.dll", kA, kB, "-10"), "line 1: the size is not a decimal"},
      {Line("c.dll", kA, kB, "99999999999999999999"), "line 1: the size is not a decimal"},
      {Line("c.dll", std::string(64, 'A'), kB, "10"), "line 1: the base is not 64 lower-case"},
      {(Line("c.dll", kA, kB, "10").substr(0, 10) + "\r\n"), "line 1:"},
      {(good.substr(0, good.size() - 1) + " extra\n"), "line 1: not five fields"},
      {(good.substr(0, good.size() - 1) + "\r\n"), "line 1: the size is not a decimal"},
  };
  for (const BadIndex& c : cases) {
    std::string why;
    EXPECT_FALSE(update::PatchIndex::Parse(c.text, &why)) << c.text;
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.text << " -> " << why;
  }
}

// A file that cannot be opened reads as an empty string, not as an error.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
// The temporary stream is closed at the end of the statement, so the bytes are in the file before
// a command or ApplyPatch opens it.
void WriteBytes(const fs::path& path, const std::string& data) { std::ofstream(path, std::ios::binary) << data; }

// The same seed gives the same bytes on every run. Random bytes hardly compress, so a small patch
// can only come from matches with the base.
std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string data(size, '\0');
  for (char& c : data) c = static_cast<char>(random());
  return data;
}

// Gives each test a base, a target that differs from it in one place, and a patch between them
// made by the zstd command.
class PatchApplyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testsupport::ScratchFolder("patch_apply_test");
    // A failed run leaves its folder behind (see TearDown), so it is cleared before use.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    base_ = RandomBytes(3 << 20, 1);
    target_ = base_;
    // One "entry" changed and the rest shifted by a few bytes.
    target_.replace(1 << 20, 4096, RandomBytes(4100, 2));
    WriteBytes(dir_ / "base", base_);
    WriteBytes(dir_ / "target", target_);
    // The patch as the standard tool makes it.
    ASSERT_EQ(std::system(("cd '" + dir_.string() +
                           "' && zstd -q -f -9 --long=23 --patch-from=base target -o patch.zst 2>>tool_errors.txt")
                              .c_str()),
              0);
    patch_ = ReadBytes(dir_ / "patch.zst");
    // The target alone would stay near 3 MiB; a patch below 64 KiB shows that the base was really
    // used.
    ASSERT_LT(patch_.size(), 64u << 10);
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(dir_);
  }

  // `base` is a file name in the scratch folder, so a case can name another file or one that does
  // not exist. The result goes to "out".
  bool Apply(const std::string& patch, std::uint64_t size, const update::Sha256Digest& digest, std::string* why,
             const std::string& base = "base") {
    WriteBytes(dir_ / "patch", patch);
    return update::ApplyPatch(dir_ / base, dir_ / "patch", dir_ / "out", size, digest, why);
  }

  fs::path dir_;
  std::string base_, target_, patch_;
};

TEST_F(PatchApplyTest, APatchOfTheZstdCommandMakesTheTarget) {
  std::string why;
  ASSERT_TRUE(Apply(patch_, target_.size(), update::Sha256(target_), &why)) << why;
  EXPECT_EQ(ReadBytes(dir_ / "out"), target_);
}

TEST_F(PatchApplyTest, AnythingButTheListedResultIsRefusedAndLeavesNoFile) {
  const update::Sha256Digest digest = update::Sha256(target_);
  std::string tampered = patch_;
  tampered[tampered.size() / 2] ^= 0x55;
  // As long as the true base, so its length cannot give it away.
  WriteBytes(dir_ / "other", RandomBytes(base_.size(), 3));
  // 64 MiB of zeros in a few KiB: a patch that inflates without bound.
  WriteBytes(dir_ / "zeros", std::string(64u << 20, '\0'));
  // The small window (2^16 bytes) keeps this frame from being refused for its window; the limit on
  // the output has to stop it.
  ASSERT_EQ(std::system(("cd '" + dir_.string() + "' && zstd -q -f -19 --zstd=wlog=16 zeros -o zeros.zst").c_str()), 0);
  const std::string bomb = ReadBytes(dir_ / "zeros.zst");
  fs::remove(dir_ / "zeros");
  struct Case {
    const char* name;
    std::string patch;
    std::uint64_t size;
    update::Sha256Digest digest;
    std::string base;
    std::string reason;
  };
  // The listed size is exact both ways: one byte less is exceeded while unpacking, one byte more
  // is never reached.
  const Case cases[] = {
      {"tampered", tampered, target_.size(), digest, "base", ""},
      {"cut", patch_.substr(0, patch_.size() - 9), target_.size(), digest, "base", ""},
      {"bytes after it", patch_ + "x", target_.size(), digest, "base", "bytes after the patch's frame"},
      {"two frames", patch_ + patch_, target_.size(), digest, "base", ""},
      {"another base", patch_, target_.size(), digest, "other", ""},
      {"no base", patch_, target_.size(), digest, "missing", "cannot read the installed file"},
      {"wrong digest", patch_, target_.size(), update::Sha256("other"), "base", "is not the listed"},
      {"a smaller size", patch_, target_.size() - 1, digest, "base", "more than the"},
      {"a larger size", patch_, target_.size() + 1, digest, "base", "not " + std::to_string(target_.size() + 1)},
      {"empty", "", target_.size(), digest, "base", "cut short"},
      {"not zstd", "hello, world", target_.size(), digest, "base", "does not apply"},
      {"inflates", bomb, 1000, digest, "base", "more than the 1000 bytes"},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_FALSE(Apply(c.patch, c.size, c.digest, &why, c.base)) << c.name;
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
    // The cases share one folder, so a file left by one would also show up in those after it.
    EXPECT_FALSE(fs::exists(dir_ / "out")) << c.name;
  }
}

TEST_F(PatchApplyTest, AFrameThatAsksForMoreWindowThanTheFilesNeedIsRefused) {
  // A 128 MiB window for files of 3 MiB: streamed without a size, so that
  // zstd keeps the window asked for.
  ZSTD_CCtx* ctx = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(ctx, ZSTD_c_enableLongDistanceMatching, 1);
  ZSTD_CCtx_setParameter(ctx, ZSTD_c_windowLog, 27);
  // The prefix is referenced, not copied, so base_ must stay unchanged until the frame is
  // finished.
  ZSTD_CCtx_refPrefix(ctx, base_.data(), base_.size());
  std::string wide(ZSTD_compressBound(target_.size()), '\0');
  ZSTD_inBuffer in{target_.data(), target_.size(), 0};
  ZSTD_outBuffer out{wide.data(), wide.size(), 0};
  // Ending the frame in this first call would tell zstd the whole size and let it shrink the
  // window; the end comes in a separate call with no input.
  ASSERT_FALSE(ZSTD_isError(ZSTD_compressStream2(ctx, &out, &in, ZSTD_e_continue)));
  ZSTD_inBuffer rest{nullptr, 0, 0};
  // Zero means that the frame is complete and fully written out.
  ASSERT_EQ(ZSTD_compressStream2(ctx, &out, &rest, ZSTD_e_end), 0u);
  ZSTD_freeCCtx(ctx);
  wide.resize(out.pos);
  std::string why;
  EXPECT_FALSE(Apply(wide, target_.size(), update::Sha256(target_), &why));
  // The text after "does not apply:" is zstd's own error, which shows that the window was the
  // reason and not the digest or the size.
  EXPECT_NE(why.find("does not apply: Frame requires too much memory"), std::string::npos) << why;
}

}  // namespace
