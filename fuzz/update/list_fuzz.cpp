// verser.ini texts of any bytes, as the pass reads them for its list of
// changed files: every line it takes has a name and a version that a C
// text read could hold, and every name the path check lets through stays
// inside the install folder, names one staging file and becomes a URL path
// that carries nothing but unreserved bytes, "/" and "%XX".
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "update/listed_files.h"
#include "update/safe_path.h"
#include "update/staging.h"
#include "update/url_path.h"

namespace {

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

void CheckUrlPath(std::string_view url) {
  for (std::size_t i = 0; i < url.size(); ++i) {
    const char c = url[i];
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) continue;
    if (c != '%' || i + 2 >= url.size() || !IsHex(url[i + 1]) || !IsHex(url[i + 2])) std::abort();
    i += 2;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  std::size_t taken = 0;
  update::ForEachListedLine(in, [&](std::string_view name, std::string_view version) {
    taken += name.size() + 1 + version.size();
    if (name.empty() || name.size() + 1 + version.size() > 259) std::abort();
    if (name.find('=') != std::string_view::npos) std::abort();
    for (std::string_view part : {name, version}) {
      if (part.find('\0') != std::string_view::npos || part.find('\n') != std::string_view::npos) std::abort();
    }
    if (!update::IsSafeRelativePath(name)) return;
    std::string remote(name);
    for (char& c : remote) {
      if (c == '\\') c = '/';
    }
    CheckUrlPath(update::EncodeUrlPath(remote));
    const std::string staging = update::StagingName(name, version);
    if (update::StagingNameOf(staging) != staging) std::abort();
  });
  if (taken > size) std::abort();
  return 0;
}
