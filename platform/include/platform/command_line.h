// Splitting and building command lines with the platform's quote rules
// (backslashes are literal unless they precede a quote; 2n backslashes and a
// quote give n backslashes and toggle quoting; 2n+1 give n and a literal quote;
// "" inside quotes gives a literal quote).
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace platform {

std::vector<std::u16string> SplitCommandLine(std::u16string_view commandLine);
std::vector<std::string> SplitCommandLineA(std::string_view commandLine);

// Joins arguments so that SplitCommandLine gives them back.
std::u16string JoinCommandLine(const std::vector<std::u16string>& args);
std::string JoinCommandLineA(const std::vector<std::string>& args);

}  // namespace platform
