// Script lists: texts that name one script per line.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct lua_State;
class IArchiveReader;

inline constexpr std::size_t kListLineMax = 259;

// A line of a list and its number in the list (from 1), for error lines.
struct ListLine {
  int number = 0;
  std::string text;
};

// Lines of a list text from an archive: a line ends at each carriage return
// and at the end of the text, is cut to 259 bytes and loses every CR and LF.
// Lines left empty are dropped.
std::vector<ListLine> SplitListLines(std::string_view text);
std::vector<std::string> SplitListText(std::string_view text);
// The list names sources, the archives hold compiled chunks: the first ".lua"
// is removed and ".luac" appended ("a.lua" -> "a.luac", "a.luac" -> "ac.luac").
// A line without ".lua" is returned as it is.
std::string CompiledName(std::string line);
// Lines of a list file's text as the C runtime reads them in text mode on
// the original platform (CR-LF read as LF), in pieces of at most 259 bytes,
// one trailing LF removed from each; empty pieces are dropped.
std::vector<ListLine> SplitListFileText(std::string_view text);
// The same for a file on disk; nothing when the file cannot be opened.
std::optional<std::vector<ListLine>> ReadListFileLines(const std::filesystem::path& nativePath);
std::optional<std::vector<std::string>> ReadListFile(const std::filesystem::path& nativePath);
// Loads `data` as a chunk named `name` (Lua messages show it as it is) and
// calls it with no arguments; the stack is put back as it was. True when it
// compiled and ran; otherwise the error is reported (script_errors.h).
bool RunChunk(lua_State* L, const void* data, std::size_t size, std::string_view name);
// Same for a file chunk on disk (narrow Windows-style path); `shownName`
// names it in messages (default: the path).
bool RunFileChunk(lua_State* L, std::string_view windowsPath, std::string_view shownName = {});
// The engine's list runner: each line of the text (split as SplitListText,
// names rewritten as CompiledName) is read from `reader` and run; a missing
// entry is reported under `listName` with its line and skipped. True.
bool RunArchiveList(lua_State* L, IArchiveReader& reader, std::string_view text, std::string_view listName = "list");
// The message of a list line the archives lack: names the entry looked up
// and, when the archives hold the line's own name, says why that is not it.
// `where` follows "not found" (" in the archives"). A `listText` that has
// line feeds but no carriage return is said to lack CR-LF line ends.
std::string MissingEntryText(IArchiveReader& reader, const std::string& line, const std::string& name,
                             std::string_view where = {}, std::string_view listText = {});
