// Fault injection for tests (--drop): the steps at which the platform drops
// a connection.
#pragma once
#include <string_view>

namespace drop_step {

constexpr std::string_view kAfterConnect = "after-connect";
constexpr std::string_view kAfterLoginReply = "after-login-reply";
constexpr std::string_view kMidServerList = "mid-server-list";
constexpr std::string_view kAfterIdentify = "after-identify";

// One of the steps above, or empty for dropping nothing.
inline bool IsKnown(std::string_view step) {
  return step.empty() || step == kAfterConnect || step == kAfterLoginReply || step == kMidServerList ||
         step == kAfterIdentify;
}

}  // namespace drop_step
