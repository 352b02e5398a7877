/*
 * Runs the login phase while a 5 ms timer performs scripted steps inside it. Run wraps the dialog
 * factory to learn which dialog was made, then blocks in RunLoginPhase, whose event loop fires the
 * timer. When time runs out, the timer closes the dialog so that the loop can end.
 */
#include "phase_driver.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include "core/gx_app.h"
#include "core/services.h"
#include "login/main_dlg.h"
#include "platform/window_messages.h"

PhaseDriver& PhaseDriver::Then(std::function<bool()> ready, std::function<void()> act) {
  steps_.push_back({std::move(ready), std::move(act)});
  return *this;
}

PhaseOutcome PhaseDriver::Run(int timeoutMs) {
  PhaseOutcome outcome;
  core::ClientServices services;
  InstallLoginServices(services);
  auto factory = services.makeLoginDialog;
  services.makeLoginDialog = [this, factory] {
    auto made = factory();
    dialog_ = dynamic_cast<CMainDlg*>(made.get());
    return made;
  };
  core::InstallClientServices(services);
  std::size_t next = 0;
  QElapsedTimer clock;
  clock.start();
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    // Before the dialog exists not even the timeout is checked, since closing the dialog is the
    // way out.
    if (!dialog_ || dialog_->IsDestroyed()) return;
    if (clock.elapsed() > timeoutMs) {
      outcome.timedOut = true;
      poll.stop();
      dialog_->OnCloseCommand();
      return;
    }
    if (next < steps_.size() && steps_[next].ready()) {
      // The step is counted before it acts, so it acts once at most, and one tick starts at most
      // one step.
      auto act = steps_[next++].act;
      act();
    }
  });
  poll.start();
  CGXApp& app = CGXApp::GetInstance();
  app.loginOk = 0;
  outcome.ran = app.RunLoginPhase(u"", 1);
  poll.stop();
  outcome.loginOk = app.loginOk;
  outcome.finished = next == steps_.size();
  dialog_ = nullptr;
  // The installed factory captures this driver, so it is replaced before the driver can go away.
  core::InstallClientServices(core::ClientServices{});
  return outcome;
}

bool WaitFor(const std::function<bool()>& cond, int timeoutMs) { return QTest::qWaitFor(cond, timeoutMs); }
