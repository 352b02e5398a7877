// Private-profile ini files. Reading follows the original platform's rules;
// writing rewrites only the line it changes and keeps every other byte.
#include "platform/ini.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>
#include <QStringView>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "file_bytes.h"
#include "platform/codepage.h"
#include "platform/paths.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// A UTF-16LE byte-order mark makes the file UTF-16 and anything else is in
// the ANSI code page. We also take a UTF-8 byte-order mark as UTF-8: files
// edited with today's editors carry one, and read as ANSI their text would
// come out garbled.
enum class Encoding { Ansi, Utf8, Utf16 };

struct Line {
  std::string raw;      // the bytes of the line, terminator included
  std::u16string text;  // decoded, without the terminator
};

struct IniFile {
  Encoding encoding = Encoding::Ansi;
  std::string bom;
  std::vector<Line> lines;
};

fs::path Mapped(const fs::path& file) { return NativePathUtf8(file.string()); }

std::u16string DecodeUnits(std::string_view bytes) {
  std::u16string units(bytes.size() / 2, u'\0');
  if (!units.empty()) std::memcpy(units.data(), bytes.data(), units.size() * 2);
  return units;
}

std::string EncodeUnits(std::u16string_view units) {
  std::string bytes(units.size() * 2, '\0');
  if (!units.empty()) std::memcpy(bytes.data(), units.data(), bytes.size());
  return bytes;
}

std::u16string Decode(Encoding encoding, std::string_view bytes) {
  switch (encoding) {
    case Encoding::Utf16:
      return DecodeUnits(bytes);
    case Encoding::Utf8:
      return Utf8ToWide(bytes);
    case Encoding::Ansi:
      break;
  }
  return AnsiToWideLossy(bytes);
}

// Whether every surrogate is half of a pair: the text has a UTF-8 form.
bool HasUtf8Form(std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c < 0xD800 || c >= 0xE000) continue;
    if (c >= 0xDC00 || i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] >= 0xE000) return false;
    ++i;
  }
  return true;
}

std::optional<std::string> Encode(Encoding encoding, std::u16string_view text) {
  switch (encoding) {
    case Encoding::Utf16:
      return EncodeUnits(text);
    case Encoding::Utf8:
      if (!HasUtf8Form(text)) return std::nullopt;  // WideToUtf8 would store U+FFFD
      return WideToUtf8(text);
    case Encoding::Ansi:
      break;
  }
  return WideToAnsi(text);
}

std::u16string StripTerminator(std::u16string text) {
  while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r')) text.pop_back();
  return text;
}

// Reads and splits the file; false when it cannot be read.
bool Load(const fs::path& path, IniFile& file) {
  std::string bytes;
  if (!ReadRegularFile(path, bytes, true)) return false;
  std::size_t pos = 0;
  std::size_t unit = 1;
  if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
    file.encoding = Encoding::Utf16;
    unit = 2;
  } else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    file.encoding = Encoding::Utf8;
  }
  // A stray last byte of a UTF-16 file is half a unit that no reader sees;
  // it is dropped, so that a line written after it stays on unit
  // boundaries and the file stays readable.
  if (file.encoding == Encoding::Utf16 && bytes.size() % 2 != 0) bytes.pop_back();
  pos = file.encoding == Encoding::Utf16 ? 2 : file.encoding == Encoding::Utf8 ? 3 : 0;
  file.bom = bytes.substr(0, pos);
  while (pos < bytes.size()) {
    std::size_t end = pos;
    // '\n' (0x0A) never occurs inside a double-byte ANSI character; in UTF-16
    // it is the unit 0x000A at an even offset.
    while (end < bytes.size()) {
      bool newline =
          unit == 1 ? bytes[end] == '\n' : end + 1 < bytes.size() && bytes[end] == '\n' && bytes[end + 1] == '\0';
      end += unit;
      if (newline) break;
    }
    end = std::min(end, bytes.size());
    Line line;
    line.raw = bytes.substr(pos, end - pos);
    line.text = StripTerminator(Decode(file.encoding, line.raw));
    file.lines.push_back(std::move(line));
    pos = end;
  }
  return true;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

std::u16string_view Trim(std::u16string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool SameName(std::u16string_view a, std::u16string_view b) {
  return QStringView(a.data(), static_cast<qsizetype>(a.size()))
             .compare(QStringView(b.data(), static_cast<qsizetype>(b.size())), Qt::CaseInsensitive) == 0;
}

struct Parsed {
  enum Kind { Other, Section, Entry } kind = Other;
  std::u16string_view name;   // section name or key
  std::u16string_view value;  // entries: trimmed, quotes kept
};

Parsed Parse(std::u16string_view text) {
  Parsed p;
  std::u16string_view line = Trim(text);
  if (line.empty() || line.front() == u';') return p;
  if (line.front() == u'[') {
    line.remove_prefix(1);
    std::size_t close = line.find(u']');
    p.kind = Parsed::Section;
    p.name = Trim(line.substr(0, close));
    return p;
  }
  std::size_t eq = line.find(u'=');
  if (eq == std::u16string_view::npos) return p;
  p.kind = Parsed::Entry;
  p.name = Trim(line.substr(0, eq));
  p.value = Trim(line.substr(eq + 1));
  return p;
}

// A value enclosed in a pair of double (or single) quotes loses them.
std::u16string_view Unquote(std::u16string_view value) {
  if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

// Index of the first entry for section/key (the one a read returns), and the
// index of the last section header or entry line of the first matching
// section (where a new key goes).
struct Location {
  std::optional<std::size_t> entry;
  std::optional<std::size_t> sectionEnd;
};

Location Find(const IniFile& file, std::u16string_view section, std::u16string_view key) {
  Location loc;
  bool inSection = false;
  bool inFirstSection = false;
  for (std::size_t i = 0; i < file.lines.size(); ++i) {
    Parsed p = Parse(file.lines[i].text);
    if (p.kind == Parsed::Section) {
      inSection = SameName(p.name, section);
      inFirstSection = inSection && !loc.sectionEnd;
      if (inFirstSection) loc.sectionEnd = i;
    } else if (p.kind == Parsed::Entry && inSection) {
      if (inFirstSection) loc.sectionEnd = i;
      if (SameName(p.name, key)) {
        loc.entry = i;
        return loc;
      }
    }
  }
  return loc;
}

// Names are matched without their surrounding blanks, as writes store them.
std::optional<std::u16string> Lookup(const fs::path& file, std::u16string_view section, std::u16string_view key) {
  IniFile ini;
  if (!Load(Mapped(file), ini)) return std::nullopt;
  Location loc = Find(ini, Trim(section), Trim(key));
  if (!loc.entry) return std::nullopt;
  return std::u16string(Unquote(Parse(ini.lines[*loc.entry].text).value));
}

// The default loses its trailing blanks, as the platform's reader does.
std::u16string_view TrimDefault(std::u16string_view value) {
  while (!value.empty() && (value.back() == u' ' || value.back() == u'\t')) value.remove_suffix(1);
  return value;
}

// Keeps at most room - 1 units and never ends on half a surrogate pair.
std::u16string CutToRoom(std::u16string_view text, std::size_t room) {
  if (room == 0) return {};
  std::size_t n = std::min(text.size(), room - 1);
  if (n < text.size() && n > 0 && text[n - 1] >= 0xD800 && text[n - 1] < 0xDC00) --n;
  return std::u16string(text.substr(0, n));
}

std::string CutToRoomAnsi(std::u16string_view text, std::size_t room) {
  std::string out;
  if (room == 0) return out;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = (text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < text.size()) ? 2 : 1;
    std::string piece = WideToAnsiLossy(text.substr(i, n));
    if (out.size() + piece.size() > room - 1) break;  // never half a double-byte character
    out += piece;
    i += n;
  }
  return out;
}

bool HasLineBreak(std::u16string_view s) { return s.find_first_of(u"\r\n") != std::u16string_view::npos; }

std::string LineEnding(const IniFile& file) {
  std::u16string ending = u"\r\n";
  for (const Line& line : file.lines) {
    std::u16string decoded = Decode(file.encoding, line.raw);
    if (!decoded.empty() && decoded.back() == u'\n') {
      ending = decoded.size() >= 2 && decoded[decoded.size() - 2] == u'\r' ? u"\r\n" : u"\n";
      break;
    }
  }
  return *Encode(file.encoding, ending);
}

bool EndsLine(const IniFile& file, const Line& line) {
  std::u16string decoded = Decode(file.encoding, line.raw);
  return !decoded.empty() && decoded.back() == u'\n';
}

std::mutex& WriteLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

std::u16string ReadIniString(const fs::path& file, std::u16string_view section, std::u16string_view key,
                             std::u16string_view defaultValue, std::size_t room) {
  std::optional<std::u16string> value = Lookup(file, section, key);
  return CutToRoom(value ? std::u16string_view(*value) : TrimDefault(defaultValue), room);
}

int ReadIniInt(const fs::path& file, std::u16string_view section, std::u16string_view key, int defaultValue) {
  std::optional<std::u16string> value = Lookup(file, section, key);
  if (!value || value->empty()) return defaultValue;
  // A value that does not start with a number gives 0, not the default.
  std::size_t i = 0;
  bool negative = false;
  if (i < value->size() && ((*value)[i] == u'-' || (*value)[i] == u'+')) negative = (*value)[i++] == u'-';
  std::uint32_t number = 0;  // wraps like the platform's 32-bit conversion
  for (; i < value->size() && (*value)[i] >= u'0' && (*value)[i] <= u'9'; ++i)
    number = number * 10u + static_cast<std::uint32_t>((*value)[i] - u'0');
  if (negative) number = 0u - number;
  return static_cast<int>(number);
}

std::string ReadIniStringA(const fs::path& file, std::string_view section, std::string_view key,
                           std::string_view defaultValue, std::size_t room) {
  std::optional<std::u16string> value = Lookup(file, AnsiToWideLossy(section), AnsiToWideLossy(key));
  if (value) return CutToRoomAnsi(*value, room);
  std::u16string fallback = AnsiToWideLossy(defaultValue);
  return CutToRoomAnsi(TrimDefault(fallback), room);
}

namespace {

std::u16string Folded(std::u16string_view name) {
  return QStringView(name.data(), static_cast<qsizetype>(name.size())).toString().toCaseFolded().toStdU16String();
}

}  // namespace

IniSection IniSection::Read(const fs::path& file, std::u16string_view section) {
  IniSection read;
  IniFile ini;
  if (!Load(Mapped(file), ini)) return read;
  section = Trim(section);
  bool inSection = false;
  for (const Line& line : ini.lines) {
    const Parsed p = Parse(line.text);
    if (p.kind == Parsed::Section) {
      inSection = SameName(p.name, section);
    } else if (p.kind == Parsed::Entry && inSection) {
      read.index_[Folded(p.name)].push_back(read.entries_.size());
      read.entries_.push_back({std::u16string(p.name), std::u16string(Unquote(p.value))});
    }
  }
  return read;
}

IniSection IniSection::ReadA(const fs::path& file, std::string_view section) {
  return Read(file, AnsiToWideLossy(section));
}

// The first entry of the key, as Find meets it going down the file.
std::optional<std::u16string_view> IniSection::Find(std::u16string_view key) const {
  key = Trim(key);
  const auto found = index_.find(Folded(key));
  if (found == index_.end()) return std::nullopt;
  for (std::size_t i : found->second) {
    if (SameName(entries_[i].key, key)) return entries_[i].value;
  }
  return std::nullopt;
}

std::u16string IniSection::Get(std::u16string_view key, std::u16string_view defaultValue, std::size_t room) const {
  const std::optional<std::u16string_view> value = Find(key);
  return CutToRoom(value ? *value : TrimDefault(defaultValue), room);
}

std::string IniSection::GetA(std::string_view key, std::string_view defaultValue, std::size_t room) const {
  if (const std::optional<std::u16string_view> value = Find(AnsiToWideLossy(key))) return CutToRoomAnsi(*value, room);
  const std::u16string fallback = AnsiToWideLossy(defaultValue);
  return CutToRoomAnsi(TrimDefault(fallback), room);
}

namespace {

// A name or value that would break the file's line structure.
bool BreaksLines(std::u16string_view section, std::u16string_view key, std::u16string_view value) {
  return section.empty() || key.empty() || HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value) ||
         section.find(u']') != std::u16string_view::npos || key.find(u'=') != std::u16string_view::npos ||
         key.front() == u';' || key.front() == u'[';
}

// Sets every key=value in the loaded file in one pass over it, with the
// result of setting them one after the other: a key already in a section
// of the name changes its first line in place; the others follow the last
// entry of the first such section in their order (the section is added at
// the end of the file when there is none). A key given twice takes the later
// value. False when one has no form in the file's code page.
bool SetEntries(IniFile& ini, const std::string& ending, std::u16string_view section,
                const std::vector<IniEntry>& entries) {
  std::u16string headerText = u"[" + std::u16string(section) + u"]";
  std::optional<std::string> header = Encode(ini.encoding, headerText);
  if (!header) return false;
  // Each key's lines in the sections of the name, in the order of the file,
  // and the last header or entry line of the first such section.
  std::unordered_map<std::u16string, std::vector<std::size_t>> existing;
  std::optional<std::size_t> sectionEnd;
  bool inSection = false;
  bool inFirstSection = false;
  for (std::size_t i = 0; i < ini.lines.size(); ++i) {
    const Parsed p = Parse(ini.lines[i].text);
    if (p.kind == Parsed::Section) {
      inSection = SameName(p.name, section);
      inFirstSection = inSection && !sectionEnd;
      if (inFirstSection) sectionEnd = i;
    } else if (p.kind == Parsed::Entry && inSection) {
      if (inFirstSection) sectionEnd = i;
      existing[Folded(p.name)].push_back(i);
    }
  }
  // The lines added, which all go in one place; a new section starts them.
  std::vector<Line> added;
  std::unordered_map<std::u16string, std::vector<std::size_t>> addedKeys;
  if (!sectionEnd) added.push_back({*header + ending, std::move(headerText)});
  auto first = [](const auto& lines, const auto& index, std::u16string_view key) -> std::optional<std::size_t> {
    const auto found = index.find(Folded(key));
    if (found == index.end()) return std::nullopt;
    for (std::size_t i : found->second) {
      if (SameName(Parse(lines[i].text).name, key)) return i;
    }
    return std::nullopt;
  };
  for (const IniEntry& given : entries) {
    const std::u16string_view key = Trim(given.key);
    std::u16string entryText = std::u16string(key) + u"=" + given.value;
    std::optional<std::string> entry = Encode(ini.encoding, entryText);
    if (!entry) return false;
    if (const std::optional<std::size_t> at = first(ini.lines, existing, key)) {
      Line& line = ini.lines[*at];
      line.raw = *entry + (EndsLine(ini, line) ? ending : std::string());
      line.text = std::move(entryText);
    } else if (const std::optional<std::size_t> again = first(added, addedKeys, key)) {
      added[*again] = {*entry + ending, std::move(entryText)};
    } else {
      addedKeys[Folded(key)].push_back(added.size());
      added.push_back({*entry + ending, std::move(entryText)});
    }
  }
  if (added.size() == (sectionEnd ? 0u : 1u)) return true;  // nothing new
  const std::size_t insertAt = sectionEnd ? *sectionEnd + 1 : ini.lines.size();
  if (insertAt > 0 && !EndsLine(ini, ini.lines[insertAt - 1])) ini.lines[insertAt - 1].raw += ending;
  ini.lines.insert(ini.lines.begin() + static_cast<std::ptrdiff_t>(insertAt), std::make_move_iterator(added.begin()),
                   std::make_move_iterator(added.end()));
  return true;
}

}  // namespace

bool WriteIniStrings(const fs::path& file, std::u16string_view section, const std::vector<IniEntry>& entries,
                     LinkPolicy links) {
  section = Trim(section);
  if (entries.empty()) return true;
  for (const IniEntry& entry : entries) {
    if (BreaksLines(section, Trim(entry.key), entry.value)) return false;
  }

  std::lock_guard<std::mutex> guard(WriteLock());
  const fs::path path = Mapped(file);
  IniFile ini;
  std::error_code linkError;
  // A link that is to be replaced is not read either: its target's lines
  // would be copied into the new file.
  const bool replacedLink = links == LinkPolicy::kReplaceLink && fs::is_symlink(path, linkError);
  if (!replacedLink && !Load(path, ini)) {
    std::error_code ec;
    if (fs::exists(path, ec)) return false;  // there but unreadable: leave it alone
  }
  // Nothing is written when one entry is not representable.
  if (!SetEntries(ini, LineEnding(ini), section, entries)) return false;

  std::string bytes = ini.bom;
  if (bytes.empty() && ini.encoding == Encoding::Utf16) bytes = "\xFF\xFE";
  for (const Line& line : ini.lines) bytes += line.raw;
  return ReplaceFileContents(path, bytes, links);
}

bool WriteIniString(const fs::path& file, std::u16string_view section, std::u16string_view key,
                    std::u16string_view value, LinkPolicy links) {
  return WriteIniStrings(file, section, {{std::u16string(key), std::u16string(value)}}, links);
}

bool WriteIniStringsA(const fs::path& file, std::string_view section,
                      const std::vector<std::pair<std::string, std::string>>& entries, LinkPolicy links) {
  std::optional<std::u16string> s = AnsiToWide(section);
  if (!s) return false;
  std::vector<IniEntry> wide;
  wide.reserve(entries.size());
  for (const auto& [key, value] : entries) {
    std::optional<std::u16string> k = AnsiToWide(key), v = AnsiToWide(value);
    if (!k || !v) return false;
    wide.push_back({std::move(*k), std::move(*v)});
  }
  return WriteIniStrings(file, *s, wide, links);
}

bool WriteIniStringA(const fs::path& file, std::string_view section, std::string_view key, std::string_view value,
                     LinkPolicy links) {
  std::optional<std::u16string> s = AnsiToWide(section), k = AnsiToWide(key), v = AnsiToWide(value);
  if (!s || !k || !v) return false;
  return WriteIniString(file, *s, *k, *v, links);
}

}  // namespace platform
