// XML text to nested tables, walked with an explicit stack of open levels
// so that deep input costs neither C stack nor unbounded Lua stack.
#include "script/gx_xml.h"

extern "C" {
#include <lauxlib.h>
}

#include <pugixml.hpp>

#include <climits>
#include <string>
#include <vector>

#include "common/text.h"
#include "platform/codepage.h"

namespace {

// As the DOM's loader by default: comments and processing instructions are
// nodes, whitespace-only text between elements is dropped.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_comments | pugi::parse_pi;

// Decimal value as the C runtime's atoi reads it: leading white space, a
// sign, digits up to the first non-digit; out-of-range values saturate.
lua_Integer LeadingInteger(const char* text) {
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  long long value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
    if (value > INT_MAX) break;
  }
  if (negative) return value > -(long long)INT_MIN ? INT_MIN : -value;
  return value > INT_MAX ? INT_MAX : value;
}

const char* DomName(const pugi::xml_node& node) {
  switch (node.type()) {
    case pugi::node_pcdata:
      return "#text";
    case pugi::node_cdata:
      return "#cdata-section";
    case pugi::node_comment:
      return "#comment";
    default:
      return node.name();
  }
}

void PushNarrow(lua_State* L, const char* utf8) {
  const std::string narrow = platform::Utf8ToAnsi(utf8);
  lua_pushlstring(L, narrow.data(), narrow.size());
}

// An element with attributes is keyed by its attribute "i"; one without "i"
// is keyed by its name, like an element without attributes.
void PushKey(lua_State* L, const pugi::xml_node& node) {
  if (node.first_attribute()) {
    if (pugi::xml_attribute i = node.attribute("i")) {
      lua_pushinteger(L, LeadingInteger(i.value()));
      return;
    }
  }
  PushNarrow(L, DomName(node));
}

bool Refuse(lua_State* L, int top, const std::string& utf8) {
  lua_settop(L, top);
  const std::u16string wide = platform::Utf8ToWide(utf8);
  common::GXTrace(u"有异常的XML:%s！", wide.c_str());
  lua_newtable(L);
  return false;
}

}  // namespace

bool PushXmlTable(lua_State* L, std::string_view xml) {
  const int top = lua_gettop(L);
  const std::string utf8 = platform::AnsiToUtf8(xml);
  pugi::xml_document doc;
  if (!doc.load_buffer(utf8.data(), utf8.size(), kParseOptions, pugi::encoding_utf8))
    return Refuse(L, top, utf8);  // parsing the XML failed
  const pugi::xml_node root = doc.document_element();
  if (!root) return Refuse(L, top, utf8);  // no document element
  if (!lua_checkstack(L, 2 * kXmlMaxLevels + 4)) return Refuse(L, top, utf8);

  // Each open level: its next child here, its key and table on the Lua stack.
  std::vector<pugi::xml_node> levels;
  levels.reserve(kXmlMaxLevels);
  lua_newtable(L);
  levels.push_back(root.first_child());
  while (true) {
    const pugi::xml_node node = levels.back();
    if (!node) {
      levels.pop_back();
      if (levels.empty()) break;
      lua_settable(L, -3);  // the finished table into its parent
      levels.back() = levels.back().next_sibling();
      continue;
    }
    PushKey(L, node);
    const pugi::xml_node first = node.first_child();
    if (first && first.type() != pugi::node_pcdata) {
      if (levels.size() == std::size_t(kXmlMaxLevels)) return Refuse(L, top, utf8);
      lua_newtable(L);
      levels.push_back(first);
      continue;
    }
    if (first)
      PushNarrow(L, first.value());
    else
      lua_pushliteral(L, "");
    lua_settable(L, -3);
    levels.back() = node.next_sibling();
  }
  return true;
}
