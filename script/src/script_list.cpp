// Script lists and running a chunk the way every list and GXGame function
// does: load, call with no arguments, keep nothing, report what failed.
#include "script/script_list.h"

extern "C" {
#include <lua.h>
}

#include <fstream>
#include <iterator>

#include "common/text.h"
#include "script/archive_reader.h"
#include "script/chunk_loader.h"
#include "script/script_errors.h"
#include "script/source_text.h"

namespace {

void RemoveLineBreaks(std::string& line) {
  std::erase_if(line, [](char c) { return c == '\r' || c == '\n'; });
}

template <typename Line>
std::vector<std::string> TextsOf(const std::vector<Line>& lines) {
  std::vector<std::string> texts;
  texts.reserve(lines.size());
  for (const Line& line : lines) texts.push_back(line.text);
  return texts;
}

// Lua shows a chunk named "@name" as name itself.
std::string ChunkName(std::string_view shown) { return "@" + std::string(shown); }

bool Call(lua_State* L, int top, std::string_view shown) {
  if (ProtectedScriptCall(L, 0, LUA_MULTRET) == 0) {
    lua_settop(L, top);
    return true;
  }
  ReportFailedChunk(L, shown);
  lua_settop(L, top);
  return false;
}

}  // namespace

std::vector<ListLine> SplitListLines(std::string_view text) {
  std::vector<ListLine> lines;
  std::size_t start = 0;
  int number = 0;
  while (start < text.size()) {
    ++number;
    std::size_t end = text.find('\r', start);
    end = end == std::string_view::npos ? text.size() : end + 1;
    std::string line(text.substr(start, std::min(end - start, kListLineMax)));
    RemoveLineBreaks(line);
    if (!line.empty()) lines.push_back({number, std::move(line)});
    start = end;
  }
  return lines;
}

std::vector<std::string> SplitListText(std::string_view text) { return TextsOf(SplitListLines(text)); }

std::string CompiledName(std::string line) {
  const std::size_t at = line.find(".lua");
  if (at == std::string::npos) return line;
  line.erase(at, 4);
  line += ".luac";
  return line;
}

std::vector<ListLine> SplitListFileText(std::string_view text) {
  // Text mode of the original platform: CR-LF reads as LF.
  std::string mapped;
  mapped.reserve(text.size());
  for (std::size_t k = 0; k < text.size(); ++k)
    if (!(text[k] == '\r' && k + 1 < text.size() && text[k + 1] == '\n')) mapped += text[k];

  // fgets with a 260-byte buffer: pieces end after a LF or at 259 bytes.
  std::vector<ListLine> lines;
  std::size_t start = 0;
  int number = 1;
  while (start < mapped.size()) {
    std::size_t end = mapped.find('\n', start);
    end = end == std::string::npos ? mapped.size() : end + 1;
    end = std::min(end, start + kListLineMax);
    std::string piece = mapped.substr(start, end - start);
    const bool lineEnds = !piece.empty() && piece.back() == '\n';
    if (lineEnds) piece.pop_back();
    if (!piece.empty()) lines.push_back({number, std::move(piece)});
    if (lineEnds) ++number;
    start = end;
  }
  return lines;
}

std::optional<std::vector<ListLine>> ReadListFileLines(const std::filesystem::path& nativePath) {
  std::error_code ec;
  // Only plain files: a pipe or a device may block for ever.
  if (!std::filesystem::is_regular_file(nativePath, ec)) return std::nullopt;
  std::ifstream in(nativePath, std::ios::binary);
  if (!in) return std::nullopt;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return SplitListFileText(text);
}

std::optional<std::vector<std::string>> ReadListFile(const std::filesystem::path& nativePath) {
  auto lines = ReadListFileLines(nativePath);
  if (!lines) return std::nullopt;
  return TextsOf(*lines);
}

bool RunChunk(lua_State* L, const void* data, std::size_t size, std::string_view name) {
  const int top = lua_gettop(L);
  const std::string chunkName = ChunkName(name);
  if (LoadChunk(L, data, size, chunkName.c_str()) != 0) {
    ReportFailedChunk(L, name);
    lua_settop(L, top);
    return false;
  }
  if (data && IsUtf8Source(std::string_view(static_cast<const char*>(data), size)))
    ReportScriptError(std::string(name) +
                      ": the source is UTF-8 text; scripts are read in the ANSI code page, "
                      "so its texts show wrongly (pack it with gxp pack --from-utf8)");
  return Call(L, top, name);
}

bool RunFileChunk(lua_State* L, std::string_view windowsPath, std::string_view shownName) {
  const int top = lua_gettop(L);
  const std::string_view shown = shownName.empty() ? windowsPath : shownName;
  if (LoadFileChunk(L, windowsPath, shown) != 0) {
    ReportFailedChunk(L, shown);
    lua_settop(L, top);
    return false;
  }
  return Call(L, top, shown);
}

std::string MissingEntryText(IArchiveReader& reader, const std::string& line, const std::string& name,
                             std::string_view where, std::string_view listText) {
  std::string text = "\"" + name + "\" not found" + std::string(where);
  // Saved with LF line ends, the whole list is one line and this is it.
  if (listText.find('\n') != std::string_view::npos && listText.find('\r') == std::string_view::npos)
    text += " (the list has no CR-LF line ends, so it reads as one line)";
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  if (name != line && reader.ReadArchiveEntry(ToWide(line), data, size))
    text += " (the archives hold \"" + line + "\": a list names sources, the archives hold them compiled as \"" + name +
            "\")";
  return text;
}

bool RunArchiveList(lua_State* L, IArchiveReader& reader, std::string_view text, std::string_view listName) {
  for (const ListLine& line : SplitListLines(text)) {
    const std::string name = CompiledName(line.text);
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    if (reader.ReadArchiveEntry(ToWide(name), data, size))
      RunChunk(L, data, size, reader.SourceName(name));
    else
      ReportMissingScript(listName, line.number, MissingEntryText(reader, line.text, name, " in the archives", text));
  }
  return true;
}
