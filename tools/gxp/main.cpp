// gxp: the archive tool of content makers. Archives keep only name hashes,
// so "pack" also writes ARCHIVE.names (one name per line, UTF-8) from which
// "list" shows the names again.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/exit_status.h"
#include "lua_check.h"
#include "platform/codepage.h"
#include "common/text.h"
#include "resources/gxp_format.h"
#include "script/source_text.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage =
    "usage: gxp COMMAND ...\n"
    "  gxp pack ARCHIVE DIR     pack every file under DIR into ARCHIVE; entry names are\n"
    "                           paths relative to DIR with '\\' between folders; the names\n"
    "                           are also written to ARCHIVE.names\n"
    "  gxp pack [--from-utf8] [--compile] ARCHIVE DIR\n"
    "                           --from-utf8: Lua sources (.lua, .luac) in UTF-8 converted\n"
    "                           to the ANSI code page first; --compile: each X.lua compiled\n"
    "                           with the client's Lua 5.1 and packed as X.luac, the name a\n"
    "                           list looks up (a syntax error stops the pack)\n"
    "  gxp check ARCHIVE|DIR    compile every Lua entry (.lua, .luac, or a precompiled chunk)\n"
    "                           with the client's Lua 5.1; one line per error, name:line:\n"
    "                           message; exit status 1 when there is any\n"
    "  gxp list ARCHIVE [NAMES] one line per directory record: hash, size, file offset and\n"
    "                           the name when NAMES (default ARCHIVE.names) knows it\n"
    "  gxp cat ARCHIVE NAME     write the entry NAME to standard output\n"
    "  gxp hash NAME...         print the name hash of each NAME\n"
    "  gxp --help               this text\n"
    "Names are given in UTF-8 and hashed in the client's ANSI code page (GX_CODEPAGE,\n"
    "default CP936); letters A-Z match a-z.\n";

// Returns the exit status, so a command can end with `return Fail(...)`. The message goes to
// standard error and stays out of what list, cat and hash print.
int Fail(const std::string& message) {
  std::cerr << "gxp: " << message << "\n";
  return common::kExitFailed;
}

// UTF-8 name to the bytes the client hashes.
std::optional<std::string> AnsiName(const std::string& utf8) {
  // Empty when the name cannot be written in the code page. Pack, Cat and Hash refuse such a name,
  // the readers of names files skip it, and the checks go on with the UTF-8 form.
  return platform::WideToAnsi(platform::Utf8ToWide(utf8));
}

std::string Hex(std::uint32_t v) {
  char text[16];
  // Padded to eight digits, so 0x1A2B prints as "00001A2B" and the hash column lines up.
  std::snprintf(text, sizeof text, "%08X", v);
  return text;
}

// Appends to the whole name instead of replacing the extension: "data.gxp" gives "data.gxp.names".
fs::path NamesFileOf(const fs::path& archive) { return fs::path(archive.string() + ".names"); }

// Compares the files themselves, not the spelling of their paths. On a first pack `b` does not
// exist yet, and then no file can be the same.
bool SamePath(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::exists(b, ec) && fs::equivalent(a, b, ec);
}

// A list line "X.lua" makes the client look up "X.luac": a source packed
// as "X.lua" alone is found only by DoGXPScript with its exact name.
void WarnOfSourcesNamedLua(const std::vector<std::string>& names) {
  // Keyed by the lower-case name, so that "Main.LUAC" counts as the compiled form of "main.lua".
  std::unordered_map<std::string, bool> present;
  for (const std::string& name : names) {
    std::string folded = name;
    for (char& c : folded) c = char(std::tolower(static_cast<unsigned char>(c)));
    present[folded] = true;
  }
  for (const std::string& name : names) {
    // Entries packed with --compile already end in ".luac" here and are passed over.
    if (!common::EndsWithIgnoringAsciiCase(name, ".lua")) continue;
    std::string compiled = name + "c";
    for (char& c : compiled) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (present.count(compiled)) continue;
    std::cerr << "gxp: warning: " << name << " is packed under its source name; a list line naming it looks up \""
              << name << "c\" (name the file " << name << "c, or compile it)\n";
  }
}

struct PackOptions {
  bool fromUtf8 = false;
  bool compile = false;
};

// Loads, converts and compiles every entry in memory before writing anything, so a failure up to
// that point leaves an older archive and its names file as they were.
int Pack(const fs::path& archive, const fs::path& dir, const PackOptions& options) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return Fail(dir.string() + ": no such folder");
  std::vector<fs::path> files;
  // Stepping with increment(ec) instead of ++ makes a folder that cannot be read end the loop with
  // `ec` set, to be reported below, where ++ would throw.
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it); it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    // When ARCHIVE lies inside DIR, the output of an earlier pack would otherwise be packed into
    // the new one.
    if (SamePath(it->path(), archive) || SamePath(it->path(), NamesFileOf(archive))) continue;
    files.push_back(it->path());
  }
  if (ec) return Fail(dir.string() + ": " + ec.message());
  // Directory iteration has no fixed order; sorting gives the same tree the same entry order each
  // time.
  std::sort(files.begin(), files.end());

  std::vector<gxp::NamedEntry> entries;
  std::vector<std::string> names;
  for (const fs::path& file : files) {
    // From here on `name` is the UTF-8 form for messages and the names file, and entry.name the
    // ANSI form for the archive. DIR/ui/main.lua becomes "ui\main.lua" in both.
    std::string name = fs::relative(file, dir, ec).generic_string();
    std::replace(name.begin(), name.end(), '/', '\\');
    auto ansi = AnsiName(name);
    if (!ansi) return Fail(name + ": name has no form in the code page " + platform::AnsiCodePage());
    std::ifstream in(file, std::ios::binary);
    if (!in) return Fail(file.string() + ": cannot read");
    gxp::NamedEntry entry{*ansi, std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {})};
    if (in.bad()) return Fail(file.string() + ": cannot read");
    // Conversion comes before compiling, because string constants go into the chunk as the bytes
    // they have in the source.
    if (options.fromUtf8 && gxptool::IsLuaName(name)) {
      const std::string_view text(reinterpret_cast<const char*>(entry.bytes.data()), entry.bytes.size());
      AnsiSource converted = ConvertSourceToAnsi(text);
      if (!converted.unmapped.empty()) {
        // Every character at once: an author mends them in one go.
        for (const UnmappedCharacter& c : converted.unmapped) std::cerr << UnmappedCharacterLine(name, c) << "\n";
        return Fail(name + ": characters the code page " + platform::AnsiCodePage() + " lacks; nothing packed");
      }
      entry.bytes.assign(converted.text.begin(), converted.text.end());
    }
    // Only ".lua" matches; an entry already named ".luac" is packed without compiling. The view is
    // taken anew because the conversion above may have replaced the bytes.
    if (options.compile && common::EndsWithIgnoringAsciiCase(name, ".lua")) {
      const std::string_view text(reinterpret_cast<const char*>(entry.bytes.data()), entry.bytes.size());
      std::vector<std::uint8_t> chunk;
      std::string error;
      // The chunk is named in ANSI, so its error line comes back in ANSI and is turned into UTF-8
      // for printing.
      if (!gxptool::Compile(entry.name, text, chunk, error)) return Fail(platform::AnsiToUtf8(error));
      entry.bytes = std::move(chunk);
      // Both forms must change together, or the names file would list "ui\main.lua" for an entry
      // hashed as "ui\main.luac" and List could not match them.
      entry.name += 'c';
      name += 'c';
    }
    entries.push_back(std::move(entry));
    names.push_back(name);
  }
  // Needs the complete list, since the compiled twin of a source may come later in the order.
  WarnOfSourcesNamedLua(names);
  std::string error;
  if (!gxp::WriteArchive(archive, entries, &error)) return Fail(archive.string() + ": " + error);
  // Written after the archive, so that a failed archive write does not leave new names beside old
  // data.
  std::ofstream out(NamesFileOf(archive), std::ios::binary | std::ios::trunc);
  for (const std::string& name : names) out << name << "\n";
  if (!out) return Fail(NamesFileOf(archive).string() + ": cannot write");
  std::cout << "packed " << entries.size() << " entries into " << archive.string() << "\n";
  return 0;
}

// Tests for the file first, so that a mistyped path is not reported as a damaged archive.
bool OpenArchive(const fs::path& path, gxp::Archive& archive, std::string& error) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    error = path.string() + ": no such file";
    return false;
  }
  if (!archive.Open(path)) {
    error = path.string() + ": damaged archive (shorter than its header or wrong magic)";
    return false;
  }
  return true;
}

int List(const fs::path& path, std::optional<fs::path> namesFile) {
  gxp::Archive archive;
  std::string error;
  if (!OpenArchive(path, archive, error)) return Fail(error);
  std::unordered_map<std::uint32_t, std::string> names;
  // The default names file is optional and its absence only leaves names as "?"; one given on the
  // command line must be readable.
  if (!namesFile && fs::exists(NamesFileOf(path))) namesFile = NamesFileOf(path);
  if (namesFile) {
    std::ifstream in(*namesFile, std::ios::binary);
    if (!in) return Fail(namesFile->string() + ": cannot read");
    for (std::string line; std::getline(in, line);) {
      // A names file saved with Windows line ends would otherwise have the '\r' hashed as part of
      // each name.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // try_emplace keeps the first line when two names share a hash.
      if (auto ansi = AnsiName(line); ansi && !line.empty()) names.try_emplace(NameHash(*ansi), line);
    }
  }
  const gxp::Header& header = archive.GetHeader();
  std::cout << "hash         size     offset  name\n";
  std::size_t outside = 0;
  for (const gxp::Record& record : archive.Records()) {
    auto name = names.find(record.hash);
    // A record whose data lies outside the file is still listed, marked and counted, so that one
    // bad record does not hide the rest.
    const bool inFile = archive.InFile(record);
    outside += inFile ? 0 : 1;
    std::printf("%s %10u %10llu  %s%s\n", Hex(record.hash).c_str(), record.size,
                static_cast<unsigned long long>(gxp::DataOffset(header, record)),
                name != names.end() ? name->second.c_str() : "?", inFile ? "" : "  (data outside the file)");
  }
  // Pushes the table out before the notes on standard error, so they follow it when both go to the
  // same terminal.
  std::fflush(stdout);
  if (archive.DirectoryCutShort())
    std::cerr << "gxp: " << path.string() << ": directory cut short: " << header.count << " records declared, "
              << archive.Records().size() - 1 << " present\n";
  if (outside) std::cerr << "gxp: " << path.string() << ": " << outside << " entries lie outside the file\n";
  // The exit status reports damage even though the whole table was printed, so scripts need not
  // read the notes.
  return archive.DirectoryCutShort() || outside ? common::kExitFailed : common::kExitDone;
}

// Only the entry's bytes go to standard output, which lets the result be redirected into a file.
int Cat(const fs::path& path, const std::string& name) {
  gxp::Archive archive;
  std::string error;
  if (!OpenArchive(path, archive, error)) return Fail(error);
  auto ansi = AnsiName(name);
  if (!ansi) return Fail(name + ": name has no form in the code page " + platform::AnsiCodePage());
  const gxp::Record* record = archive.Find(*ansi);
  if (!record) return Fail(path.string() + ": no entry " + name);
  std::vector<std::uint8_t> bytes;
  if (!archive.Read(*record, bytes)) return Fail(path.string() + ": entry " + name + " lies outside the file");
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  // Flushing here brings a failed write, such as on a full disk, into the exit status; at exit it
  // would pass unnoticed.
  return std::fflush(stdout) == 0 ? 0 : Fail("cannot write to standard output");
}

// Prints the errors of one entry; true when it compiles.
bool CheckEntry(const std::string& shownName, const std::string& ansiName, std::string_view bytes) {
  // Lua gets the ANSI name and its message is converted back for printing; `shownName` is UTF-8
  // already and is used as it is for the warning.
  const std::string error = gxptool::CompileError(ansiName, bytes);
  if (!error.empty()) {
    std::cout << platform::AnsiToUtf8(error) << "\n";
    return false;
  }
  // A warning does not count as an error: the entry still compiles and the result stays true.
  if (auto warning = gxptool::CodePageWarning(shownName, bytes); !warning.empty()) std::cout << warning << "\n";
  return true;
}

// Looks at the four-byte mark at the start, ESC and "Lua"; an empty or shorter entry is simply not
// a chunk.
bool IsPrecompiled(std::string_view bytes) { return bytes.starts_with("\x1bLua"); }

// Goes on after an entry that does not compile, so one run shows the errors of all the Lua files.
int CheckFolder(const fs::path& dir) {
  std::error_code ec;
  std::vector<fs::path> files;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it); it.increment(ec))
    if (it->is_regular_file(ec)) files.push_back(it->path());
  if (ec) return Fail(dir.string() + ": " + ec.message());
  std::sort(files.begin(), files.end());
  int checked = 0, failed = 0;
  for (const fs::path& file : files) {
    std::string name = fs::relative(file, dir, ec).generic_string();
    std::replace(name.begin(), name.end(), '/', '\\');
    // The name alone decides here: a precompiled chunk under another extension is skipped, whereas
    // CheckArchive looks at the bytes of entries it has no name for.
    if (!gxptool::IsLuaName(name)) continue;
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return Fail(file.string() + ": cannot read");
    ++checked;
    // A name the code page lacks is still checked, under its UTF-8 form, although Pack would
    // refuse it.
    failed += CheckEntry(name, AnsiName(name).value_or(name), bytes) ? 0 : 1;
  }
  std::cerr << "gxp: " << checked << " Lua files checked, " << failed << " with errors\n";
  return failed ? 1 : 0;
}

// Entries are known by name from ARCHIVE.names; entries without a known
// name are checked when they are precompiled chunks.
int CheckArchive(const fs::path& path) {
  gxp::Archive archive;
  std::string error;
  if (!OpenArchive(path, archive, error)) return Fail(error);
  std::unordered_map<std::uint32_t, std::string> names;
  // Without a names file the map stays empty and the check goes on with what the bytes show.
  if (std::ifstream in(NamesFileOf(path), std::ios::binary); in) {
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (auto ansi = AnsiName(line); ansi && !line.empty()) names.try_emplace(NameHash(*ansi), line);
    }
  }
  int checked = 0, failed = 0;
  for (const gxp::Record& record : archive.Records()) {
    // Compares addresses: Find gives the one record that a lookup of this hash reaches, so any
    // other record with the hash is passed over.
    if (archive.Find(record.hash) != &record) continue;  // a later duplicate is never read
    auto known = names.find(record.hash);
    std::vector<std::uint8_t> bytes;
    // Counts as failed but not as checked, whether or not it is Lua, so the summary can read "0
    // Lua entries checked, 1 with errors".
    if (!archive.Read(record, bytes)) {
      std::cout << (known != names.end() ? known->second : Hex(record.hash)) << ": lies outside the file\n";
      ++failed;
      continue;
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // A known name decides by its extension, even if the bytes are a chunk; the bytes are
    // consulted only for an unknown name.
    const bool lua = known != names.end() ? gxptool::IsLuaName(known->second) : IsPrecompiled(text);
    if (!lua) continue;
    const std::string shown = known != names.end() ? known->second : Hex(record.hash);
    ++checked;
    failed += CheckEntry(shown, AnsiName(shown).value_or(shown), text) ? 0 : 1;
  }
  if (names.empty()) std::cerr << "gxp: " << path.string() << ": no names file; only precompiled entries checked\n";
  std::cerr << "gxp: " << checked << " Lua entries checked, " << failed << " with errors\n";
  return failed ? 1 : 0;
}

// A path that does not exist also goes to CheckArchive, which reports it through OpenArchive.
int Check(const fs::path& target) {
  std::error_code ec;
  if (fs::is_directory(target, ec)) return CheckFolder(target);
  return CheckArchive(target);
}

// Stops at the first name without an ANSI form; the lines for the names before it have been
// printed by then.
int Hash(int count, char** names) {
  for (int k = 0; k < count; ++k) {
    auto ansi = AnsiName(names[k]);
    if (!ansi) return Fail(std::string(names[k]) + ": name has no form in the code page " + platform::AnsiCodePage());
    std::cout << Hex(NameHash(*ansi)) << "  " << names[k] << "\n";
  }
  return 0;
}

}  // namespace

// A command with the wrong number of arguments matches none of the branches and falls through to
// the usage text at the end.
int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "--help" || command == "-h" || command == "help") {
    std::cout << kUsage << common::kExitStatusHelp;
    return common::kExitDone;
  }
  if (command == "pack") {
    PackOptions options;
    // Flags may come in either order but must precede ARCHIVE. For "gxp pack --compile a.gxp dir"
    // argc is 5 and the loop stops at 3, leaving exactly two arguments. An unknown flag is taken
    // for ARCHIVE, so the count no longer fits and usage is printed.
    int first = 2;
    for (; first < argc; ++first) {
      const std::string flag = argv[first];
      if (flag == "--from-utf8")
        options.fromUtf8 = true;
      else if (flag == "--compile")
        options.compile = true;
      else
        break;
    }
    if (argc == first + 2) return Pack(argv[first], argv[first + 1], options);
  }
  if (command == "check" && argc == 3) return Check(argv[2]);
  if (command == "list" && (argc == 3 || argc == 4))
    return List(argv[2], argc == 4 ? std::optional<fs::path>(argv[3]) : std::nullopt);
  if (command == "cat" && argc == 4) return Cat(argv[2], argv[3]);
  if (command == "hash" && argc >= 3) return Hash(argc - 2, argv + 2);
  std::cerr << (command.empty() ? "gxp: no command\n" : "gxp: bad arguments for \"" + command + "\"\n") << kUsage;
  return common::kExitUsage;
}
