// What the client registers in a hall state: the global tables and, in
// each, its functions and its number values, read from a real state.
#pragma once
#include <map>
#include <set>
#include <string>

struct lua_State;

namespace luadefs {

struct RegisteredTable {
  std::set<std::string> functions;
  std::map<std::string, double> values;
};
using Registered = std::map<std::string, RegisteredTable>;

// Every global table of `L` (the state holds nothing but the client's).
Registered ReadRegistered(lua_State* L);

}  // namespace luadefs
