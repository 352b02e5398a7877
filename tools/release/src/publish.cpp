/*
 * Turns an installation folder into a release in a server folder. The work runs as a chain of
 * steps that share the Publisher's fields and stop at the first error: settings and keys are
 * checked, group archives and then the other files are collected, their digests are compared with
 * what is served, and only then is the server folder written. Group archives go into ver.lua with
 * a version of their own, other files into verser.ini with the release's version or the one
 * already served. Writing goes from patches to files to lists, and ends with the signed SHA256SUMS
 * when there is a key.
 */
#include "release/publish.h"

#include <algorithm>
#include <ctime>
#include <fstream>
#include <map>
#include <set>

#include "platform/codepage.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "release/key_file.h"
#include "release/patch_writer.h"
#include "update/install_dir.h"
#include "update/manifest.h"
#include "update/patch_apply.h"
#include "update/patch_index.h"
#include "update/release_file.h"
#include "update/update_pass.h"
#include "update/url_path.h"
#include "update/version_compare.h"

namespace gxrelease {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kIniRoom = 200;         // the updater reads values into 200 bytes
constexpr std::size_t kListedLineRoom = 259;  // and verser.ini lines into 259

// Files of an installation that the programs write while they run, and the
// names of the updater's own hand-over, none of which belongs in a release.
const char* const kRuntimeFiles[] = {
    "ver.lua", "verser.ini", "vercli.ini",     "update.log",  "update.log.1", "config.db",    "info.db", "net.txt",
    "log.txt", "SHA256SUMS", "SHA256SUMS.sig", "update1.exe", "Webpull1.dll", "~Webpull.dll", "RELEASE", "PATCHES"};
const char* const kRuntimeFolders[] = {"screen", "DownLoad"};
// The names a group folder may hold for its group.
const char* const kGroupFiles[] = {"game.ini", "script.gxp", "image.gxp", "ui.gxp", "sound.gxp", "prop.gxp"};

bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

// The names are taken as an array by reference, so std::begin and std::end know its length and the
// lists need no end marker.
bool IsOneOf(std::string_view name, const auto& names) {
  return std::any_of(std::begin(names), std::end(names), [&](const char* n) { return update::EqualsNoCase(name, n); });
}

// Folds A to Z only and leaves other bytes alone, so the result does not depend on the locale. It
// serves for comparing; listed names keep their own case.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// No conversion takes place: the path's narrow form is taken as it is, with "/" between folders.
// Excluded and the served-name check rely on that separator.
std::string Utf8(const fs::path& path) { return path.generic_string(); }

// A folder or file of the installation, found without regard to case.
fs::path Resolve(const fs::path& install, const std::string& windowsRelative) {
  return platform::NativePathUtf8(install.string() + "/" + windowsRelative);
}

// Serves the installation's own game.ini as well as a group's. The default is empty, and both
// callers turn an empty result into an error.
std::string GroupVersion(const fs::path& folder) {
  return platform::ReadIniStringA(platform::NativePathUtf8(folder.string() + "/game.ini"), "VERSION", "version", "",
                                  kIniRoom);
}

// Gives nullopt for a name the ANSI code page cannot express; callers then leave the file or group
// out and say so.
std::optional<std::string> ToAnsi(std::string_view utf8) { return platform::WideToAnsi(platform::Utf8ToWide(utf8)); }

std::optional<update::Sha256Digest> Digest(const fs::path& file, std::string* error) {
  return update::Sha256File(file, error);
}

// One file as served: where it comes from and its server path. The updater
// asks for the UTF-8 form of the listed (ANSI) name, percent-encoded, so
// that form is the file's name under the server folder and in SHA256SUMS.
struct Item {
  // FindGroups and FindListedFiles fill the two paths. The digest and the flag have no meaning
  // until Measure has run, which CompareWithServed does before anything is written.
  fs::path source;
  std::string serverPath;  // UTF-8, "/" between folders
  update::Sha256Digest digest{};
  bool unchanged = false;  // the server folder holds these bytes already
};

struct Group {
  // The name in ver.lua, in ANSI: area and group joined by "_", or game, part and group for the
  // folders under game.
  std::string key;
  std::string version;
  Item item;
};

struct Listed {
  std::string name;  // verser.ini key: relative path with "\" (ANSI)
  // Starts as the release's version; CompareWithServed puts the served one back for a file whose
  // bytes did not change.
  std::string version;
  Item item;
};

// Writes `data` beside `target` and renames it into place, so that a
// server reading the folder meanwhile sees the old file or the new one.
bool WriteReplacing(const fs::path& target, const std::string& data, std::string* error) {
  std::error_code ec;
  // The result is not tested here: if the folder could not be made, opening the temporary file
  // below fails and reports it.
  fs::create_directories(target.parent_path(), ec);
  // The temporary file lies in the target's own folder because a rename replaces a file in one
  // step only within one file system.
  const fs::path temp = target.parent_path() / ("." + target.filename().string() + ".gxrelease");
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    // Closing comes before the test because buffered bytes may reach the disk only now; a full
    // disk would otherwise go unnoticed and a cut file be renamed into place.
    out.close();
    if (!out) {
      fs::remove(temp, ec);
      return Fail(error, "cannot write " + temp.string());
    }
  }
  fs::rename(temp, target, ec);
  if (ec) {
    fs::remove(temp, ec);
    return Fail(error, "cannot rename into " + target.string() + ": " + ec.message());
  }
  return true;
}

std::optional<std::string> ReadBytes(const fs::path& source, std::string* error) {
  std::ifstream in(source, std::ios::binary);
  if (!in) {
    Fail(error, "cannot read " + source.string());
    return std::nullopt;
  }
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Reaching the end of the file is the normal way out of the read, so only bad(), a real read
  // error, counts as failure.
  if (in.bad()) {
    Fail(error, "cannot read " + source.string());
    return std::nullopt;
  }
  return data;
}

// The source is read to its end before the target is touched, so an unreadable source leaves the
// served file as it was.
bool CopyReplacing(const fs::path& source, const fs::path& target, std::string* error) {
  const std::optional<std::string> data = ReadBytes(source, error);
  return data && WriteReplacing(target, *data, error);
}

// The serial of a published release's RELEASE; nullopt when it has none,
// an error when it has one that cannot be read.
bool ServedSerial(const fs::path& folder, std::optional<std::uint64_t>& serial, std::string* error) {
  // Cleared first, so that a return without a RELEASE file cannot hand back a value the caller had
  // in there.
  serial.reset();
  std::error_code ec;
  const fs::path file = folder / update::kReleaseName;
  if (!fs::exists(file, ec)) return true;
  const std::optional<std::string> text = ReadBytes(file, error);
  if (!text) return false;
  std::string why;
  const std::optional<update::ReleaseInfo> info = update::ReleaseInfo::Parse(*text, &why);
  if (!info) return Fail(error, file.string() + ": " + why);
  serial = info->serial;
  return true;
}

// Holds the state of one release. An object is meant for a single Run, since the steps add to its
// lists and sets without clearing them.
class Publisher {
 public:
  Publisher(const PublishOptions& options, std::ostream& out) : options_(options), out_(out) {}

  // The order matters. FindListedFiles needs the version from ReleaseVersion and the group folders
  // from FindGroups; CheckKeyOfUpdateIni needs the client key from LoadKey and the finished file
  // list. The server folder is not written before Write, so a refusal in an earlier step leaves
  // the served release untouched.
  bool Run(std::string* error) {
    if (!CheckFolders(error) || !LoadKey(error) || !ReleaseVersion(error) || !ReleaseOrder(error)) return false;
    if (!FindGroups(error) || !FindListedFiles(error)) return false;
    if (!CheckKeyOfUpdateIni(error) || !CompareWithServed(error)) return false;
    return Write(error);
  }

 private:
  bool CheckFolders(std::string* error) {
    std::error_code ec;
    if (!fs::is_directory(options_.installFolder, ec)) {
      return Fail(error, "not an installation folder: " + options_.installFolder.string());
    }
    // The weak form accepts a path whose last parts do not exist yet, as with a first release into
    // a new server folder. Resolving links and ".." makes the comparison of the two paths below
    // meaningful.
    install_ = fs::weakly_canonical(options_.installFolder, ec);
    server_ = fs::weakly_canonical(options_.serverFolder, ec);
    if (ec) return Fail(error, "bad server folder " + options_.serverFolder.string() + ": " + ec.message());
    // Compares whole path parts. For /a/b against /a the relative path is "b", so it is inside;
    // for /a against /a/b it is "..", so it is not. Equal paths give ".", which counts as inside,
    // and so the same folder for both is refused.
    const auto inside = [](const fs::path& inner, const fs::path& outer) {
      const fs::path rel = inner.lexically_relative(outer);
      return !rel.empty() && *rel.begin() != "..";
    };
    if (inside(install_, server_)) {
      return Fail(error, "the server folder must not be (or hold) the installation folder");
    }
    // Kept as a relative path so that FindListedFiles can leave this folder out of its walk;
    // otherwise the release would publish its own earlier output.
    if (inside(server_, install_)) serverInsideInstall_ = server_.lexically_relative(install_);
    return true;
  }

  bool LoadKey(std::string* error) {
    if (options_.newKey && !options_.keyFile)
      return Fail(error, "--new-key needs --key, the key that signs the rotation");
    // Without a key the release is unsigned: key_ stays empty, the update.ini check passes at once
    // and Write removes an older signature.
    if (!options_.keyFile) return true;
    key_ = LoadKeyFile(*options_.keyFile, error);
    if (!key_) return false;
    // The key clients should hold after this update. It is the signing key's own unless a rotation
    // replaces it below.
    clientKey_ = key_->PublicKey();
    if (options_.newKey) {
      // --new-key may be the public key in hex or a key file. Hex is tried first, and text that
      // does not parse as hex is taken as a path. Just the public half of the next key is used;
      // key_ still signs this release.
      if (const std::optional<update::Ed25519PublicKey> hex = update::ParsePublicKeyHex(*options_.newKey)) {
        clientKey_ = *hex;
      } else {
        const std::optional<update::Ed25519SigningKey> next = LoadKeyFile(*options_.newKey, error);
        if (!next) return false;
        clientKey_ = next->PublicKey();
      }
    }
    return true;
  }

  // RELEASE: the serial after every earlier one, never one below what the
  // server folder serves (its clients would refuse it).
  bool ReleaseOrder(std::string* error) {
    if (options_.expiresDays < 0 || options_.expiresDays > 36500) {
      return Fail(error, "--expires-days must be from 0 to 36500");
    }
    // `served` is the server folder's own serial and sets the lower limit; `highest` also takes in
    // the previous releases and serves to choose the next number.
    std::optional<std::uint64_t> served, highest;
    if (!ServedSerial(server_, served, error)) return false;
    highest = served;
    for (const fs::path& previous : options_.previous) {
      std::error_code ec;
      if (!fs::is_directory(previous, ec)) return Fail(error, "not a published release: " + previous.string());
      std::optional<std::uint64_t> serial;
      if (!ServedSerial(previous, serial, error)) return false;
      if (serial && (!highest || *serial > *highest)) highest = serial;
    }
    // A given serial wins, then one above the highest found, then 1. With 7 served and previous
    // releases at 5 and 9 the result is 10. A given 7 would pass the check below, as equal is
    // allowed, and a given 6 would not.
    release_.serial = options_.serial ? *options_.serial : highest ? *highest + 1 : 1;
    if (served && release_.serial < *served) {
      return Fail(error, "serial " + std::to_string(release_.serial) + " is below the served release's " +
                             std::to_string(*served) + ": its clients would refuse it");
    }
    if (release_.serial >= 1000000000000000000ull) return Fail(error, "the serial must be below 10^18");
    if (options_.expiresDays > 0) {
      // The product is made in 64 bits, as 36500 days are 3,153,600,000 seconds, more than a
      // 32-bit int holds. With 0 days `expires` stays unset and the release has no expiry.
      release_.expires = static_cast<std::int64_t>(std::time(nullptr)) + std::int64_t{options_.expiresDays} * 86400;
    }
    return true;
  }

  // A signed release carries an update.ini that keeps its clients verifying:
  // its PublicKey is this key, or the one --new-key rotates them to.
  bool CheckKeyOfUpdateIni(std::string* error) {
    if (!key_) return true;
    // Listed names are whole relative paths, so this matches the update.ini at the top of the
    // installation and not one in a subfolder.
    const auto ini = std::find_if(listed_.begin(), listed_.end(),
                                  [](const Listed& file) { return update::EqualsNoCase(file.name, "update.ini"); });
    if (ini == listed_.end()) {
      // Without a listed update.ini clients have no way to receive the new key, so a rotation is
      // refused while a plain signed release goes on.
      if (options_.newKey) return Fail(error, "--new-key, but the installation has no update.ini to carry it");
      return true;
    }
    const std::string text = platform::ReadIniStringA(ini->item.source, "Update", "PublicKey", "", kIniRoom);
    const std::optional<update::Ed25519PublicKey> key = update::ParsePublicKeyHex(text);
    const std::string wanted = PublicKeyLine(clientKey_);
    if (!key) {
      return Fail(error, ini->item.source.string() + " has " + (text.empty() ? "no" : "a malformed") +
                             " [Update] PublicKey: clients would stop verifying; set " + wanted);
    }
    // The parsed keys are compared, not their text. During a rotation the file must already name
    // the next key, although the present one signs the release.
    if (*key != clientKey_) {
      return Fail(error, ini->item.source.string() + " [Update] PublicKey is not " +
                             (options_.newKey ? "the --new-key" : "the signing key's own") + ": set " + wanted +
                             (options_.newKey ? "" : ", or name the key it rotates to with --new-key"));
    }
    return true;
  }

  bool ReleaseVersion(std::string* error) {
    // The command line wins over the version in the installation's own game.ini.
    version_ = options_.version.empty() ? GroupVersion(install_) : options_.version;
    if (version_.empty()) {
      return Fail(error, "no release version: give --version V or set [VERSION] version in " +
                             (install_ / "game.ini").string());
    }
    // The version ends up in "name=version" lines, where a line break would start a new entry. The
    // limit of 199 leaves one byte of the 200 for the terminator.
    if (version_.size() >= kIniRoom || version_.find_first_of("\r\n") != std::string::npos) {
      return Fail(error, "the release version must be one line of at most 199 bytes");
    }
    return true;
  }

  // A group folder of the installation (whether it holds its archive or not)
  // and, when it does, the group to publish.
  bool AddGroup(const fs::path& folder, const std::string& key, const std::string& group, const std::string& serverPath,
                std::string* error) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return true;
    // Noted before the archive is looked for: even in a folder without one, the group's file names
    // must stay out of verser.ini.
    groupFolders_.insert(folder);
    const fs::path archive = platform::NativePathUtf8(folder.string() + "/" + group + ".gxp");
    // A missing folder or archive is not an error, as an installation need not hold each group; an
    // archive without a version is one.
    if (!fs::is_regular_file(archive, ec)) return true;
    const std::string version = GroupVersion(folder);
    if (version.empty()) {
      return Fail(error, "group " + key + ": " + (folder / "game.ini").string() + " has no [VERSION] version");
    }
    groups_.push_back({key, version, {archive, serverPath}});
    // FindListedFiles looks up the paths of its walk here, to tell a published archive from a
    // leftover that it has to report.
    publishedArchives_.insert(archive);
    return true;
  }

  bool FindGroups(std::string* error) {
    std::string list(update::kHallGroups);
    // An entry is taken when a comma follows it, so the list must end with one: "a_x,b_y," gives
    // two keys, while "a_x,b_y" would lose the second.
    for (std::size_t start = 0, comma; (comma = list.find(',', start)) != std::string::npos; start = comma + 1) {
      const std::string key = list.substr(start, comma - start);
      const std::string area = key.substr(0, key.find('_'));
      // The split is at the first "_", so a key "a_b_c" means area "a" and group "b_c".
      const std::string group = key.substr(key.find('_') + 1);
      if (!AddGroup(Resolve(install_, area + "\\" + group), key, group, area + "/" + group + "/" + group + ".gxp",
                    error)) {
        return false;
      }
    }
    // Games: game/GAME/PART/GROUP/, the folders a game pass reads.
    const fs::path games = Resolve(install_, "game");
    std::error_code ec;
    std::vector<std::pair<std::string, fs::path>> parts;  // "GAME/PART" and its folder
    // If the folder cannot be opened, `ec` is set and the iterator equals the end, so an
    // installation without games adds nothing here.
    for (const auto& game : fs::directory_iterator(games, ec)) {
      // Linked folders are passed over here as in the walk of FindListedFiles, so both see the
      // same tree.
      if (!game.is_directory(ec) || game.is_symlink(ec)) continue;
      for (const auto& part : fs::directory_iterator(game.path(), ec)) {
        if (!part.is_directory(ec) || part.is_symlink(ec)) continue;
        parts.emplace_back(game.path().filename().string() + "/" + part.path().filename().string(), part.path());
      }
    }
    // Directory order is unspecified; sorting makes the order of groups in ver.lua and in the
    // report repeatable.
    std::sort(parts.begin(), parts.end());
    for (const auto& [name, folder] : parts) {
      const std::string gameName = name.substr(0, name.find('/'));
      const std::string partName = name.substr(name.find('/') + 1);
      const std::optional<std::string> ansiGame = ToAnsi(gameName), ansiPart = ToAnsi(partName);
      std::string list(update::kGameGroups);
      for (std::size_t start = 0, comma; (comma = list.find(',', start)) != std::string::npos; start = comma + 1) {
        const std::string group = list.substr(start, comma - start);
        const fs::path groupFolder = platform::NativePathUtf8(folder.string() + "/" + group);
        if (!fs::is_directory(groupFolder, ec)) continue;
        // A "_" in the game name would make keys ambiguous: game "a_b" with part "c" and game "a"
        // with part "b_c" would both begin "a_b_c_". With none in the game name the first "_" ends
        // it, so the part may contain some.
        if (!ansiGame || !ansiPart || gameName.find('_') != std::string::npos) {
          out_ << "skipped game/" << name << "/" << group
               << ": a game name must have no \"_\" and both names a form in the ANSI code page\n";
          // The folder is still noted as a group folder, so its archive is reported as skipped
          // later and does not slip into verser.ini.
          groupFolders_.insert(groupFolder);
          continue;
        }
        // The key is built from the ANSI names because ver.lua holds ANSI text, while the server
        // path below keeps the UTF-8 names.
        const std::string key = *ansiGame + "_" + *ansiPart + "_" + group;
        if (!AddGroup(groupFolder, key, group, "game/" + name + "/" + group + "/" + group + ".gxp", error)) {
          return false;
        }
      }
    }
    return true;
  }

  // Expects a path relative to the installation with "/" separators. An exclude "Docs\" becomes
  // "docs" and matches "Docs" and "docs/a.txt" but not "docs2/a.txt", because the prefix is
  // compared with its "/". An exclude that is empty after trimming matches nothing, where it could
  // otherwise stand for the whole tree.
  bool Excluded(const std::string& relative) const {
    const std::string lower = Lower(relative);
    for (std::string ex : options_.excludes) {
      std::replace(ex.begin(), ex.end(), '\\', '/');
      while (!ex.empty() && ex.back() == '/') ex.pop_back();
      ex = Lower(ex);
      if (!ex.empty() && (lower == ex || lower.rfind(ex + "/", 0) == 0)) return true;
    }
    return false;
  }

  void Skip(const std::string& relative, const std::string& why) {
    out_ << "skipped " << relative << ": " << why << "\n";
  }

  // Walks the installation and puts each file into listed_ unless a rule drops it. The rules run
  // from cheap name checks to code page checks, and most refusals are reported through Skip. A
  // skipped file does not fail the release; only a failed walk does.
  bool FindListedFiles(std::string* error) {
    std::error_code ec;
    fs::recursive_directory_iterator it(install_, fs::directory_options::none, ec);
    if (ec) return Fail(error, "cannot read " + install_.string() + ": " + ec.message());
    std::map<std::string, std::string> seen;  // lower-case listed name -> relative path
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (ec) return Fail(error, "cannot read " + install_.string() + ": " + ec.message());
      const fs::directory_entry& entry = *it;
      const fs::path relPath = entry.path().lexically_relative(install_);
      const std::string relative = Utf8(relPath);
      const std::string name = entry.path().filename().string();
      const bool topLevel = it.depth() == 0;
      // The walk does not follow links to folders. Such a link falls through to the tests for
      // files, which report it as not plain.
      if (entry.is_directory(ec) && !entry.is_symlink(ec)) {
        if ((serverInsideInstall_ && relPath == *serverInsideInstall_) || Excluded(relative) ||
            (topLevel && IsOneOf(name, kRuntimeFolders)) || name.front() == '.') {
          // `continue` alone would pass over the folder's entry but still descend into it; this
          // keeps its whole content out.
          it.disable_recursion_pending();
        }
        continue;
      }
      // Run-time names count at the top level only: "log.txt" there is dropped without a word,
      // while "docs/log.txt" goes on to the next rules.
      if (Excluded(relative) || (topLevel && IsOneOf(name, kRuntimeFiles))) continue;
      // These names belong to the group mechanism. Published archives are in ver.lua already and
      // game.ini has given its version, so both pass silently; another archive name is reported.
      if (groupFolders_.count(entry.path().parent_path()) && IsOneOf(name, kGroupFiles)) {
        if (!publishedArchives_.count(entry.path()) && !update::EqualsNoCase(name, "game.ini")) {
          Skip(relative, "the updater deletes this name in a group folder");
        }
        continue;
      }
      if (name.front() == '.') {
        Skip(relative, "hidden file");
        continue;
      }
      // is_regular_file follows links, so the link itself has to be tested for first.
      if (entry.is_symlink(ec) || !entry.is_regular_file(ec)) {
        Skip(relative, "not a plain file");
        continue;
      }
      std::string listedUtf8 = relative;
      // The updater's two files are served under their hand-over names. Files that already have
      // those names at the top level were dropped as run-time files above, so the renamed ones
      // cannot clash with them.
      if (topLevel && update::EqualsNoCase(name, "Update.exe")) listedUtf8 = "update1.exe";
      if (topLevel && update::EqualsNoCase(name, "Webpull.dll")) listedUtf8 = "Webpull1.dll";
      std::replace(listedUtf8.begin(), listedUtf8.end(), '/', '\\');
      const std::optional<std::string> listed = ToAnsi(listedUtf8);
      if (!listed) {
        Skip(relative, "the name has no form in the ANSI code page " + platform::AnsiCodePage());
        continue;
      }
      // In an ini file "=" ends the key, and a leading ";" or "[" would turn the line into a
      // comment or a section.
      if (listed->find_first_of(",=") != std::string::npos || listed->front() == ';' || listed->front() == '[') {
        Skip(relative, "verser.ini cannot carry a name with \",\" or \"=\" or one starting with \";\" or \"[\"");
        continue;
      }
      // Name, "=" and version may take 258 bytes together. With the version "1.2.3" a name of 252
      // bytes gives 258 and passes; one of 253 bytes is skipped.
      if (listed->size() + 1 + version_.size() > kListedLineRoom - 1) {
        Skip(relative, "its verser.ini line would be longer than the updater reads");
        continue;
      }
      // Windows takes names that differ only in case for one file, so the first one met is kept
      // and later ones are reported.
      const auto [previous, fresh] = seen.emplace(Lower(*listed), relative);
      if (!fresh) {
        Skip(relative, "the same name as " + previous->second + " without regard to case");
        continue;
      }
      // The server path as the updater makes it from the listed name: every
      // "\\" byte a "/" (a trail byte of a double-byte character too, which
      // breaks that character), then the UTF-8 form.
      std::string ansiServed = *listed;
      std::replace(ansiServed.begin(), ansiServed.end(), '\\', '/');
      std::string served = platform::AnsiToUtf8(ansiServed);
      std::string expected = listedUtf8;
      std::replace(expected.begin(), expected.end(), '\\', '/');
      // In code page 932, for example, the bytes 95 5C are one character. Replacing 5C by 2F
      // breaks it, the served name no longer equals the real path, and the updater would ask for a
      // file that is not there.
      if (served != expected) {
        Skip(relative, "its name in the ANSI code page holds a \"\\\" byte that the updater reads as a separator");
        continue;
      }
      // This is a note and not a refusal: the file is still listed and served below.
      if (update::EncodeUrlPath(ansiServed) != served) {
        out_ << "note " << relative << ": its URL is percent-encoded (/" << update::EncodeUrlPath(ansiServed)
             << "); updaters of earlier releases cannot fetch it\n";
      }
      listed_.push_back({*listed, version_, {entry.path(), served}});
    }
    // Gives verser.ini a repeatable order. It must happen before CompareWithServed, which keeps
    // pointers to elements of this vector.
    std::sort(listed_.begin(), listed_.end(), [](const Listed& a, const Listed& b) { return a.name < b.name; });
    return true;
  }

  // Digests; what is unchanged against the server folder keeps its served
  // version, what changed must get a version the server has not given it.
  bool CompareWithServed(std::string* error) {
    const fs::path oldVerser = server_ / "verser.ini", oldVerLua = server_ / "ver.lua";
    for (Group& group : groups_) {
      if (!Measure(group.item, error)) return false;
      // An empty result means the group was not served before, and then its version is accepted as
      // it stands.
      const std::string served = platform::ReadIniStringA(oldVerLua, "vers", group.key, "", kIniRoom);
      // Changed bytes under a version that is not newer would never be fetched by clients, so this
      // is an error. Groups keep the version of their game.ini in either case; the served one is
      // only compared.
      if (!group.item.unchanged && !served.empty() && !update::CompareVersions(served, group.version)) {
        return Fail(error, "group " + group.key + " changed but its version " + group.version +
                               " is not newer than the " + served +
                               " already served: raise [VERSION] version in its game.ini");
      }
    }
    // These point into listed_, which the loop changes in place but does not grow, so they stay
    // valid up to their use after it.
    Listed* updater = nullptr;
    Listed* library = nullptr;
    for (Listed& file : listed_) {
      if (!Measure(file.item, error)) return false;
      const std::string served = platform::ReadIniStringA(oldVerser, "vers", file.name, "", kIniRoom);
      // With release 1.4 and a file served as 1.3, unchanged bytes stay at 1.3, so clients need
      // not fetch them again, and changed bytes become 1.4. If 1.4 is already served for changed
      // bytes, the next check stops the release.
      file.version = file.item.unchanged && !served.empty() ? served : version_;
      if (!file.item.unchanged && served == version_) {
        return Fail(error, platform::AnsiToUtf8(file.name) + " changed but version " + version_ +
                               " is already served for it: give a new --version");
      }
      if (update::EqualsNoCase(file.name, "update1.exe")) updater = &file;
      if (update::EqualsNoCase(file.name, "Webpull1.dll")) library = &file;
    }
    // The updater takes its program and its library together: either new
    // means both new, so that the replacement always has both.
    if (updater && library &&
        (updater->version != library->version || !updater->item.unchanged || !library->item.unchanged)) {
      // If the library changed and the program did not, the loop gave them 1.4 and, say, 1.2; both
      // become 1.4 here. When both are unchanged and share a version they keep it.
      updater->version = library->version = version_;
    }
    return true;
  }

  bool Measure(Item& item, std::string* error) {
    const std::optional<update::Sha256Digest> digest = Digest(item.source, error);
    if (!digest) return false;
    item.digest = *digest;
    std::error_code ec;
    const fs::path served = server_ / item.serverPath;
    if (fs::is_regular_file(served, ec)) {
      // No error is passed on: a served copy that cannot be read counts as changed and is written
      // anew.
      const std::optional<update::Sha256Digest> old = Digest(served, nullptr);
      item.unchanged = old && *old == item.digest;
    }
    return true;
  }

  // Copies the item into the server folder unless it is there already,
  // adds its line to the version list and reports it.
  bool WriteItem(const char* what, const std::string& name, const std::string& version, const Item& item,
                 std::string& list, std::string* error) {
    if (!item.unchanged && !CopyReplacing(item.source, server_ / item.serverPath, error)) return false;
    // The line is added after the copy has succeeded, so the list names no file that failed to
    // arrive. Name and version stay in ANSI here and are turned into UTF-8 for the report only.
    list += name + "=" + version + "\r\n";
    out_ << what << " " << platform::AnsiToUtf8(name) << " " << platform::AnsiToUtf8(version) << " " << item.serverPath
         << (item.unchanged ? " (unchanged)" : "") << "\n";
    return true;
  }

  // Patches from each previous release's copy of every file that changed,
  // made before anything is written (a previous release may be the server
  // folder itself), each checked as a client will apply it.
  bool WritePatches(std::string* error) {
    // Handles one item against each previous release. It returns false for errors that must stop
    // the release; a patch that cannot be made or is too large is reported and passed over.
    const auto forItem = [&](const Item& item) -> bool {
      std::optional<std::string> target;
      for (const fs::path& previous : options_.previous) {
        const fs::path old = previous / item.serverPath;
        std::error_code ec;
        if (!fs::is_regular_file(old, ec)) continue;
        const std::optional<update::Sha256Digest> base = Digest(old, error);
        if (!base) return false;
        // Equal digests need no patch. Two previous releases often hold the same old bytes, and
        // the set keeps that patch from being made twice.
        if (*base == item.digest || patchedFrom_.count({item.serverPath, *base})) continue;
        // Noted before the attempt, so a patch turned down as too large is not computed and
        // reported again for the next release with the same base.
        patchedFrom_.insert({item.serverPath, *base});
        // The new file is read when the first base needs it and then reused for the others, so an
        // item without a patch costs no read here.
        if (!target && !(target = ReadBytes(item.source, error))) return false;
        const std::optional<std::string> baseBytes = ReadBytes(old, error);
        if (!baseBytes) return false;
        std::string why;
        const std::optional<std::string> patch = MakePatch(*baseBytes, *target, &why);
        const std::string patchPath = update::PatchPathFor(item.serverPath, *base);
        if (!patch || !PatchWorthKeeping(patch->size(), target->size())) {
          out_ << "no patch " << platform::AnsiToUtf8(patchPath) << ": "
               << (patch ? std::to_string(patch->size()) + " bytes, not less than half of " +
                               std::to_string(target->size())
                         : why)
               << "\n";
          continue;
        }
        if (!WriteReplacing(server_ / patchPath, *patch, error)) return false;
        const fs::path check = server_ / ("." + update::PatchPathFor("check", *base));
        // Applies the patch file as it lies on the server folder to the old file, against the size
        // and digest of the new one. A mismatch stops the release before the lists are replaced.
        const bool applies = update::ApplyPatch(old, server_ / patchPath, check, target->size(), item.digest, &why);
        // The rebuilt file was needed for the check alone and goes away whether the patch applies
        // or not.
        fs::remove(check, ec);
        if (!applies) return Fail(error, "the patch " + patchPath + " does not apply: " + why);
        // Both records are made after the check has passed: one feeds PATCHES, the other the
        // signed manifest.
        patches_.push_back({item.serverPath, *base, patchPath, item.digest, target->size()});
        patchDigests_.push_back({patchPath, update::Sha256(*patch)});
        out_ << "patch " << platform::AnsiToUtf8(patchPath) << " " << patch->size() << " bytes for " << target->size()
             << "\n";
      }
      return true;
    };
    for (const Group& group : groups_) {
      if (!forItem(group.item)) return false;
    }
    for (const Listed& file : listed_) {
      if (!forItem(file.item)) return false;
    }
    return true;
  }

  // Patches come first because WriteItem may overwrite the very old files they are made from.
  bool Write(std::string* error) {
    if (!WritePatches(error)) return false;
    std::string verLua = "[vers]\r\n";
    for (const Group& group : groups_) {
      if (!WriteItem("group", group.key, group.version, group.item, verLua, error)) return false;
    }
    std::string verser = "[vers]\r\n";
    for (const Listed& file : listed_) {
      if (!WriteItem("file", file.name, file.version, file.item, verser, error)) return false;
    }
    // The lists after the files they name, the signature last.
    patchIndex_ = update::PatchIndex::Format(patches_);
    releaseText_ = release_.Format();
    if (!WriteReplacing(server_ / std::string(update::kPatchIndexName), patchIndex_, error) ||
        !WriteReplacing(server_ / std::string(update::kReleaseName), releaseText_, error) ||
        !WriteReplacing(server_ / "verser.ini", verser, error) || !WriteReplacing(server_ / "ver.lua", verLua, error)) {
      return false;
    }
    out_ << "wrote RELEASE (serial " << release_.serial
         << (release_.expires ? ", expires " + update::FormatUtcTime(*release_.expires) : std::string(", no expiry"))
         << ") and PATCHES (" << patches_.size() << " patches)\n";
    out_ << "wrote ver.lua (" << groups_.size() << " groups) and verser.ini (" << listed_.size() << " files)\n";
    // An older signature covers lists that have just been replaced, so an unsigned release has to
    // remove it.
    return key_ ? Sign(verLua, verser, error) : DropStaleSignature();
  }

  // Builds SHA256SUMS from the four lists, the patches, the archives and the files, then signs its
  // text. The lists are hashed from memory, the same strings that Write has put on the disk.
  bool Sign(const std::string& verLua, const std::string& verser, std::string* error) {
    std::vector<update::ManifestEntry> entries{{"ver.lua", update::Sha256(verLua)},
                                               {"verser.ini", update::Sha256(verser)},
                                               {std::string(update::kReleaseName), update::Sha256(releaseText_)},
                                               {std::string(update::kPatchIndexName), update::Sha256(patchIndex_)}};
    entries.insert(entries.end(), patchDigests_.begin(), patchDigests_.end());
    for (const Group& group : groups_) entries.push_back({group.item.serverPath, group.item.digest});
    for (const Listed& file : listed_) entries.push_back({file.item.serverPath, file.item.digest});
    const std::optional<update::Manifest> manifest = update::Manifest::FromEntries(std::move(entries), error);
    if (!manifest) return false;
    const std::string text = manifest->Format();
    const std::string signature = key_->Sign(text);
    std::string why;
    // What a client will check, checked here first.
    const auto signedManifest = update::SignedManifest::Verify(key_->PublicKey(), text, signature, &why);
    if (!signedManifest) return Fail(error, "the new signature does not verify: " + why);
    // Compares each entry with the file in the server folder, which also covers unchanged items
    // that WriteItem did not copy. It runs before SHA256SUMS is replaced, so a mismatch leaves the
    // earlier one in place.
    for (const update::ManifestEntry& entry : manifest->Entries()) {
      if (!signedManifest->CheckFile(entry.path, server_ / entry.path, &why)) {
        return Fail(error, "the server folder does not hold what was published: " + why);
      }
    }
    if (!WriteReplacing(server_ / "SHA256SUMS", text, error) ||
        !WriteReplacing(server_ / "SHA256SUMS.sig", signature, error)) {
      return false;
    }
    out_ << "signed SHA256SUMS (" << manifest->Entries().size() << " files) for " << PublicKeyLine(key_->PublicKey())
         << "\n";
    return true;
  }

  bool DropStaleSignature() {
    std::error_code ec;
    bool dropped = fs::remove(server_ / "SHA256SUMS", ec);
    // The remove stands before `||` on purpose: with `dropped` first, a removed SHA256SUMS would
    // short-circuit the call and leave the .sig behind.
    dropped = fs::remove(server_ / "SHA256SUMS.sig", ec) || dropped;
    if (dropped) out_ << "removed SHA256SUMS and SHA256SUMS.sig of an earlier release (no --key)\n";
    return true;
  }

  // A reference, like out_: the caller's objects must outlive the Publisher.
  const PublishOptions& options_;
  std::ostream& out_;
  // Resolved by CheckFolders; the later steps build their paths from these and not from the
  // options.
  fs::path install_, server_;
  // Set only when the server folder lies within the installation, relative to it.
  std::optional<fs::path> serverInsideInstall_;
  // Empty for an unsigned release; several steps take that as the sign to do without key checks.
  std::optional<update::Ed25519SigningKey> key_;
  // Meaningful only while key_ is set.
  update::Ed25519PublicKey clientKey_{};
  std::string version_;
  update::ReleaseInfo release_;
  std::string releaseText_, patchIndex_;
  // patches_ and patchDigests_ grow together, one entry each per accepted patch.
  std::vector<update::PatchEntry> patches_;
  std::vector<update::ManifestEntry> patchDigests_;
  // Pairs of server path and digest of the old bytes for which a patch has been tried, kept or
  // not.
  std::set<std::pair<std::string, update::Sha256Digest>> patchedFrom_;
  std::set<fs::path> groupFolders_;
  std::set<fs::path> publishedArchives_;
  std::vector<Group> groups_;
  std::vector<Listed> listed_;
};

}  // namespace

// The Publisher lives for this one call. False comes with the reason in `error`; lines already
// sent to `out` stay there.
bool Publish(const PublishOptions& options, std::ostream& out, std::string* error) {
  return Publisher(options, out).Run(error);
}

}  // namespace gxrelease
