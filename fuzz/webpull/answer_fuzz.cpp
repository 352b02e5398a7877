// The readers of webpull's answers on any bytes: header lines as libcurl
// hands them over, Content-Range, lengths and tag files, and the plan made
// of them, which must never continue a part with a range that does not add
// up nor take anything but a 200 or a fitting 206 as the file.
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "http_answer.h"
#include "tag_text.h"

using namespace webpull;

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

void CheckPlan(const HttpAnswer& answer, std::int64_t offset, const std::string& validator, std::int64_t bodyBytes) {
  const BodyPlan plan = PlanBody(answer, offset, validator);
  switch (plan.use) {
    case BodyUse::Whole:
      Require(answer.status == 200 && answer.fault.empty());
      Require(answer.chunked || answer.contentLength >= 0);
      Require(plan.expected == answer.contentLength);
      break;
    case BodyUse::Rest: {
      Require(answer.status == 206 && answer.fault.empty() && offset > 0);
      Require(plan.expected > 0 && plan.total > 0);
      std::int64_t end = 0;
      Require(!__builtin_add_overflow(offset, plan.expected, &end) && end == plan.total);
      const std::string answered = ValidatorOf(answer);
      Require(answered.empty() || answered == validator);
      break;
    }
    case BodyUse::StartOver:
      Require(answer.status == 206 && offset > 0);
      break;
    case BodyUse::Refuse:
      Require(!plan.why.empty());
      break;
    case BodyUse::NotModified:  // only to a request that carried a condition
      Require(false);
      break;
  }
  if (BodyIsWhole(plan, bodyBytes)) {
    Require(plan.use == BodyUse::Whole || plan.use == BodyUse::Rest);
    Require(plan.expected < 0 || plan.expected == bodyBytes);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const webpull_fuzz::FuzzInput input = webpull_fuzz::SplitInput(bytes, std::numeric_limits<std::int64_t>::max());

  // Header lines up to the blank line, then the body; every later line is
  // also handed over, as trailers of a chunked body would be.
  HttpAnswer answer;
  std::string_view rest = input.answer;
  std::int64_t bodyStart = -1;
  std::int64_t at = 0;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end == std::string_view::npos ? rest.size() : end + 1);
    ReadHeaderLine(line, answer);
    at += static_cast<std::int64_t>(line.size());
    if (bodyStart < 0 && answer.headersEnded) bodyStart = at;
    rest.remove_prefix(line.size());
  }
  const std::int64_t bodyBytes = bodyStart < 0 ? 0 : static_cast<std::int64_t>(input.answer.size()) - bodyStart;
  CheckPlan(answer, input.resumeOffset, input.validator, bodyBytes);

  ByteRange range;
  if (ParseContentRange(answer.contentRange, range)) {
    Require(range.first >= 0 && range.first <= range.last);
    Require(range.total < 0 || range.last < range.total);
  }
  if (const std::optional<std::int64_t> length = ParseLength(bytes)) Require(*length >= 0);

  // A tag reads back only as what would have been written for it.
  std::string url;
  std::string validator;
  if (ParseTag(bytes, url, validator)) Require(FormatTag(url, validator) == bytes && IsValidatorText(validator));
  return 0;
}
