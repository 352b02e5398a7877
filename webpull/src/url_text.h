// URLs as callers write them: file names may hold blanks or ANSI bytes that
// a URL cannot carry as they are.
#pragma once
#include <string>
#include <string_view>

namespace webpull {

// Percent-encodes the bytes that may not stand in a URL (controls, blanks,
// bytes above 0x7E and " < > \ ^ ` { | }); everything else, '%' included,
// is kept, so an address that is already encoded stays as it is.
std::string EscapeUrl(std::string_view url);

}  // namespace webpull
