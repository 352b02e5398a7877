// What gxp says about Lua entries: compiled with the Lua 5.1 the client
// runs, through the client's own chunk loader (so precompiled chunks get
// the same checks as in the client).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gxptool {

// True for names ending in ".lua" or ".luac" (any case).
bool IsLuaName(std::string_view name);
// The chunk's syntax error as "name:line: message", or "" when it compiles.
// `name` is narrow (ANSI), as the client names the chunk.
std::string CompileError(std::string_view name, std::string_view bytes);
// Source compiled to a precompiled chunk in the layout of the original
// 32-bit platform (4-byte size_t; the client translates it), debug lines
// kept so error lines still name lines. False with the error line.
bool Compile(std::string_view name, std::string_view source, std::vector<std::uint8_t>& out, std::string& error);
// A note for a source that would show its texts wrongly: "" for none.
std::string CodePageWarning(std::string_view name, std::string_view bytes);

}  // namespace gxptool
