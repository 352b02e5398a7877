// The input of the webpull fuzz targets: an HTTP answer as a server sends
// it, optionally after a line "#resume OFFSET VALIDATOR" that stands for a
// part of OFFSET bytes kept under VALIDATOR by an earlier task.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace webpull_fuzz {

struct FuzzInput {
  std::int64_t resumeOffset = 0;
  std::string validator;
  std::string_view answer;
};

inline FuzzInput SplitInput(std::string_view data, std::int64_t maxOffset) {
  FuzzInput input;
  input.answer = data;
  constexpr std::string_view kResume = "#resume ";
  if (data.substr(0, kResume.size()) != kResume) return input;
  const std::size_t end = data.find('\n');
  if (end == std::string_view::npos) return input;
  std::string_view line = data.substr(kResume.size(), end - kResume.size());
  input.answer = data.substr(end + 1);
  std::int64_t offset = 0;
  while (!line.empty() && line.front() >= '0' && line.front() <= '9') {
    const int digit = line.front() - '0';
    offset = offset > (maxOffset - digit) / 10 ? maxOffset : offset * 10 + digit;
    line.remove_prefix(1);
  }
  if (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  input.resumeOffset = offset;
  input.validator = std::string(line);
  return input;
}

}  // namespace webpull_fuzz
