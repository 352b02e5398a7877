// Runs the real login phase (CGXApp::RunLoginPhase with the login services
// installed) and drives its dialog step by step from inside the loop.
#pragma once
#include <functional>
#include <string>
#include <vector>

class CMainDlg;

struct PhaseOutcome {
  bool ran = false;  // RunLoginPhase returned true
  int loginOk = -1;
  bool finished = true;   // every step ran before the loop ended
  bool timedOut = false;  // the phase had to be closed by the driver
};

class PhaseDriver {
 public:
  // A step waits until `ready` holds (checked every few milliseconds), then acts.
  PhaseDriver& Then(std::function<bool()> ready, std::function<void()> act);
  PhaseDriver& Do(std::function<void()> act) {
    return Then([] { return true; }, std::move(act));
  }
  PhaseOutcome Run(int timeoutMs = 20000);
  CMainDlg* Dialog() const { return dialog_; }

 private:
  struct Step {
    std::function<bool()> ready;
    std::function<void()> act;
  };
  std::vector<Step> steps_;
  CMainDlg* dialog_ = nullptr;
};

// Waits (running events) until `cond` holds; false on timeout.
bool WaitFor(const std::function<bool()>& cond, int timeoutMs = 10000);
