// The two loops of a client run, on Qt's event loop of the UI thread.
#pragma once
#include <chrono>
#include <functional>

namespace platform {

// Wakes a running loop from any thread (the event queue calls it on a post).
// Wakes that arrive while one is still on its way are merged into it.
void WakeLoop();

// Runs Qt events until PostQuitMessage. `afterPass` runs once at the start,
// after every pass of events and after every WakeLoop. Waits for events;
// never spins. Neither loop runs its callback while a nested loop that is
// not one of ours (a modal dialog) runs inside it, and never re-enters it.
// Returns the quit code. Both loops need a QCoreApplication; without one
// they return -1 at once. A quit posted while no loop runs ends the next
// loop at once (its callback does not run).
int RunPollingLoop(const std::function<void()>& afterPass);

// Runs Qt events until PostQuitMessage or until `onFrame` returns false
// (then returns 0); `onFrame` runs at once and then every `period` on a
// precise timer.
int RunFrameLoop(std::chrono::milliseconds period, const std::function<bool()>& onFrame);

// Waits on the UI thread for work done on another thread without freezing
// the windows: runs Qt events other than user input (which waits for after
// the wait) until `finished()` is true, and calls `everyPeriod` every
// `period`. Window messages posted meanwhile and the passes and frames of
// the loops above are held until it returns, so what they do keeps its
// order around the call. `finished` is checked every period and on
// WakeWaits. Returns false at once when not called on the thread of a
// QCoreApplication: nothing can run there, the caller has to block.
bool WaitKeepingWindowsAlive(const std::function<bool()>& finished, std::chrono::milliseconds period,
                             const std::function<void()>& everyPeriod);
// Makes the running waits check `finished` now (any thread).
void WakeWaits();
// Whether the caller runs on the thread of the QCoreApplication.
bool OnUiThread();

}  // namespace platform
