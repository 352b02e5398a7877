// The hand-kept description of the hall's script functions (hall_api.txt):
// what each takes and gives and one line on it, keyed by its table and name.
#pragma once
#include <string>
#include <vector>

namespace luadefs {

struct Param {
  std::string name, type;
};

struct ApiEntry {
  enum class Kind { kTable, kFunction, kValue, kCallback };
  Kind kind = Kind::kTable;
  std::string table, name;  // name empty for a table
  std::vector<Param> params;
  std::vector<Param> results;  // type and, optionally, name
  std::string type;            // of a value
  std::string text;            // the one line
  int line = 0;                // in the description file
};

// The entries of a description text; false with "LINE: why" lines in
// `errors` for lines that do not parse.
bool ParseApiList(const std::string& text, std::vector<ApiEntry>& entries, std::vector<std::string>& errors);

}  // namespace luadefs
