// The lines of verser.ini as the pass reads them to build its list of
// changed files: C text-mode reads of at most 259 bytes.
#pragma once
#include <functional>
#include <istream>
#include <string>
#include <string_view>

namespace update {

// Calls `take` with the name (the text before the first "=") and the version
// (the rest of the line exactly as read, blanks included) of every line
// that has both; empty lines and lines whose "=" is missing or stands first
// are passed over. A line is cut at a zero byte, loses one line feed, CR LF
// reads as LF, and the rest of a line longer than 259 bytes is read as a
// line of its own. Names are not checked here (see safe_path.h).
void ForEachListedLine(std::istream& in,
                       const std::function<void(std::string_view name, std::string_view version)>& take);

}  // namespace update
