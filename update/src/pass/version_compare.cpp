#include "update/version_compare.h"

#include <cstdint>

#include "common/text.h"

namespace update {
namespace {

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
  return {common::ReadLeadingInt(major), common::ReadLeadingInt(minor), common::ReadLeadingInt(patch)};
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
