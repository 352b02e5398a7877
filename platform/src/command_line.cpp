// Command-line splitting with the platform's rules. Every argument follows
// the same rules (our command lines never start with a program name, which
// the platform treats differently).
#include "platform/command_line.h"

#include "platform/codepage.h"

namespace platform {
namespace {

template <class Ch>
bool IsSpace(Ch c) {
  return c == Ch(' ') || c == Ch('\t');
}

template <class Ch>
std::vector<std::basic_string<Ch>> Split(std::basic_string_view<Ch> line) {
  std::vector<std::basic_string<Ch>> args;
  std::size_t i = 0;
  const std::size_t n = line.size();
  while (true) {
    while (i < n && IsSpace(line[i])) ++i;
    if (i >= n) break;
    std::basic_string<Ch> arg;
    bool quoted = false;
    while (i < n && (quoted || !IsSpace(line[i]))) {
      Ch c = line[i];
      if (c == Ch('\\')) {
        std::size_t count = 0;
        while (i < n && line[i] == Ch('\\')) ++count, ++i;
        if (i < n && line[i] == Ch('"')) {
          // 2n backslashes and a quote: n backslashes, the quote toggles;
          // 2n+1: n backslashes and a literal quote.
          arg.append(count / 2, Ch('\\'));
          if (count % 2) {
            arg += Ch('"');
            ++i;
          }
        } else {
          arg.append(count, Ch('\\'));
        }
      } else if (c == Ch('"')) {
        if (quoted && i + 1 < n && line[i + 1] == Ch('"')) {
          arg += Ch('"');  // "" inside quotes: a literal quote, still quoted
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        arg += c;
        ++i;
      }
    }
    args.push_back(std::move(arg));
  }
  return args;
}

template <class Ch>
std::basic_string<Ch> Quote(const std::basic_string<Ch>& arg) {
  bool plain = !arg.empty();
  for (Ch c : arg)
    if (IsSpace(c) || c == Ch('"')) plain = false;
  if (plain) return arg;
  std::basic_string<Ch> out(1, Ch('"'));
  std::size_t backslashes = 0;
  for (Ch c : arg) {
    if (c == Ch('\\')) {
      ++backslashes;
      continue;
    }
    if (c == Ch('"')) {
      out.append(backslashes * 2 + 1, Ch('\\'));
    } else {
      out.append(backslashes, Ch('\\'));
    }
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, Ch('\\'));  // they precede the closing quote
  out += Ch('"');
  return out;
}

template <class Ch>
std::basic_string<Ch> Join(const std::vector<std::basic_string<Ch>>& args) {
  std::basic_string<Ch> out;
  for (const auto& arg : args) {
    if (!out.empty()) out += Ch(' ');
    out += Quote(arg);
  }
  return out;
}

}  // namespace

std::vector<std::u16string> SplitCommandLine(std::u16string_view commandLine) { return Split<char16_t>(commandLine); }

std::vector<std::string> SplitCommandLineA(std::string_view commandLine) {
  // Split the wide form: a trail byte of a double-byte character may be a
  // backslash (0x5C) and must not escape a following quote.
  if (std::optional<std::u16string> wide = AnsiToWide(commandLine)) {
    std::vector<std::string> args;
    for (const auto& arg : Split<char16_t>(*wide)) args.push_back(WideToAnsi(arg).value_or(std::string()));
    return args;
  }
  return Split<char>(commandLine);
}

std::u16string JoinCommandLine(const std::vector<std::u16string>& args) { return Join(args); }

std::string JoinCommandLineA(const std::vector<std::string>& args) {
  std::vector<std::u16string> wide;
  for (const auto& arg : args) {
    std::optional<std::u16string> w = AnsiToWide(arg);
    if (!w) return Join(args);
    wide.push_back(std::move(*w));
  }
  return WideToAnsi(Join(wide)).value_or(Join(args));
}

}  // namespace platform
