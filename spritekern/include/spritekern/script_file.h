// The engine's script helpers: a list runner and the text formats of
// colours and rectangles that scripts hand to the engine.
//
// Colour text (GetColor):
//   "#AARRGGBB", "0xAARRGGBB"  hexadecimal ARGB, each byte / 255;
//   "#RRGGBB", "0xRRGGBB"      the same with alpha 1;
//   "r,g,b,a" or "r,g,b"       decimal numbers taken as the components as
//                              written (1 is full), alpha 1 when absent;
//                              negative values are kept (a particle colour
//                              with red below 0 keeps the sprite's colour).
//   Spaces around the parts are allowed.
//
// Rectangle text (GetRect): "x,y,w,h", decimal numbers (fractions allowed):
//   left = x, top = y, right = x + w, bottom = y + h. Fewer numbers set only
//   the edges their numbers give (left, top, right, bottom in that order);
//   the other edges keep their value. The same form the skins use.
//
// Both return false, leaving the value untouched, when the text holds no
// number at all or a part is not a number.
#pragma once
#include <cstddef>
#include <string_view>
#include "spritekern/values.h"

struct lua_State;

class CGXScriptFile {
 public:
  // Runs a list text in `L` through the live engine's archives: each line
  // (lines end at CR; a name containing ".lua" is looked up as ".luac") is
  // read from the mounted archives, loaded as a chunk named by the line and
  // called with no arguments; missing entries and script errors are
  // skipped. False when there is no engine (nothing runs), true otherwise.
  static bool LoadListBuffer(lua_State* L, const void* bytes, std::size_t length);

  static bool GetColor(std::string_view text, CGXColor& out);
  static bool GetRect(std::string_view text, CGXRect& out);
};
