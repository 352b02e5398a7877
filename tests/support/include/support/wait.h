// Waiting for a condition instead of sleeping a fixed time. The limits are
// generous: a loaded machine may run other threads and processes late.
#pragma once
#include <chrono>
#include <functional>

namespace testsupport {

// Checks `done` every few milliseconds until it holds or `limit` has passed;
// for results of other threads and processes. Returns whether it held.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(60));

// The same, running the thread's Qt events between the checks: for results
// that arrive through the event loop.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(60));

}  // namespace testsupport
