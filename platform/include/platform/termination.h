// Termination requests from outside (SIGTERM, SIGINT, SIGHUP: the session
// ends, a service manager or a test stops the program) become a call on the
// user-interface thread, so the program can end in its normal order instead
// of dying with its stores and lock half released.
#pragma once
#include <functional>

namespace platform {

// Starts catching the signals; call it first thing in main. A request that
// arrives before OnTerminationRequest is kept and handed over then.
bool CatchTerminationRequests();

// Needs a Qt application; the handler runs on its thread. A second call
// replaces the handler. Returns false when the signals cannot be watched.
bool OnTerminationRequest(std::function<void()> handler);

// True once a request has arrived (after CatchTerminationRequests), for
// code that waits outside an event loop and must not go on waiting.
bool TerminationRequested();

// A stop must not wait for a person: ends every modal dialog that runs (each
// as if cancelled, innermost loops included) and keeps new ones from
// opening for the rest of the run. UI thread.
void EndModalDialogsForStop();
// True once EndModalDialogsForStop ran: modal dialogs answer at once with
// their cancel result instead of opening.
bool ModalDialogsRefused();
// Tests that go on in the same process after a stop.
void AllowModalDialogsAgainForTesting();

}  // namespace platform
