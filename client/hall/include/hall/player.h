// The player record as scripts see it: a view over the 271 packed bytes of
// PlayerData (the body of the login reply), read into a table and changed
// one field at a time by key.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "core/records.h"

struct lua_State;

class CGXPlayer {
 public:
  explicit CGXPlayer(core::PlayerData& data) : data_(data) {}
  virtual ~CGXPlayer() = default;
  // Pushes a new table with every key of the record: integers as integers,
  // texts as narrow (ANSI) strings.
  virtual void PushTable(lua_State* L) const;

  // Writes one field: numeric keys read `value` as a decimal integer
  // (leading white space and one sign allowed, reading stops at the first
  // non-digit, no digits give 0, beyond the 32-bit range it saturates) cut to
  // the field's width; "Description" stores at most 21 UTF-16 units and
  // zeroes the rest. Keys are exact, case included. False for a key that is
  // not updatable; nothing changes then.
  bool UpdateByKey(std::string_view key, std::u16string_view value);

  core::PlayerData& Data() { return data_; }

 private:
  core::PlayerData& data_;
};
