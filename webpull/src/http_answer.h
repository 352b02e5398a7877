// What an HTTP answer says about its body, read strictly from its header
// lines, and whether that body is the file (or the rest of a part) asked
// for. No I/O: the download feeds libcurl's header lines in and follows the
// plan; the fuzzer feeds anything.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace webpull {

struct HttpAnswer {
  long status = 0;  // 0: no status line that reads as one
  std::string etag;
  std::string lastModified;
  std::string contentRange;  // as sent; empty when none
  bool hasContentRange = false;
  std::int64_t contentLength = -1;  // -1: not announced
  bool chunked = false;
  bool headersEnded = false;  // the blank line came; later fields are trailers
  // The first field that cannot be taken as HTTP defines it (a length that
  // is no number or contradicts another, a coding we did not ask for);
  // empty when none. Such an answer is never the file.
  std::string fault;
};

// Takes one header line as libcurl hands it over, line end included: a
// status line starts a new answer (after a 1xx or a redirect), a field
// fills `answer` in, the blank line ends the fields.
void ReadHeaderLine(std::string_view line, HttpAnswer& answer);

// A decimal length: digits only, at most INT64_MAX.
std::optional<std::int64_t> ParseLength(std::string_view digits);

// "bytes FIRST-LAST/TOTAL" with LAST >= FIRST; `total` is -1 for "*".
struct ByteRange {
  std::int64_t first = 0;
  std::int64_t last = 0;
  std::int64_t total = -1;
};
bool ParseContentRange(std::string_view value, ByteRange& range);

// Whether a validator can be carried in an If-Range field and a tag line:
// not empty, bounded, no control bytes.
bool IsValidatorText(std::string_view text);
// The validator an answer can be resumed under (a strong ETag, else its
// Last-Modified date); empty when it has none that can be carried.
std::string ValidatorOf(const HttpAnswer& answer);

enum class BodyUse {
  Whole,        // the whole file: the part starts over with this body
  Rest,         // the rest of the part, from its end
  StartOver,    // a range that does not continue the part: ask for the whole file
  Refuse,       // not the file: this attempt fails
  NotModified,  // 304 to a conditional request: the caller's copy is current
};
struct BodyPlan {
  BodyUse use = BodyUse::Refuse;
  std::int64_t expected = -1;  // body bytes that make it whole; -1: the last chunk does
  std::int64_t total = 0;      // size of the whole file; 0 when not known
  std::string why;             // for StartOver and Refuse
};

// What to do with the body of `answer`, given to a request for the rest
// from `resumeOffset` (0: for the whole file) of a part kept under
// `partValidator`. Only a request that carried a condition (`conditional`)
// can be answered by a 304; to any other it is no answer.
BodyPlan PlanBody(const HttpAnswer& answer, std::int64_t resumeOffset, const std::string& partValidator,
                  bool conditional = false);

// Whether `bodyBytes`, a body that libcurl saw to its end, is all the plan asks.
bool BodyIsWhole(const BodyPlan& plan, std::int64_t bodyBytes);

}  // namespace webpull
