#include "update/archive_check.h"

#include "resources/gxp_format.h"

namespace update {

bool IsWholeArchive(const std::filesystem::path& file, std::string* why) {
  auto fail = [why](const std::string& reason) {
    if (why) *why = reason;
    return false;
  };
  gxp::Archive archive;
  if (!archive.Open(file)) return fail("not an archive (no archive header)");
  if (archive.DirectoryCutShort()) {
    return fail("a cut archive: its directory of " + std::to_string(archive.GetHeader().count) +
                " records does not fit in " + std::to_string(archive.FileSize()) + " bytes");
  }
  for (const gxp::Record& record : archive.Records()) {
    if (!archive.InFile(record)) {
      return fail("a cut archive: an entry's data lies beyond its " + std::to_string(archive.FileSize()) + " bytes");
    }
  }
  return true;
}

}  // namespace update
