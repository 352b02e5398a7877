// The options record (the 44 bytes of "info.db") as scripts see it.
#pragma once
#include <string>

#include "stores/options_record.h"

struct lua_State;

class CGXOptions {
 public:
  explicit CGXOptions(OptionsData& data) : data_(data) {}

  // The table of GXGame.OpationInfo: every stored key (the three sound
  // switches as booleans, the other one-byte switches as integers, szPass as
  // narrow text) plus WndSize ("%dX%d" of width and height) and UseNet and
  // UseGXPFile, both true.
  void PushTable(lua_State* L) const;
  // Reads the table at `index` into the record as GXGame.SaveOpation does:
  // b-keys as booleans, n-keys as integers, szPass as text (its first 7
  // UTF-16 units); absent keys read as false, 0 or empty.
  void ReadTable(lua_State* L, int index);

  std::u16string Password() const;  // szPass
  OptionsData& Data() { return data_; }

 private:
  OptionsData& data_;
};
