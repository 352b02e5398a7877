// Lua language server (LuaLS) definitions of the hall's script interface,
// made from the functions the client registers and their descriptions.
#pragma once
#include <string>
#include <vector>

#include "api_list.h"
#include "registered.h"

namespace luadefs {

// Every registered function and number value without a description, and
// every description that names nothing registered ("what: why" lines).
// Callbacks are the scripts' own and only described.
std::vector<std::string> Mismatches(const std::vector<ApiEntry>& entries, const Registered& registered);

// The ---@meta file: a class per table, its functions with their
// parameters, results and line, its values as the state holds them, and
// the window callbacks as methods of l_GameWnd.
std::string MetaFile(const std::vector<ApiEntry>& entries, const Registered& registered);

// .luarc.json for a content folder: Lua 5.1 without the standard library
// (the hall state has none), these definitions as its library.
std::string LuarcFile(const std::string& definitionsFolder);

}  // namespace luadefs
