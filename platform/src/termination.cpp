#include "platform/termination.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>

namespace platform {
namespace {

int g_pipe[2] = {-1, -1};
std::atomic<bool> g_modalsRefused{false};
std::function<void()> g_handler;
QSocketNotifier* g_notifier = nullptr;

volatile std::sig_atomic_t g_requested = 0;

// Async-signal-safe: a flag and a write() to the self-pipe.
void OnSignal(int) {
  g_requested = 1;
  char byte = 1;
  [[maybe_unused]] ssize_t n = write(g_pipe[1], &byte, 1);
}

void DrainAndHandle() {
  char buffer[64];
  // Several signals waiting together lead to one handler call.
  bool requested = false;
  while (read(g_pipe[0], buffer, sizeof buffer) > 0) requested = true;
  if (requested && g_handler) g_handler();
}

}  // namespace

bool CatchTerminationRequests() {
  if (g_pipe[0] >= 0) return true;
  if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  // Installed after the pipe exists, so OnSignal has a descriptor to write to.
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &action, nullptr);
  return true;
}

bool OnTerminationRequest(std::function<void()> handler) {
  if (!CatchTerminationRequests() || QCoreApplication::instance() == nullptr) return false;
  g_handler = std::move(handler);
  if (g_notifier == nullptr) {
    g_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(g_notifier, &QSocketNotifier::activated, [] { DrainAndHandle(); });
    // The application owns the notifier; clearing the pointer lets a later application get a new
    // one.
    QObject::connect(g_notifier, &QObject::destroyed, [] { g_notifier = nullptr; });
  }
  return true;
}

void EndModalDialogsForStop() {
  // Set before any dialog is rejected, so code that runs as a result already sees the refusal.
  g_modalsRefused = true;
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return;
  // Every window, owned ones included; a dialog that a nested modal loop
  // runs returns from it once the loops inside it have returned.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<QDialog*>(window);
    if (dialog && dialog->isVisible() && dialog->isModal()) dialog->reject();
  }
}

bool ModalDialogsRefused() { return g_modalsRefused; }

bool TerminationRequested() { return g_requested != 0; }

void AllowModalDialogsAgainForTesting() { g_modalsRefused = false; }

}  // namespace platform
