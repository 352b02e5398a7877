// Lays out an update server folder from an installation folder, in the
// layout the updater reads:
//   AREA/GROUP/GROUP.gxp, game/GAME/PART/GROUP/GROUP.gxp   the groups' archives
//   ver.lua      [vers] one key per group, its version from the group's game.ini
//   PATH         every other file of the installation ("Update.exe" and
//                "Webpull.dll" as "update1.exe" and "Webpull1.dll", the names
//                the updater replaces itself from)
//   verser.ini   [vers] one line per such file, relative path with "\"
//   SHA256SUMS, SHA256SUMS.sig   with a key: every file above and its signature
// A file whose bytes equal those already served keeps its served version;
// a new or changed one gets the release version.
#pragma once
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace gxrelease {

struct PublishOptions {
  std::filesystem::path installFolder;
  std::filesystem::path serverFolder;
  std::optional<std::filesystem::path> keyFile;  // none: no SHA256SUMS
  // Version of new and changed single files; empty: the installation's
  // game.ini [VERSION] version.
  std::string version;
  // Files or folders of the installation left out, relative, "/" or "\".
  std::vector<std::string> excludes;
};

// One line per published and per skipped file goes to `out`. False with the
// reason in `error` when nothing consistent can be published; the server
// folder is then left as it was, or (for a write failure) with its old
// version files, so that the previous release stays whole.
bool Publish(const PublishOptions& options, std::ostream& out, std::string* error);

}  // namespace gxrelease
