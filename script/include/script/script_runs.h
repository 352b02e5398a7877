// Scripts that scripts run: the work behind GXGame.DoGXPScript,
// DoFileScript, DoStringScript and DoPacketScript. Each runs in the calling
// state, reports nothing and leaves the stack as it found it.
#pragma once
#include <string_view>

struct lua_State;

// The entry of `name` in the engine's archives, run under that name. False
// without an engine, when the entry is missing or does not compile or run.
bool RunArchiveScript(lua_State* L, std::string_view name);
// RunArchiveScript, else the file program folder + name from disk.
bool RunFileScript(lua_State* L, std::string_view name);
// Source text run as a chunk named by the text; a precompiled chunk is
// refused with an error line.
bool RunStringScript(lua_State* L, std::string_view text);
// A list: from the archives through the engine's list runner, else the list
// file of that name on disk (current folder) whose lines name files (current
// folder too).
void RunPacketScript(lua_State* L, std::string_view name);
