// Window handles and window messages. A handle is a nonzero id in a
// process-wide registry; a window registers a handler for its messages on the
// user-interface thread. PostWindowMessage works from any thread: the message
// is queued to the UI thread (Qt's event loop) and dropped when it arrives
// for a null or destroyed handle. SendWindowMessage calls the handler at once
// on the UI thread; from another thread it waits until the UI thread has
// handled the message. Posts need the QCoreApplication: one made before it
// exists is dropped (and reports false). A WM_QUIT_MESSAGE posted to a window
// acts as PostQuitMessage(wParam) when it arrives.
#pragma once
#include <cstdint>
#include <functional>

namespace platform {

using WindowHandle = std::uint32_t;  // 0 is the null handle
using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using MessageHandler = std::function<std::intptr_t(std::uint32_t msg, WParam, LParam)>;

constexpr std::uint32_t WM_CLOSE_MESSAGE = 0x0010;
constexpr std::uint32_t WM_COMMAND_MESSAGE = 0x0111;  // wParam: the command number
constexpr std::uint32_t WM_QUIT_MESSAGE = 0x0012;
constexpr std::uint32_t WM_USER_BASE = 0x0400;

WindowHandle RegisterWindow(MessageHandler handler);
void UnregisterWindow(WindowHandle handle);
bool IsWindowAlive(WindowHandle handle);

// Returns false when the handle is null or unknown at the time of posting.
bool PostWindowMessage(WindowHandle handle, std::uint32_t msg, WParam w, LParam l);
// The same; `afterwards` runs on the UI thread once the message has been
// handled or dropped (a handle destroyed meanwhile). It does not run when
// the post fails.
bool PostWindowMessage(WindowHandle handle, std::uint32_t msg, WParam w, LParam l, std::function<void()> afterwards);
// Runs `call` on the UI thread (any thread may post) in the order of the
// posted window messages, held with them (below). False without a
// QCoreApplication: nothing is posted.
bool PostToUiThread(std::function<void()> call);
// Returns the handler's result, 0 for a null or unknown handle.
std::intptr_t SendWindowMessage(WindowHandle handle, std::uint32_t msg, WParam w, LParam l);

// UI thread: from HoldPostedMessages until the matching release (the calls
// nest), posted messages that arrive are kept; afterwards they are
// delivered in the order they were posted, before any posted later.
void HoldPostedMessages();
void ReleasePostedMessages();

// The thread's quit message: the innermost running loop of message_loop.h
// ends on it; with none running, the next one does. Callable from any thread.
void PostQuitMessage(int exitCode);

}  // namespace platform
