// The pure parts of the updater: version comparison, arguments, safe paths
// and the figures of the progress band.
#include <gtest/gtest.h>

#include <algorithm>

#include "update/safe_path.h"
#include "update/update_args.h"
#include "update/update_pass.h"
#include "update/version_compare.h"

namespace {

// Takes the path by value, so only the printed copy changes; IsSafeRelativePath still gets the
// backslashes of the case.
std::string ShownPath(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// outOfDate is the expected answer with local as the first argument; swapping the two would
// reverse most rows.
struct VersionCase {
  const char* local;
  const char* server;
  bool outOfDate;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct; without it a case prints as raw bytes, pointers included.
void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.local << " vs " << c.server; }

class CompareVersionsTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(CompareVersionsTest, ComparesPartByPart) {
  EXPECT_EQ(update::CompareVersions(GetParam().local, GetParam().server), GetParam().outOfDate)
      << GetParam().local << " vs " << GetParam().server;
}

// Short versions are aligned at their last part: "5" counts as 0.0.5, so it equals "0.0.5" and is
// older than "0.0.6", and "1.2" counts as 0.1.2, older than "1.0.3". Parts that are not numbers
// count as 0, so "2.x.1" is 2.0.1. An empty local version is out of date even against an empty
// server version. In the last row the oversized first part must not make the local version the
// newer one; capped at 2147483647 it ties, and 0 against 1 decides.
INSTANTIATE_TEST_SUITE_P(Versions, CompareVersionsTest,
                         ::testing::Values(VersionCase{"1.0.9", "1.0.10", true}, VersionCase{"1.2", "1.0.3", true},
                                           VersionCase{"1.0.2", "1.0.3", true}, VersionCase{"", "1.0.0", true},
                                           VersionCase{"", "", true}, VersionCase{"2.0.0", "", false},
                                           VersionCase{"1.0.0", "1.0.0", false}, VersionCase{"1.1.0", "1.0.5", false},
                                           VersionCase{"5", "0.0.5", false}, VersionCase{"5", "0.0.6", true},
                                           VersionCase{"1.2.3.4", "1.2.3", false},
                                           VersionCase{"1.2.3.4", "1.2.4", true}, VersionCase{"a.b.c", "0.0.1", true},
                                           VersionCase{"2.x.1", "2.0.2", true}, VersionCase{" 3.0.0", "2.9.9", false},
                                           VersionCase{"99999999999.0.0", "2147483647.0.1", true}));

// mode and game are compared only when valid is true; in the refused rows they are fillers.
struct ArgsCase {
  const char* arg;  // null: no argument at all
  bool valid;
  const char* mode;
  const char* game;
};
// The null argument needs its own text, as a null char pointer must not be streamed.
void PrintTo(const ArgsCase& c, std::ostream* os) { *os << (c.arg ? c.arg : "(none)"); }

class UpdateArgsTest : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(UpdateArgsTest, ReadsOnlyTheFirstArgument) {
  const ArgsCase& c = GetParam();
  // Keeps a missing argument apart from an empty one, and never builds a string from null.
  const auto args = update::ParseUpdateArgs(c.arg ? std::optional<std::string>(c.arg) : std::nullopt);
  // Has to be an ASSERT: the lines below dereference args, which must hold a value by then.
  ASSERT_EQ(args.has_value(), c.valid);
  if (!c.valid) return;
  EXPECT_EQ(args->mode, c.mode);
  EXPECT_EQ(args->gameName, c.game);
}

// The text after "-g" splits at its first underscore: "-gabc_x_y" gives game "abc" and mode "x_y".
// With no underscore, or one right at the start, all of it is the mode. "-a" must match whole and
// in lower case.
INSTANTIATE_TEST_SUITE_P(Args, UpdateArgsTest,
                         ::testing::Values(ArgsCase{"-a", true, "-a", ""}, ArgsCase{"-A", false, "", ""},
                                           ArgsCase{"-ab", false, "", ""}, ArgsCase{nullptr, false, "", ""},
                                           ArgsCase{"", false, "", ""}, ArgsCase{"-n", false, "", ""},
                                           ArgsCase{"-gabc_xyz", true, "xyz", "abc"},
                                           ArgsCase{"-gabc", true, "abc", ""}, ArgsCase{"-g_abc", true, "_abc", ""},
                                           ArgsCase{"-g", true, "", ""}, ArgsCase{"-gabc_x_y", true, "x_y", "abc"},
                                           ArgsCase{"-G", false, "", ""}));

struct PathCase {
  const char* path;
  bool safe;
};
// Shown with "/" for "\": test runners read a backslash as an escape.
void PrintTo(const PathCase& c, std::ostream* os) { *os << ShownPath(c.path); }

class SafePathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(SafePathTest, RejectsWhatCouldLeaveTheFolder) {
  EXPECT_EQ(update::IsSafeRelativePath(GetParam().path), GetParam().safe) << GetParam().path;
}

// A ".." part is refused even where the path would stay inside, as in "a/../x", while dots within
// a longer name pass. Windows drops trailing dots and spaces from names, hence the ".. " and "..."
// rows. A colon is refused anywhere, be it a drive or a stream.
INSTANTIATE_TEST_SUITE_P(
    Paths, SafePathTest,
    ::testing::Values(PathCase{"a.dll", true}, PathCase{"sub\\dir\\f.dat", true}, PathCase{"hall/script/x", true},
                      PathCase{"..a\\b..", true}, PathCase{".\\a", true}, PathCase{"", false}, PathCase{"..", false},
                      PathCase{"..\\x", false}, PathCase{"a\\..\\..\\x", false}, PathCase{"a/../x", false},
                      PathCase{"\\x", false}, PathCase{"/x", false}, PathCase{"C:\\x", false}, PathCase{"c:x", false},
                      PathCase{"a\\b:stream", false}, PathCase{"a\\.. \\x", false}, PathCase{"a\\...\\x", false}));

// When visible is false the test stops early, so the remaining fields are not compared.
struct BandCase {
  std::int64_t have, total;
  bool visible;
  const char* size;
  const char* percent;
  int bar;
};
void PrintTo(const BandCase& c, std::ostream* os) { *os << c.have << " of " << c.total; }

class ProgressBandTest : public ::testing::TestWithParam<BandCase> {};

TEST_P(ProgressBandTest, ShowsFiguresOnlyOnceBytesHaveArrived) {
  const BandCase& c = GetParam();
  const update::ProgressBand band = update::MakeProgressBand(c.have, c.total, "12");
  EXPECT_EQ(band.visible, c.visible);
  if (!c.visible) return;
  EXPECT_EQ(band.sizeText, c.size);
  EXPECT_EQ(band.percentText, c.percent);
  EXPECT_EQ(band.rateText, "12/kbps");
  EXPECT_EQ(band.barWidth, c.bar);
}

// The size text is the total in whole KiB and the full bar is 500 wide: 50 of 200 bytes gives
// "0k", 25% and 500 * 50 / 200 = 125. More bytes than the total, 6000 of 4000, stays at 100% and
// 500.
INSTANTIATE_TEST_SUITE_P(Bands, ProgressBandTest,
                         ::testing::Values(BandCase{0, 1000, false, "", "", 0}, BandCase{-5, 1000, false, "", "", 0},
                                           BandCase{50, 200, true, "0k", "25%", 125},
                                           // Before the size is known: "--", no percentage, an empty bar.
                                           BandCase{1, 0, true, "--", "", 0}, BandCase{4 << 20, 0, true, "--", "", 0},
                                           BandCase{3 << 20, 4 << 20, true, "4096k", "75%", 375},
                                           BandCase{4 << 20, 4 << 20, true, "4096k", "100%", 500},
                                           BandCase{6000, 4000, true, "3k", "100%", 500},
                                           // The size shows the low 32 bits, as the band always has.
                                           BandCase{1, 0x100000400LL, true, "1k", "0%", 0}));

}  // namespace
