// Bytes as a script list, both ways the client reads one: from an archive
// (lines end at CR) and as a file on disk (text mode, pieces of 259 bytes),
// and run as the engine's list runner over an archive of two entries.
extern "C" {
#include <lauxlib.h>
}

#include "script/archive_reader.h"
#include "script/script_list.h"

namespace {

class TwoEntries : public IArchiveReader {
 public:
  bool ReadArchiveEntry(std::u16string_view name, const std::uint8_t*& data, std::size_t& size) override {
    static const std::string a = "a = (a or 0) + 1", b = "error('b')";
    const std::string* entry = name == u"A.luac" ? &a : name == u"B.luac" ? &b : nullptr;
    if (!entry) return false;
    data = reinterpret_cast<const std::uint8_t*>(entry->data());
    size = entry->size();
    return true;
  }
};

bool WellFormed(const ListLine& line, int previous, const char* breaks) {
  return !line.text.empty() && line.text.size() <= kListLineMax &&
         line.text.find_first_of(breaks) == std::string::npos && line.number > 0 && line.number >= previous;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  int previous = 0;
  for (const ListLine& line : SplitListLines(text)) {
    if (!WellFormed(line, previous + 1, "\r\n")) __builtin_trap();
    previous = line.number;
    const std::string name = CompiledName(line.text);
    const bool source = line.text.find(".lua") != std::string::npos;
    if (source ? !name.ends_with(".luac") || name.size() != line.text.size() + 1 : name != line.text) __builtin_trap();
  }
  previous = 0;
  for (const ListLine& line : SplitListFileText(text)) {
    if (!WellFormed(line, previous, "\n")) __builtin_trap();
    previous = line.number;
  }
  static lua_State* L = luaL_newstate();
  TwoEntries reader;
  if (!RunArchiveList(L, reader, text, "fuzz.ll") || lua_gettop(L) != 0) __builtin_trap();
  return 0;
}
