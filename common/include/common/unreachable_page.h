// The page a web control shows when its own page cannot be loaded: ours, in
// the colours of the window around it, naming the address, instead of the
// web engine's English error page.
#pragma once
#include <cstdint>
#include <string>

namespace common {

// UTF-8 HTML. `background` and `text` are 0xRRGGBB; the address is escaped
// and shown as text, never followed.
std::string UnreachablePageHtml(const std::string& address, std::uint32_t background, std::uint32_t text);

}  // namespace common
