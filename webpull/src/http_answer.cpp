#include "http_answer.h"

#include <cctype>
#include <limits>

namespace webpull {
namespace {

constexpr std::size_t kMaxValidator = 1024;

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "HTTP/x SSS[ reason]": the three-digit code, or 0.
long ParseStatus(std::string_view line) {
  const std::size_t blank = line.find(' ');
  if (blank == std::string_view::npos) return 0;
  const std::string_view rest = line.substr(blank + 1);
  if (rest.size() < 3 || !IsDigit(rest[0]) || !IsDigit(rest[1]) || !IsDigit(rest[2])) return 0;
  if (rest.size() > 3 && rest[3] != ' ') return 0;
  return (rest[0] - '0') * 100 + (rest[1] - '0') * 10 + (rest[2] - '0');
}

void Fault(HttpAnswer& answer, const char* what) {
  if (answer.fault.empty()) answer.fault = what;
}

// Calls `each` with every comma-separated item of a field, trimmed and in
// lower case.
template <typename F>
void ForEachItem(std::string_view value, F&& each) {
  while (true) {
    const std::size_t comma = value.find(',');
    each(Lower(Trimmed(value.substr(0, comma))), comma == std::string_view::npos);
    if (comma == std::string_view::npos) return;
    value.remove_prefix(comma + 1);
  }
}

void ReadField(std::string_view name, std::string_view value, HttpAnswer& answer) {
  const std::string key = Lower(name);
  if (key == "etag") {
    answer.etag = std::string(value);
  } else if (key == "last-modified") {
    answer.lastModified = std::string(value);
  } else if (key == "content-range") {
    if (answer.hasContentRange && answer.contentRange != value) Fault(answer, "two Content-Range fields differ");
    answer.contentRange = std::string(value);
    answer.hasContentRange = true;
  } else if (key == "content-length") {
    const std::optional<std::int64_t> length = ParseLength(value);
    if (!length) {
      Fault(answer, "Content-Length is not a length");
    } else if (answer.contentLength >= 0 && answer.contentLength != *length) {
      Fault(answer, "two Content-Length fields differ");
    } else {
      answer.contentLength = *length;
    }
  } else if (key == "transfer-encoding") {
    // Only chunked framing is undone here; any other coding would leave the
    // body encoded.
    ForEachItem(value, [&answer](const std::string& coding, bool last) {
      if (coding == "chunked" && last) {
        answer.chunked = true;
      } else if (coding != "identity") {
        Fault(answer, "a transfer coding other than chunked");
      }
    });
  } else if (key == "content-encoding") {
    // Asked for as identity: a compressed body is not the file.
    ForEachItem(value, [&answer](const std::string& coding, bool) {
      if (coding != "identity") Fault(answer, "an encoded body (Content-Encoding)");
    });
  }
}

}  // namespace

void ReadHeaderLine(std::string_view line, HttpAnswer& answer) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.substr(0, 5) == "HTTP/") {
    answer = {};
    answer.status = ParseStatus(line);
    return;
  }
  if (answer.headersEnded) return;  // trailers never change how the body is framed
  if (line.empty()) {
    answer.headersEnded = true;
    return;
  }
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return;
  ReadField(line.substr(0, colon), Trimmed(line.substr(colon + 1)), answer);
}

std::optional<std::int64_t> ParseLength(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : digits) {
    if (!IsDigit(c)) return std::nullopt;
    const int digit = c - '0';
    if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

bool ParseContentRange(std::string_view value, ByteRange& range) {
  if (value.substr(0, 6) != "bytes ") return false;
  value.remove_prefix(6);
  const std::size_t dash = value.find('-');
  const std::size_t slash = value.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) return false;
  const std::optional<std::int64_t> first = ParseLength(value.substr(0, dash));
  const std::optional<std::int64_t> last = ParseLength(value.substr(dash + 1, slash - dash - 1));
  if (!first || !last || *last < *first) return false;
  std::int64_t whole = -1;
  const std::string_view total = value.substr(slash + 1);
  if (total != "*") {
    const std::optional<std::int64_t> parsed = ParseLength(total);
    if (!parsed || *parsed <= *last) return false;  // the range lies inside the file
    whole = *parsed;
  }
  range = ByteRange{*first, *last, whole};
  return true;
}

bool IsValidatorText(std::string_view text) {
  if (text.empty() || text.size() > kMaxValidator) return false;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  }
  return true;
}

std::string ValidatorOf(const HttpAnswer& answer) {
  if (IsValidatorText(answer.etag) && answer.etag.rfind("W/", 0) != 0) return answer.etag;
  if (IsValidatorText(answer.lastModified)) return answer.lastModified;
  return {};
}

BodyPlan PlanBody(const HttpAnswer& answer, std::int64_t resumeOffset, const std::string& partValidator,
                  bool conditional) {
  BodyPlan plan;
  if (!answer.fault.empty()) {
    plan.why = answer.fault;
    return plan;
  }
  if (answer.status == 304) {
    if (conditional) {
      plan.use = BodyUse::NotModified;
    } else {
      plan.why = "a 304 to a request without a condition";
    }
    return plan;
  }
  if (answer.status == 200) {
    // Without a length (or chunks) the end of the body cannot be told
    // from a cut connection.
    if (!answer.chunked && answer.contentLength < 0) {
      plan.why = "a body without a length";
      return plan;
    }
    plan.use = BodyUse::Whole;
    plan.expected = answer.contentLength;
    plan.total = answer.contentLength > 0 ? answer.contentLength : 0;
    return plan;
  }
  if (answer.status != 206) {
    plan.why = "a status that is not the file";
    return plan;
  }
  if (resumeOffset <= 0) {
    plan.why = "a part that was not asked for";
    return plan;
  }
  // Only the rest of the very file the part came from, up to its end,
  // continues the part.
  plan.use = BodyUse::StartOver;
  ByteRange range;
  const bool single = answer.hasContentRange && ParseContentRange(answer.contentRange, range);
  const std::string validator = ValidatorOf(answer);
  if (!single) {
    plan.why = "no single byte range";
  } else if (range.first != resumeOffset) {
    plan.why = "a range that does not start at the end of the part";
  } else if (range.total < 0 || range.last != range.total - 1) {
    plan.why = "a range that does not reach the end of the file";
  } else if (answer.contentLength >= 0 && answer.contentLength != range.last - range.first + 1) {
    plan.why = "a Content-Length other than the range's";
  } else if (!validator.empty() && validator != partValidator) {
    plan.why = "a range of another version of the file";
  } else {
    plan.use = BodyUse::Rest;
    plan.expected = range.last - range.first + 1;
    plan.total = range.total;
    plan.why.clear();
  }
  return plan;
}

bool BodyIsWhole(const BodyPlan& plan, std::int64_t bodyBytes) {
  // NotModified carries no file at all: never a whole body.
  if (plan.use != BodyUse::Whole && plan.use != BodyUse::Rest) return false;
  return plan.expected < 0 || bodyBytes == plan.expected;
}

}  // namespace webpull
