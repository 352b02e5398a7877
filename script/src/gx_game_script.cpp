// The hall's script holder: creating the state, running script lists and
// protected calls whose errors go to the engine's log.
#include "script/gx_game_script.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "common/text.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/program_folder.h"
#include "script/archive_reader.h"
#include "script/script_list.h"
#include "script/script_errors.h"
#include "script/script_log.h"

namespace {

// A path under the program folder as error lines show it: relative.
std::string ShownPath(std::string_view path) {
  const std::string folder = platform::ProgramFolderAnsi();
  if (path.starts_with(folder)) path.remove_prefix(folder.size());
  return std::string(path);
}

}  // namespace

CGXGameScript::CGXGameScript(std::function<void(lua_State*)> registerTables)
    : registerTables_(std::move(registerTables)) {}

CGXGameScript::~CGXGameScript() { Close(); }

// The state is built on first use, and the tables are registered once per state. If creation
// fails, L_ stays null and the next call tries again.
lua_State* CGXGameScript::EnsureState() {
  if (!L_) {
    L_ = luaL_newstate();  // no standard library: the client opens none
    if (L_ && registerTables_) registerTables_(L_);
  }
  return L_;
}

// Clearing L_ makes a second Close harmless and lets EnsureState build a fresh state, without the
// globals of the old one.
void CGXGameScript::Close() {
  if (L_) lua_close(L_);
  L_ = nullptr;
}

// Returns true whatever happens to the entries; their failures are only reported. A name found in
// the archives runs as a chunk, otherwise it is tried as a list file under the program folder.
bool CGXGameScript::RunList(const std::uint8_t* text, std::size_t length, std::string_view listName) {
  lua_State* L = EnsureState();
  if (!L || (!text && length)) return true;
  IArchiveReader* engine = CurrentArchiveReader();
  const std::string_view listText(reinterpret_cast<const char*>(text), length);
  for (const ListLine& line : SplitListLines(listText)) {
    // Without an archive reader nothing runs, not even list files on disk.
    if (!engine) continue;
    const std::string name = CompiledName(line.text);
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    if (engine->ReadArchiveEntry(ToWide(name), data, size))
      RunChunk(L, data, size, engine->SourceName(name));
    else if (!RunListFile(platform::ProgramFolderAnsi() + name))
      ReportMissingScript(
          listName, line.number,
          MissingEntryText(*engine, line.text, name, " in the archives nor as a list file on disk", listText));
  }
  return true;
}

// False means only that the list itself could not be read, which RunList then reports as a missing
// entry. A missing script is reported and the remaining lines still run. Lines are resolved
// against the program folder, not the list's own, and run as chunks, so lists do not nest further.
bool CGXGameScript::RunListFile(std::string_view path) {
  lua_State* L = EnsureState();
  auto lines = ReadListFileLines(platform::NativePathAnsi(path));
  if (!lines) return false;
  if (!L) return true;
  const std::string folder = platform::ProgramFolderAnsi();
  const std::string list = ShownPath(path);
  for (const ListLine& line : *lines) {
    const std::string file = folder + line.text;
    if (!platform::FileExists(platform::NativePathAnsi(file)))
      ReportMissingScript(list, line.number, "\"" + line.text + "\" not found");
    else
      RunFileChunk(L, file, line.text);
  }
  return true;
}

// The function and its arguments must already be on the stack, so no state is created here:
// without one the call returns LUA_ERRRUN and logs nothing. Other failures are logged before the
// status is returned.
int CGXGameScript::ProtectedCall(int nargs, int nresults) {
  if (!L_) return LUA_ERRRUN;
  const int status = ProtectedScriptCall(L_, nargs, nresults);
  if (status != 0) LogScriptError(L_);
  return status;
}

void LogScriptError(lua_State* L) { ReportFailedCallback(L); }
