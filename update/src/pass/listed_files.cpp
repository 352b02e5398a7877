#include "update/listed_files.h"

#include <algorithm>

namespace update {
namespace {

// The room of a line of verser.ini, terminator included.
constexpr std::size_t kLineRoom = 260;

// One line as a C text-mode read with a 260-byte buffer gives it: at most
// 259 bytes, the line feed kept when it fits, CR LF read as LF. The rest of
// a longer line comes as the next line.
bool ReadTextLine(std::istream& in, std::string& line) {
  line.clear();
  while (line.size() < kLineRoom - 1) {
    int c = in.get();
    if (c == std::char_traits<char>::eof()) break;
    if (c == '\r' && in.peek() == '\n') c = in.get();
    line += static_cast<char>(c);
    if (c == '\n') break;
  }
  return !line.empty();
}

}  // namespace

void ForEachListedLine(std::istream& in,
                       const std::function<void(std::string_view name, std::string_view version)>& take) {
  std::string line;
  while (ReadTextLine(in, line)) {
    // The line is a C text: a zero byte in a damaged file ends it there.
    line.resize(std::min(line.size(), line.find('\0')));
    if (!line.empty() && line.back() == '\n') line.pop_back();
    const std::size_t equals = line.find('=');
    if (line.empty() || equals == std::string::npos || equals == 0) continue;
    const std::string_view text(line);
    take(text.substr(0, equals), text.substr(equals + 1));
  }
}

}  // namespace update
