// Relative paths of any bytes (listed names, game names and parts of the
// command line): the check lets none through that could leave the folder
// it is joined to, as the original platform reads names (trailing blanks
// and dots vanish, so ".. " is ".."), and the URL form of a path decodes
// back to the path's UTF-8 form.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/codepage.h"
#include "update/safe_path.h"
#include "update/url_path.h"

namespace {

int HexValue(char c) { return c >= '0' && c <= '9' ? c - '0' : c - 'A' + 10; }

std::string Decode(std::string_view url) {
  std::string out;
  for (std::size_t i = 0; i < url.size(); ++i) {
    if (url[i] != '%') {
      out += url[i];
      continue;
    }
    if (i + 2 >= url.size()) std::abort();
    out += static_cast<char>(HexValue(url[i + 1]) * 16 + HexValue(url[i + 2]));
    i += 2;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  if (update::IsSafeRelativePath(path)) {
    if (path.empty() || path.front() == '/' || path.front() == '\\' || path.find(':') != std::string_view::npos) {
      std::abort();
    }
    std::size_t start = 0;
    while (start <= path.size()) {
      std::size_t end = path.find_first_of("\\/", start);
      if (end == std::string_view::npos) end = path.size();
      std::string_view part = path.substr(start, end - start);
      while (!part.empty() && (part.back() == ' ' || part.back() == '.')) part.remove_suffix(1);
      // A part that is only dots and blanks, with two dots among them, is "..".
      const std::string_view whole = path.substr(start, end - start);
      if (part.empty() && whole.find("..") != std::string_view::npos) std::abort();
      start = end + 1;
    }
  }
  const std::string url = update::EncodeUrlPath(path);
  if (Decode(url) != platform::AnsiToUtf8(path)) std::abort();
  return 0;
}
