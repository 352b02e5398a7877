// CGXPArchiveSet: archives mounted one after another.
#include <gtest/gtest.h>

#include "common/text.h"
#include "script/archive_reader.h"
#include "support/archives.h"
#include "support/temp_folder.h"

namespace {

using testsupport::MakeArchive;
using testsupport::TempFolder;

TEST(GxpArchiveSet, FirstMountedArchiveHoldingTheNameAnswers) {
  TempFolder dir;
  MakeArchive(dir / "one.gxp", {{"a", "from one"}});
  MakeArchive(dir / "two.gxp", {{"a", "from two"}, {"b", "only two"}});
  CGXPArchiveSet set;
  ASSERT_TRUE(set.Mount(ToWide((dir / "one.gxp").string())));
  ASSERT_TRUE(set.Mount(ToWide((dir / "two.gxp").string())));
  // No such file exists. The failed mount must not be counted or disturb the two archives mounted
  // before it.
  EXPECT_FALSE(set.Mount(ToWide((dir / "three.gxp").string())));
  EXPECT_EQ(set.Count(), 2u);
  // "A" is in both archives and is answered by the one mounted first, whatever its letter case;
  // "b" is missing there, so the search goes on to the second.
  for (auto [name, expected] : {std::pair{u"A", "from one"}, std::pair{u"b", "only two"}}) {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    ASSERT_TRUE(set.ReadArchiveEntry(name, data, size));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), size), expected);
  }
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  // Only when no mounted archive holds the name does the read fail.
  EXPECT_FALSE(set.ReadArchiveEntry(u"c", data, size));
}

}  // namespace
