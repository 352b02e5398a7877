#include "api_list.h"

#include <sstream>

namespace luadefs {
namespace {

std::string Trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

std::vector<std::string> SplitCommas(const std::string& s) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, ',')) parts.push_back(Trim(part));
  return parts;
}

// "TABLE.NAME" into its two halves.
bool SplitName(const std::string& full, std::string& table, std::string& name) {
  const auto dot = full.find('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == full.size()) return false;
  table = full.substr(0, dot);
  name = full.substr(dot + 1);
  return true;
}

// "name: type" (parameters) or "type [name]" (results).
bool ParseParams(const std::string& list, bool results, std::vector<Param>& out) {
  if (Trim(list).empty()) return true;
  for (const std::string& part : SplitCommas(list)) {
    Param p;
    if (results) {
      const auto space = part.find(' ');
      p.type = Trim(part.substr(0, space));
      if (space != std::string::npos) p.name = Trim(part.substr(space));
    } else {
      const auto colon = part.find(':');
      if (colon == std::string::npos) return false;
      p.name = Trim(part.substr(0, colon));
      p.type = Trim(part.substr(colon + 1));
    }
    if (p.type.empty() || (!results && p.name.empty())) return false;
    out.push_back(std::move(p));
  }
  return true;
}

bool ParseLine(const std::string& line, ApiEntry& e) {
  const auto bar = line.find(" | ");
  if (bar == std::string::npos) return false;
  e.text = Trim(line.substr(bar + 3));
  std::string head = Trim(line.substr(0, bar));
  const auto space = head.find(' ');
  if (space == std::string::npos) return false;
  const std::string kind = head.substr(0, space);
  std::string rest = Trim(head.substr(space + 1));
  if (kind == "table") {
    e.kind = ApiEntry::Kind::kTable;
    e.table = rest;
    return !rest.empty() && rest.find_first_of(" .(") == std::string::npos;
  }
  if (kind == "value") {
    e.kind = ApiEntry::Kind::kValue;
    const auto colon = rest.find(':');
    if (colon == std::string::npos) return false;
    e.type = Trim(rest.substr(colon + 1));
    return !e.type.empty() && SplitName(Trim(rest.substr(0, colon)), e.table, e.name);
  }
  if (kind != "function" && kind != "callback") return false;
  e.kind = kind == "function" ? ApiEntry::Kind::kFunction : ApiEntry::Kind::kCallback;
  const auto open = rest.find('('), close = rest.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  if (!SplitName(Trim(rest.substr(0, open)), e.table, e.name)) return false;
  if (!ParseParams(rest.substr(open + 1, close - open - 1), false, e.params)) return false;
  std::string after = Trim(rest.substr(close + 1));
  if (after.empty()) return true;
  if (after[0] != ':') return false;
  return ParseParams(after.substr(1), true, e.results) && !e.results.empty();
}

}  // namespace

bool ParseApiList(const std::string& text, std::vector<ApiEntry>& entries, std::vector<std::string>& errors) {
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    ApiEntry e;
    e.line = number;
    if (ParseLine(line, e))
      entries.push_back(std::move(e));
    else
      errors.push_back(std::to_string(number) + ": not a table, function, value or callback line");
  }
  return errors.empty();
}

}  // namespace luadefs
