// Lays out an update server folder from an installation folder, in the
// layout the updater reads:
//   AREA/GROUP/GROUP.gxp, game/GAME/PART/GROUP/GROUP.gxp   the groups' archives
//   ver.lua      [vers] one key per group, its version from the group's game.ini
//   PATH         every other file of the installation ("Update.exe" and
//                "Webpull.dll" as "update1.exe" and "Webpull1.dll", the names
//                the updater replaces itself from)
//   verser.ini   [vers] one line per such file, relative path with "\"
//   RELEASE      serial=N and expires=TIME (see update/release_file.h)
//   PATH.from-H.zst, PATCHES   patches from previous releases and their index
//                (see update/patch_index.h)
//   SHA256SUMS, SHA256SUMS.sig   with a key: every file above and its signature
// A file whose bytes equal those already served keeps its served version;
// a new or changed one gets the release version.
#pragma once
#include <cstdint>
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
  // RELEASE: its serial (none: one more than the highest of the previous
  // releases and of the server folder's RELEASE, else 1) and its lifetime
  // in days from now (0: no expiry).
  std::optional<std::uint64_t> serial;
  int expiresDays = 30;
  // Earlier published releases (server folders): a patch from each one's
  // copy of every changed file, when it is smaller than half the file.
  std::vector<std::filesystem::path> previous;
  // With keyFile: the key (a key file, or its 64 hex digits) that the
  // installation's update.ini [Update] PublicKey rotates the clients to.
  std::optional<std::string> newKey;
};

// One line per published and per skipped file goes to `out`. False with the
// reason in `error` when nothing consistent can be published; the server
// folder is then left as it was, or (for a write failure) with its old
// version files, so that the previous release stays whole.
bool Publish(const PublishOptions& options, std::ostream& out, std::string* error);

}  // namespace gxrelease
