// Runs CGXApp's two phases with an idle login dialog and an idle main window
// and prints what they cost: CPU use while idle, the frame rate and frame
// intervals of the main phase, and PostAppEvent throughput with four
// producers against one draining consumer (with one producer as the baseline
// of the same run; best of three interleaved runs, with the CPU of all
// threads per event). Then the baseline of the real hall's idle figure: a bare
// Qt widget that only shows a ready 1024 x 724 picture 25 times a second.
// Figures only; no verdict.

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "core/gx_app.h"
#include "core/services.h"
#include "platform/window_messages.h"
#include "support/process_cpu.h"

namespace {

using Clock = std::chrono::steady_clock;

using testsupport::ProcessCpuSeconds;

class IdleDialog : public core::ILoginDialog {
 public:
  ~IdleDialog() override { platform::UnregisterWindow(handle_); }
  bool Create(int) override {
    widget_.resize(560, 400);
    widget_.show();
    handle_ =
        platform::RegisterWindow([](std::uint32_t, platform::WParam, platform::LParam) { return std::intptr_t(0); });
    return true;
  }
  platform::WindowHandle Window() const override { return handle_; }

 private:
  QWidget widget_;
  platform::WindowHandle handle_ = 0;
};

class IdleMainWindow : public core::IMainWindow {
 public:
  ~IdleMainWindow() override { platform::UnregisterWindow(handle_); }
  bool Create(const std::u16string&, int width, int height) override {
    widget_.resize(width, height);
    widget_.show();
    handle_ =
        platform::RegisterWindow([](std::uint32_t, platform::WParam, platform::LParam) { return std::intptr_t(0); });
    ticks.clear();
    return true;
  }
  platform::WindowHandle Window() const override { return handle_; }
  bool OnMessage(AppEvent&) override { return true; }
  void Tick() override { ticks.push_back(Clock::now()); }
  std::vector<Clock::time_point> ticks;

 private:
  QWidget widget_;
  platform::WindowHandle handle_ = 0;
};

// Ends the running phase after `seconds` through the event queue, as a socket thread would.
std::thread QuitAfter(double seconds) {
  return std::thread([seconds] {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    AppEvent quit{};
    quit.source = EVENT_CONTROL;
    quit.code = CODE_QUIT;
    PostAppEvent(quit);
  });
}

template <typename Run>
double CpuPercentOf(double seconds, Run run) {
  std::thread quitter = QuitAfter(seconds);
  const double cpu0 = ProcessCpuSeconds();
  const auto t0 = Clock::now();
  run();
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  const double cpu = ProcessCpuSeconds() - cpu0;
  quitter.join();
  return 100.0 * cpu / wall;
}

struct Throughput {
  double eventsPerSecond;
  double cpuNsPerEvent;  // CPU time of all threads of the process per event
};

// `producers` threads posting `total` events while one thread drains them.
Throughput QueueThroughput(CGXApp& app, int producers, int total) {
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  const int each = total / producers;
  for (int p = 0; p < producers; ++p) {
    threads.emplace_back([&, p] {
      AppEvent event{};
      event.source = EVENT_CONTROL;
      event.code = 100;
      event.param1 = p;
      while (!go.load()) std::this_thread::yield();
      for (int i = 0; i < each; ++i) {
        event.param2 = i;
        app.PostAppEvent(event);
      }
    });
  }
  const int expected = each * producers;
  int taken = 0;
  AppEvent out{};
  const double cpu0 = ProcessCpuSeconds();
  const auto t0 = Clock::now();
  go = true;
  while (taken < expected) {
    if (app.TakeEvent(out)) ++taken;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  for (auto& t : threads) t.join();
  const double cpu = ProcessCpuSeconds() - cpu0;  // the producers are done when the last event is taken
  return {expected / seconds, 1e9 * cpu / expected};
}

// Shows a ready picture, repainted whole at every tick of a 40 ms timer.
class PictureWidget : public QWidget {
 public:
  PictureWidget() : picture_(1024, 724, QImage::Format_ARGB32_Premultiplied) {
    picture_.fill(0xFF204060u);
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(picture_.size());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.drawImage(0, 0, picture_);
  }

 private:
  QImage picture_;
};

// Percent of a core the process uses over `seconds` while the widget shows its picture 25 times a second.
double BareWidgetCpu(double seconds) {
  PictureWidget widget;
  widget.show();
  QTimer frames;
  QObject::connect(&frames, &QTimer::timeout, &widget, [&widget] { widget.update(); });
  frames.setTimerType(Qt::PreciseTimer);
  frames.start(40);
  QEventLoop loop;
  QTimer::singleShot(500, &loop, &QEventLoop::quit);  // shown and settled
  loop.exec();
  const double cpu0 = ProcessCpuSeconds();
  const auto t0 = Clock::now();
  QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
  loop.exec();
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  return 100.0 * (ProcessCpuSeconds() - cpu0) / wall;
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication qt(argc, argv);
  CGXApp& app = CGXApp::GetInstance();
  IdleMainWindow window;
  core::ClientServices services;
  services.makeLoginDialog = [] { return std::make_unique<IdleDialog>(); };
  services.mainWindow = [&window] { return &window; };
  services.existingMainWindow = [&window] { return &window; };
  core::InstallClientServices(std::move(services));
  if (!app.InitRuntime()) return 1;

  const double loginCpu = CpuPercentOf(5.0, [&] { app.RunLoginPhase(u"-n", core::SHOW_NORMAL); });
  std::printf("login phase, idle 5 s:        CPU %.2f%% of a core (goal < 1%%)\n", loginCpu);

  const double mainCpu = CpuPercentOf(5.0, [&] { app.RunMainPhase(); });
  std::printf("main phase, idle 5 s:         CPU %.2f%% of a core (goal < 1%%)\n", mainCpu);

  std::thread quitter = QuitAfter(10.0);
  app.RunMainPhase();
  quitter.join();
  std::vector<double> intervals;
  for (std::size_t i = 1; i < window.ticks.size(); ++i) {
    intervals.push_back(std::chrono::duration<double, std::milli>(window.ticks[i] - window.ticks[i - 1]).count());
  }
  if (intervals.size() >= 2) {
    const double span = std::chrono::duration<double>(window.ticks.back() - window.ticks.front()).count();
    std::sort(intervals.begin(), intervals.end());
    const double p99 = intervals[std::min(intervals.size() - 1, std::size_t(0.99 * double(intervals.size())))];
    std::printf(
        "main phase, 10 s:             %.2f frames/s (goal 25.0), frame interval median %.2f ms, "
        "p99 %.2f ms (goal < 45), max %.2f ms\n",
        double(intervals.size()) / span, intervals[intervals.size() / 2], p99, intervals.back());
  }

  AppEvent drop{};
  while (app.TakeEvent(drop)) {
  }
  // Interleaved runs, the best of each: a run of a few dozen milliseconds on
  // a shared machine is easily cut short by other work.
  constexpr int kEvents = 2000000, kRuns = 3;
  Throughput one{0, 0}, four{0, 0};
  for (int run = 0; run < kRuns; ++run) {
    const Throughput a = QueueThroughput(app, 1, kEvents);
    const Throughput b = QueueThroughput(app, 4, kEvents);
    if (a.eventsPerSecond > one.eventsPerSecond) one = a;
    if (b.eventsPerSecond > four.eventsPerSecond) four = b;
  }
  std::printf("PostAppEvent, 1 producer:     %.0f events/s, CPU %.0f ns/event (baseline)\n", one.eventsPerSecond,
              one.cpuNsPerEvent);
  std::printf("PostAppEvent, 4 producers:    %.0f events/s (%.2f x the baseline), CPU %.0f ns/event\n",
              four.eventsPerSecond, four.eventsPerSecond / one.eventsPerSecond, four.cpuNsPerEvent);
  app.Shutdown();
  CGXApp::DestroyInstance();

  std::printf(
      "bare Qt widget, 1024 x 724 picture 25 times a second, 5 s: CPU %.2f%% of a core (baseline of the real hall)\n",
      BareWidgetCpu(5.0));
  return 0;
}
