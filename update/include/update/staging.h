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
// The staging name an entry of a folder belongs to (the entry itself, or a
// work file of the library), or nothing for an entry that is not one.
std::optional<std::string> StagingNameOf(std::string_view entryName);

}  // namespace update

#include <filesystem>
#include <functional>
#include <set>
#include <vector>

namespace update {

// Removes the staging files (and the library's work files for them) found in
// `folders` (install-folder relative, Windows-style; with `recursive`, their
// subfolders too, except those `skip` names) whose staging name is not in
// `keep`, and the work files an earlier version of the library left under
// random names (".NAME.<12 hexadecimal digits>.part"). Links are never
// followed. Returns the removed entries, relative to `root`.
std::vector<std::string> RemoveStaleStaging(const std::filesystem::path& root, const std::vector<std::string>& folders,
                                            bool recursive, const std::set<std::string>& keep,
                                            const std::function<bool(const std::string&)>& skip = {});

}  // namespace update
