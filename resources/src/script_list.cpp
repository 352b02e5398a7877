// Script lists and running a chunk the way every list and GXGame function
// does: load, call with no arguments, keep nothing, report nothing.
#include "resources/script_list.h"

extern "C" {
#include <lua.h>
}

#include <fstream>
#include <iterator>

#include "common/text.h"
#include "resources/archive_reader.h"
#include "resources/chunk_loader.h"

namespace {

void RemoveLineBreaks(std::string& line) {
  std::erase_if(line, [](char c) { return c == '\r' || c == '\n'; });
}

}  // namespace

std::vector<std::string> SplitListText(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\r', start);
    end = end == std::string_view::npos ? text.size() : end + 1;
    std::string line(text.substr(start, std::min(end - start, kListLineMax)));
    RemoveLineBreaks(line);
    if (!line.empty()) lines.push_back(std::move(line));
    start = end;
  }
  return lines;
}

// Cuts out the first ".lua" and puts ".luac" at the end, so "main.lua" becomes "main.luac". A name
// without ".lua" comes back as it was.
std::string CompiledName(std::string line) {
  const std::size_t at = line.find(".lua");
  if (at == std::string::npos) return line;
  line.erase(at, 4);
  line += ".luac";
  return line;
}

std::optional<std::vector<std::string>> ReadListFile(const std::filesystem::path& nativePath) {
  std::error_code ec;
  // Only plain files: a pipe or a device may block for ever.
  if (!std::filesystem::is_regular_file(nativePath, ec)) return std::nullopt;
  std::ifstream in(nativePath, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Text mode of the original platform: CR-LF reads as LF.
  std::string mapped;
  mapped.reserve(text.size());
  for (std::size_t k = 0; k < text.size(); ++k)
    if (!(text[k] == '\r' && k + 1 < text.size() && text[k + 1] == '\n')) mapped += text[k];

  // fgets with a 260-byte buffer: pieces end after a LF or at 259 bytes.
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < mapped.size()) {
    std::size_t end = mapped.find('\n', start);
    end = end == std::string::npos ? mapped.size() : end + 1;
    end = std::min(end, start + kListLineMax);
    std::string piece = mapped.substr(start, end - start);
    if (!piece.empty() && piece.back() == '\n') piece.pop_back();
    if (!piece.empty()) lines.push_back(std::move(piece));
    start = end;
  }
  return lines;
}

bool RunChunk(lua_State* L, const void* data, std::size_t size, const char* name) {
  const int top = lua_gettop(L);
  const bool ok = LoadChunk(L, data, size, name) == 0 && lua_pcall(L, 0, LUA_MULTRET, 0) == 0;
  lua_settop(L, top);
  return ok;
}

bool RunFileChunk(lua_State* L, std::string_view windowsPath) {
  const int top = lua_gettop(L);
  const bool ok = LoadFileChunk(L, windowsPath) == 0 && lua_pcall(L, 0, LUA_MULTRET, 0) == 0;
  lua_settop(L, top);
  return ok;
}

bool RunArchiveList(lua_State* L, IArchiveReader& reader, std::string_view text) {
  for (const std::string& line : SplitListText(text)) {
    const std::string name = CompiledName(line);
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    if (reader.ReadArchiveEntry(ToWide(name), data, size)) RunChunk(L, data, size, name.c_str());
  }
  return true;
}
