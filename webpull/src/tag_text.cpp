#include "tag_text.h"

#include "http_answer.h"

namespace webpull {
namespace {

// What an escaped URL holds: visible ASCII only.
bool IsUrlText(std::string_view text) {
  if (text.empty()) return false;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c >= 0x7F) return false;
  }
  return true;
}

}  // namespace

std::string FormatTag(std::string_view url, std::string_view validator) {
  std::string text;
  text.reserve(url.size() + validator.size() + 2);
  text.append(url).append(1, '\n').append(validator).append(1, '\n');
  return text;
}

bool ParseTag(std::string_view text, std::string& url, std::string& validator) {
  if (text.size() > kMaxTagBytes) return false;
  const std::size_t first = text.find('\n');
  if (first == std::string_view::npos) return false;
  const std::size_t second = text.find('\n', first + 1);
  if (second == std::string_view::npos || second + 1 != text.size()) return false;
  const std::string_view taggedUrl = text.substr(0, first);
  const std::string_view taggedValidator = text.substr(first + 1, second - first - 1);
  if (!IsUrlText(taggedUrl) || !IsValidatorText(taggedValidator)) return false;
  url = std::string(taggedUrl);
  validator = std::string(taggedValidator);
  return true;
}

}  // namespace webpull
