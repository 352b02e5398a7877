// Command lines of any text, with the platform's quote rules, and the
// client's start-up flags read from them. Splitting, joining and splitting
// again gives the same arguments (wide and in the ANSI code page); any
// arguments, joined (as the client's own command line is rebuilt from
// argv) and split, come back unchanged; the flags see what the split gives.
//
// Input: [mode u8][text]. Mode bit 0: the text is UTF-16 units, else bytes
// as Latin-1 characters; the text is also read as NUL-separated arguments.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/dev_mode.h"
#include "core/startup.h"
#include "platform/codepage.h"
#include "platform/command_line.h"
#include "platform/process.h"

namespace {

std::vector<std::u16string> Separated(std::u16string_view text) {
  std::vector<std::u16string> args;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == u'\0') {
      args.emplace_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return args;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool wide = data[0] & 1;
  std::u16string text;
  for (std::size_t i = 1; i < size; i += wide ? 2 : 1)
    text.push_back(wide ? char16_t(data[i] | (i + 1 < size ? data[i + 1] : 0) << 8) : char16_t(data[i]));

  // A line: split, join and split again gives the same arguments.
  const std::vector<std::u16string> args = platform::SplitCommandLine(text);
  for (const std::u16string& arg : args)
    if (arg.empty() && text.find(u'"') == std::u16string::npos) std::abort();  // only quotes make an empty one
  if (platform::SplitCommandLine(platform::JoinCommandLine(args)) != args) std::abort();
  const bool noUpdate = std::any_of(
      args.begin(), args.end(), [](const std::u16string& a) { return a.size() >= 2 && a[0] == u'-' && a[1] == u'n'; });
  if (core::HasNoUpdateFlag(text) != noUpdate) std::abort();
  if (core::HasUpdateRequestFlag(text) != (std::find(args.begin(), args.end(), u"-u") != args.end())) std::abort();

  // The same line in the ANSI code page.
  if (std::optional<std::string> ansi = platform::WideToAnsi(text)) {
    const std::vector<std::string> narrow = platform::SplitCommandLineA(*ansi);
    if (narrow.size() != args.size()) std::abort();
    if (platform::SplitCommandLineA(platform::JoinCommandLineA(narrow)) != narrow) std::abort();
  }

  // Arguments: joined as the client rebuilds its own command line from argv.
  const std::vector<std::u16string> given = Separated(text);
  std::vector<std::string> utf8 = {"program"};
  for (const std::u16string& arg : given) utf8.push_back(platform::WideToUtf8(arg));
  std::vector<char*> argv;
  for (std::string& arg : utf8) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const std::u16string line = platform::CommandLineAfterProgram(int(utf8.size()), argv.data());
  std::vector<std::u16string> expected;
  for (std::size_t i = 1; i < utf8.size(); ++i) expected.push_back(platform::Utf8ToWide(utf8[i]));
  if (platform::SplitCommandLine(line) != expected) std::abort();
  return 0;
}
