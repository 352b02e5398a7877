#include "update/version_compare.h"

#include <climits>
#include <cstdint>

namespace update {
namespace {

// The leading decimal number of a text as the C library's atoi reads it
// (blanks, a sign, digits), held within the range of int.
int LeadingNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > static_cast<std::int64_t>(INT_MAX) + 1) value = static_cast<std::int64_t>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

struct Triple {
  int major, minor, patch;
};

// "a.b.c": major before the first ".", the rest split again into minor and
// patch; a part that is missing on the left is empty (so "5" is 0.0.5).
Triple Split(std::string_view text) {
  std::string_view major, rest = text;
  if (std::size_t dot = text.find('.'); dot != std::string_view::npos) {
    major = text.substr(0, dot);
    rest = text.substr(dot + 1);
  }
  std::string_view minor, patch = rest;
  if (std::size_t dot = rest.find('.'); dot != std::string_view::npos) {
    minor = rest.substr(0, dot);
    patch = rest.substr(dot + 1);
  }
  return {LeadingNumber(major), LeadingNumber(minor), LeadingNumber(patch)};
}

}  // namespace

bool CompareVersions(std::string_view local, std::string_view server) {
  if (local.empty()) return true;
  const Triple l = Split(local);
  const Triple s = Split(server);
  if (l.major != s.major) return l.major < s.major;
  if (l.minor != s.minor) return l.minor < s.minor;
  return l.patch < s.patch;
}

}  // namespace update
