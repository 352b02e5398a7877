// Private-profile ini files as the original platform reads and writes them:
// sections and keys are matched case-insensitively and without the blanks
// around them (in reads as in writes), values are trimmed, a
// missing file, section or key gives the default, a value enclosed in a pair
// of double (or single) quotes loses them, lines without '=' and lines
// starting with ';' are skipped, and the first matching key wins. A file that
// starts with a UTF-16LE byte-order mark is read as UTF-16, one with a UTF-8
// byte-order mark as UTF-8, any other in the ANSI code page. Paths are mapped
// as paths.h does. A write changes one line (or adds it), keeps every other
// byte and the file's encoding, and replaces the file atomically.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/paths.h"

namespace platform {

// `room` counts UTF-16 units including the terminator, as the platform's
// buffer size does: the value is cut to room - 1 units (room 0 gives "").
std::u16string ReadIniString(const std::filesystem::path& file, std::u16string_view section, std::u16string_view key,
                             std::u16string_view defaultValue, std::size_t room);
// The leading decimal number of the value (sign allowed), else the default.
int ReadIniInt(const std::filesystem::path& file, std::u16string_view section, std::u16string_view key,
               int defaultValue);
// Narrow (ANSI) forms for the updater; `room` counts bytes including the terminator.
std::string ReadIniStringA(const std::filesystem::path& file, std::string_view section, std::string_view key,
                           std::string_view defaultValue, std::size_t room);

// One section of a file read once, for callers that look up many keys of
// it: each lookup gives what ReadIniString / ReadIniStringA would have given
// for the file as it was when it was read.
class IniSection {
 public:
  IniSection() = default;
  static IniSection Read(const std::filesystem::path& file, std::u16string_view section);
  static IniSection ReadA(const std::filesystem::path& file, std::string_view section);
  std::u16string Get(std::u16string_view key, std::u16string_view defaultValue, std::size_t room) const;
  std::string GetA(std::string_view key, std::string_view defaultValue, std::size_t room) const;

 private:
  std::optional<std::u16string_view> Find(std::u16string_view key) const;
  struct Entry {
    std::u16string key, value;  // key trimmed, value trimmed and unquoted
  };
  std::vector<Entry> entries_;  // in the order of the file
  // Case-folded key -> its entries, first one first.
  std::unordered_map<std::u16string, std::vector<std::size_t>> index_;
};

// Writes key=value into section, creating the file or section as needed.
// Returns false when the file cannot be written, when a name or the value
// holds a line break (or the section a ']', the key a '='), or when the text
// has no form in the file's code page.
// `links` as for ReplaceFileContents (paths.h).
bool WriteIniString(const std::filesystem::path& file, std::u16string_view section, std::u16string_view key,
                    std::u16string_view value, LinkPolicy links = LinkPolicy::kFollow);
bool WriteIniStringA(const std::filesystem::path& file, std::string_view section, std::string_view key,
                     std::string_view value, LinkPolicy links = LinkPolicy::kFollow);

// Several keys of one section in one rewrite of the file, as WriteIniString
// would set them one after the other (a key given twice takes the later
// value); nothing is written when any of them would be refused.
struct IniEntry {
  std::u16string key, value;
};
bool WriteIniStrings(const std::filesystem::path& file, std::u16string_view section,
                     const std::vector<IniEntry>& entries, LinkPolicy links = LinkPolicy::kFollow);
bool WriteIniStringsA(const std::filesystem::path& file, std::string_view section,
                      const std::vector<std::pair<std::string, std::string>>& entries,
                      LinkPolicy links = LinkPolicy::kFollow);

}  // namespace platform
