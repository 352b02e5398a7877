// Server paths as they go into a download URL. A listed name may hold any
// byte of the ANSI code page; the server's file is named by the name's UTF-8
// form, so that form is what the URL carries, each byte outside the
// unreserved characters percent-encoded ("#", "?", "%" and blanks would
// otherwise end or bend the path).
#pragma once
#include <string>
#include <string_view>

namespace update {

// `ansiPath` with "/" between its segments (ANSI code page) as the path part
// of a URL: each segment's UTF-8 form, percent-encoded but for A-Z a-z 0-9
// "-" "." "_" "~"; the "/" separators stay.
std::string EncodeUrlPath(std::string_view ansiPath);

}  // namespace update
