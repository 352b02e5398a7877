// Version texts of the update lists: up to three decimal components
// separated by "." (1.0.12).
#pragma once
#include <string_view>

namespace update {

// True when `local` is older than `server` (always when `local` is empty).
// A text with fewer parts counts from the right: 5 is 0.0.5, 1.2 is 1.0.2;
// a fourth part is ignored. Parts without leading digits count as 0.
bool CompareVersions(std::string_view local, std::string_view server);

}  // namespace update
