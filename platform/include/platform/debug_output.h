// Debug output: one UTF-8 line on standard error per call, serialised by a
// process-wide lock.
#pragma once
#include <mutex>
#include <string_view>

namespace platform {

void WriteDebugLine(std::u16string_view line);
void WriteDebugLineUtf8(std::string_view line);
// The lock itself, for callers that must order other work with the output.
std::mutex& DebugOutputLock();

}  // namespace platform
