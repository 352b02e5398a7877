#include "definitions.h"

#include <cmath>
#include <map>
#include <set>
#include <sstream>

namespace luadefs {
namespace {

using Kind = ApiEntry::Kind;

std::string Key(const std::string& table, const std::string& name) { return table + "." + name; }

std::string Number(double v) {
  std::ostringstream out;
  if (v == std::floor(v) && std::fabs(v) < 1e15)
    out << static_cast<long long>(v);
  else
    out << v;
  return out.str();
}

void Function(std::ostringstream& out, const ApiEntry& e, const char* separator) {
  out << "\n---" << e.text << "\n";
  for (const Param& p : e.params) out << "---@param " << p.name << " " << p.type << "\n";
  for (const Param& r : e.results) out << "---@return " << r.type << (r.name.empty() ? "" : " " + r.name) << "\n";
  out << "function " << e.table << separator << e.name << "(";
  for (std::size_t k = 0; k < e.params.size(); ++k) out << (k ? ", " : "") << e.params[k].name;
  out << ") end\n";
}

}  // namespace

std::vector<std::string> Mismatches(const std::vector<ApiEntry>& entries, const Registered& registered) {
  std::vector<std::string> out;
  std::set<std::string> described, describedTables;
  for (const ApiEntry& e : entries) {
    const std::string where = "line " + std::to_string(e.line) + ": ";
    if (e.kind == Kind::kTable) {
      describedTables.insert(e.table);
      if (!registered.count(e.table) && e.table != "l_GameWnd")
        out.push_back(where + e.table + " is no table the client registers");
      continue;
    }
    if (e.kind == Kind::kCallback) continue;
    const std::string key = Key(e.table, e.name);
    if (!described.insert(key).second) out.push_back(where + key + " is described twice");
    const auto t = registered.find(e.table);
    const bool present = t != registered.end() && (e.kind == Kind::kFunction ? t->second.functions.count(e.name) != 0
                                                                             : t->second.values.count(e.name) != 0);
    if (!present)
      out.push_back(where + key + " names no " + (e.kind == Kind::kFunction ? "function" : "value") +
                    " the client registers");
  }
  for (const auto& [table, t] : registered) {
    if (!describedTables.count(table)) out.push_back(table + ": a registered table without a table line");
    for (const std::string& f : t.functions)
      if (!described.count(Key(table, f))) out.push_back(Key(table, f) + ": a registered function without a line");
    for (const auto& [v, value] : t.values)
      if (!described.count(Key(table, v))) out.push_back(Key(table, v) + ": a registered value without a line");
  }
  return out;
}

std::string MetaFile(const std::vector<ApiEntry>& entries, const Registered& registered) {
  std::ostringstream out;
  out << "---@meta\n"
         "-- The hall's script interface, for the Lua language server. Made by\n"
         "-- gxluadefs from the functions the client registers; do not edit.\n";
  for (const ApiEntry& e : entries) {
    switch (e.kind) {
      case Kind::kTable:
        out << "\n---" << e.text << "\n---@class " << e.table << "\n" << e.table << " = {}\n";
        break;
      case Kind::kValue: {
        const auto t = registered.find(e.table);
        const double value = t == registered.end() || !t->second.values.count(e.name) ? 0 : t->second.values.at(e.name);
        out << "\n---" << e.text << "\n---@type " << e.type << "\n"
            << e.table << "." << e.name << " = " << Number(value) << "\n";
        break;
      }
      case Kind::kFunction:
        Function(out, e, ".");
        break;
      case Kind::kCallback:
        Function(out, e, ":");
        break;
    }
  }
  return out.str();
}

std::string LuarcFile(const std::string& definitionsFolder) {
  std::ostringstream out;
  out << "{\n"
         "  \"runtime.version\": \"Lua 5.1\",\n"
         "  \"runtime.builtin\": {\n";
  const char* libraries[] = {"basic",  "bit",           "bit32",       "builtin",     "coroutine", "debug", "ffi",
                             "io",     "jit",           "jit.profile", "jit.util",    "math",      "os",    "package",
                             "string", "string.buffer", "table",       "table.clear", "table.new", "utf8"};
  const std::size_t count = sizeof libraries / sizeof *libraries;
  for (std::size_t k = 0; k < count; ++k)
    out << "    \"" << libraries[k] << "\": \"disable\"" << (k + 1 < count ? "," : "") << "\n";
  out << "  },\n"
         "  \"workspace.library\": [\""
      << definitionsFolder
      << "\"],\n"
         "  \"workspace.checkThirdParty\": false\n"
         "}\n";
  return out.str();
}

}  // namespace luadefs
