// What gxp says about Lua entries: compiled with the Lua 5.1 the client
// runs, through the client's own chunk loader (so precompiled chunks get
// the same checks as in the client).
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace gxptool {

// True for names ending in ".lua" or ".luac" (any case).
bool IsLuaName(std::string_view name);
// The chunk's syntax error as "name:line: message", or "" when it compiles.
// `name` is narrow (ANSI), as the client names the chunk.
std::string CompileError(std::string_view name, std::string_view bytes);
// A note for a source that would show its texts wrongly: "" for none.
std::string CodePageWarning(std::string_view name, std::string_view bytes);

}  // namespace gxptool
