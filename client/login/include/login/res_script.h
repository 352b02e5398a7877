// A read-only view of a data script (skins, server list, region and word
// lists): one Lua state, run once, then read table by table.
#pragma once
extern "C" {
#include <lua.h>
}
#include <cstddef>
#include <string>
#include <string_view>
#include "spritekern/values.h"

class CResScript {
 public:
  CResScript() = default;
  virtual ~CResScript();
  CResScript(const CResScript&) = delete;
  CResScript& operator=(const CResScript&) = delete;

  // Runs the bytes as the chunk "res" in a fresh state without libraries.
  // A load or run error writes a debug line naming `shownName` (the archive
  // entry) and its message; globals set before a failure stay.
  bool LoadBuffer(const void* bytes, std::size_t length, std::string_view shownName = {});
  void Close();
  bool IsLoaded() const { return L_ != nullptr; }
  lua_State* State() const { return L_; }

  // Push a global / a field of the table on top; nil is popped and gives false.
  bool PushGlobal(const char* name);
  bool PushField(const char* name);
  void Pop();

  // Fields of the table on top; the stack is left as it was.
  int GetInt(const char* name, int defaultValue);
  // The number of fields of the table on top (0 when it is no table).
  std::size_t FieldCount();
  std::string GetString(const char* name, std::string_view defaultValue);
  std::u16string GetWString(const char* name, std::u16string_view defaultValue);
  // "x,y,w,h" -> left x, top y, right x+w, bottom y+h. False, rectangle
  // untouched, when the field is missing or empty.
  bool GetRect(const char* name, CGXRect& rect);

  // Table traversal: push the table and its first key and value.
  bool FirstOfGlobal(const char* name);
  bool FirstOfField(const char* name);
  // Pop the value and advance; at the end the table is popped too.
  bool NextEntry();
  std::u16string TopAsWString();
  bool TopIsText() const;  // a string or a number

 private:
  bool FirstOfTop();

  lua_State* L_ = nullptr;
};

// The "Rect" text of a skin element: up to four decimal numbers separated by
// commas. Missing numbers leave their edges at zero.
CGXRect ParseSkinRect(std::string_view text);
