// Debug output: one UTF-8 line on standard error per call, serialised by a
// process-wide lock.
#pragma once
#include <functional>
#include <mutex>
#include <string_view>

namespace platform {

void WriteDebugLine(std::u16string_view line);
void WriteDebugLineUtf8(std::string_view line);
// The lock itself, for callers that must order other work with the output.
std::mutex& DebugOutputLock();
// Every line written from now on is also handed to `copy` (under the lock,
// without its line end); an empty function stops the copying.
void SetDebugLineCopy(std::function<void(std::string_view line)> copy);

}  // namespace platform
