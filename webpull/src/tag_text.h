// The text of a ".tag" work file: the URL a part was received from and the
// validator the server sent it under, one per line. Read strictly, as it
// may have been cut short by a stop or changed by anyone: a tag that does
// not read back exactly vouches for nothing.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace webpull {

// The longest tag that is read at all (a URL and a validator fit well).
constexpr std::size_t kMaxTagBytes = std::size_t{64} * 1024;

std::string FormatTag(std::string_view url, std::string_view validator);
// True, with `url` and `validator` set, for "URL\nVALIDATOR\n" with a URL of
// visible characters and a validator that can be carried in a header.
bool ParseTag(std::string_view text, std::string& url, std::string& validator);

}  // namespace webpull
