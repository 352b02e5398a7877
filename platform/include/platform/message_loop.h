// The two loops of a client run, on Qt's event loop of the UI thread.
#pragma once
#include <chrono>
#include <functional>

namespace platform {

// Wakes a running loop from any thread (the event queue calls it on a post).
void WakeLoop();

// Runs Qt events until PostQuitMessage. After every pass of events (and after
// every WakeLoop) `afterPass` runs. Waits for events; never spins.
// Returns the quit code.
int RunPollingLoop(const std::function<void()>& afterPass);

// Runs Qt events until PostQuitMessage or until `onFrame` returns false;
// `onFrame` runs every `period` on a precise timer.
int RunFrameLoop(std::chrono::milliseconds period, const std::function<bool()>& onFrame);

}  // namespace platform
