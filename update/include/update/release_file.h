// RELEASE, the release's order and lifetime at the root of an update server
// folder, listed in SHA256SUMS so that the signature covers it:
//   serial=N\n                           N decimal, 0 to 10^18 - 1, no sign or leading zero
//   expires=YYYY-MM-DDTHH:MM:SSZ\n       optional; UTC
// Lines of other keys are passed over (later releases may add some); any
// line that is not KEY=VALUE, a key given twice, or a bad value refuses the
// file as a whole.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace update {

inline constexpr std::string_view kReleaseName = "RELEASE";

struct ReleaseInfo {
  std::uint64_t serial = 0;
  std::optional<std::int64_t> expires;  // seconds since 1970-01-01T00:00:00Z

  static std::optional<ReleaseInfo> Parse(std::string_view text, std::string* error = nullptr);
  std::string Format() const;
};

// "YYYY-MM-DDTHH:MM:SSZ" for years 1970 to 9999, and back.
std::optional<std::int64_t> ParseUtcTime(std::string_view text);
std::string FormatUtcTime(std::int64_t secondsSinceEpoch);

// Whether a release may replace the one accepted last (serial
// `lastAccepted`, none when no release with a serial was accepted yet) at
// `now` (seconds since 1970): nullopt when it may, otherwise why not. An
// equal serial is the same release again and may.
std::optional<std::string> RefuseRelease(const std::optional<ReleaseInfo>& release,
                                         std::optional<std::uint64_t> lastAccepted, std::int64_t now);

}  // namespace update
