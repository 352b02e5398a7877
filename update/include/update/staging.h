// Staging files: a download is received into a file beside its target and
// only moved over the target when it is complete (and checked). The name is
// the same for a target and version in every run, so a later run finds an
// interrupted download again, and short whatever the target's name is:
// ".gxstage-" and 16 hexadecimal digits of a digest of the target's path
// (without letter case) and version. The download library may keep its own
// work files for it under names that contain the staging name.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace update {

inline constexpr std::string_view kStagingPrefix = ".gxstage-";

// The staging file name for `relativeTarget` (install-folder relative,
// Windows-style) at `version`.
std::string StagingName(std::string_view relativeTarget, std::string_view version);
// The staging path (Windows-style, like the target) beside the target.
std::string StagingPathBeside(std::string_view target, std::string_view relativeTarget, std::string_view version);
// The staging name an entry of a folder belongs to (the entry itself, or a
// work file of the library), or nothing for an entry that is not one.
std::optional<std::string> StagingNameOf(std::string_view entryName);

}  // namespace update
