// The event queue and both loops of a client run, with recording parts
// installed in place of the login dialog, main window, network and sounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include <QDialog>
#include <QTimer>

#include "core/gx_app.h"
#include "platform/termination.h"
#include "recording_services.h"
#include "support/qt_app.h"

namespace {

using coretest::ControlEvent;
using coretest::PacketEvent;
using Lines = std::vector<std::string>;

class LoopsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::App();
    Clear();
  }
  void TearDown() override {
    Clear();
    core::InstallClientServices({});
    app.queueSettings = core::EventQueueSettings{};
    app.WithdrawStopForTesting();
  }
  int Count(const std::string& line) {
    Lines lines = log.Lines();
    return int(std::count(lines.begin(), lines.end(), line));
  }
  void Clear() {
    AppEvent e{};
    while (app.TakeEvent(e)) {
    }
    while (!app.Timers().empty()) app.RemoveTimer(app.Timers().front().id, app.Timers().front().tag);
    app.loginDialogWindow = 0;
  }
  // Main window, network and sounds; `withWindow` false leaves the main window out.
  void InstallParts(bool withWindow) {
    core::ClientServices services;
    if (withWindow) {
      services.mainWindow = [this] { return &window; };
      services.existingMainWindow = [this] { return &window; };
    } else {
      services.mainWindow = [this] {
        log.Add("main window made");
        return nullptr;
      };
      services.existingMainWindow = [] { return nullptr; };
    }
    services.makeLoginDialog = [this]() -> std::unique_ptr<core::ILoginDialog> {
      auto dialog = std::make_unique<coretest::TestLoginDialog>(log, dialogCreates, onDialogCreate);
      lastDialog = dialog.get();
      return dialog;
    };
    services.network = &network;
    services.sounds = &sounds;
    core::InstallClientServices(std::move(services));
  }

  CGXApp& app = CGXApp::GetInstance();
  coretest::EventLog log;
  coretest::RecordingNetwork network{log};
  coretest::RecordingSounds sounds{log};
  coretest::RecordingMainWindow window{log};
  bool dialogCreates = true;
  std::function<void()> onDialogCreate;
  coretest::TestLoginDialog* lastDialog = nullptr;
};

TEST_F(LoopsTest, PacketsOfOneFrameReachTheReceiverInOrderBeforeTick) {
  InstallParts(true);
  PostAppEvent(ControlEvent(55, 7, 8, 9));  // left over from the login phase
  window.onTick = [](int tick) {
    if (tick == 1) {
      PostAppEvent(PacketEvent(11));
      PostAppEvent(PacketEvent(12));
    } else if (tick == 2) {
      PostAppEvent(ControlEvent(CODE_QUIT));
      PostAppEvent(PacketEvent(13));  // behind the quit: stays queued
    }
  };
  app.RunMainPhase();
  EXPECT_EQ(log.Lines(), (Lines{"create 1024x724", "control 55 7 8 9 ", "tick", "sounds", "packet 11", "free 11",
                                "packet 12", "free 12", "tick", "sounds", "control 1 0 0 0 "}));
  EXPECT_EQ(app.QueuedEventCount(), 1u);
  // The two application timers of the main phase.
  ASSERT_EQ(app.Timers().size(), 2u);
  EXPECT_EQ(app.Timers().front().id, SPARE_TIMER_ID);
  EXPECT_EQ(app.Timers().back().id, HEARTBEAT_TIMER_ID);
  EXPECT_EQ(app.Timers().back().tag, HEARTBEAT_TIMER_ID);
}

TEST_F(LoopsTest, MainPhaseEndsWhenTheWindowQuitsAndIsSkippedWithoutWindow) {
  InstallParts(true);
  window.onTick = [](int) { platform::PostQuitMessage(0); };
  app.RunMainPhase();
  EXPECT_EQ(window.ticks, 1);

  window.createResult = false;
  app.RunMainPhase();  // returns at once: no frame, no timers
  EXPECT_EQ(window.ticks, 1);

  Clear();
  InstallParts(false);
  app.RunMainPhase();
  EXPECT_EQ(log.Lines().back(), "main window made");
  EXPECT_TRUE(app.Timers().empty());
}

TEST_F(LoopsTest, LoginPhaseFreesPacketsWithoutReceiverAndEndsOnQuit) {
  InstallParts(false);
  onDialogCreate = [] {
    PostAppEvent(PacketEvent(21));
    PostAppEvent(ControlEvent(77));  // a script's event: no receiver in this phase, dropped
    PostAppEvent(ControlEvent(CODE_QUIT));
    PostAppEvent(ControlEvent(78));  // behind the quit: left for the main phase
  };
  platform::WindowHandle seen = 0;
  onDialogCreate = [this, first = onDialogCreate, &seen] {
    first();
    seen = lastDialog->Window();
  };
  EXPECT_TRUE(app.RunLoginPhase(u"-n", core::SHOW_NORMAL));
  EXPECT_EQ(log.Lines(), (Lines{"dialog create 1", "free 21", "dialog destroyed"}));
  EXPECT_NE(seen, 0u);
  EXPECT_EQ(app.loginDialogWindow, 0u);
  AppEvent left{};
  ASSERT_TRUE(app.TakeEvent(left));
  EXPECT_EQ(left.code, 78);
}

TEST_F(LoopsTest, LoginPhaseReportsADialogThatCannotBeMade) {
  EXPECT_FALSE(app.RunLoginPhase(u"", core::SHOW_NORMAL));  // no dialog installed
  InstallParts(false);
  dialogCreates = false;
  EXPECT_FALSE(app.RunLoginPhase(u"", core::SHOW_NORMAL));
  EXPECT_EQ(log.Lines(), (Lines{"dialog create 1", "dialog destroyed"}));
  EXPECT_EQ(app.loginDialogWindow, 0u);
}

TEST_F(LoopsTest, PendingLoginPutBackWhileBusyLetsTheDrainReturn) {
  InstallParts(false);
  coretest::TestLoginDialog dialog(log, true, nullptr);
  ASSERT_TRUE(dialog.Create(core::SHOW_NORMAL));
  app.loginDialogWindow = dialog.Window();
  dialog.busy = true;

  app.PostAppEvent(ControlEvent(CODE_LOGIN_PENDING));
  app.PostAppEvent(PacketEvent(31));
  app.DrainLoginEvents();  // must return although the event goes back each time
  EXPECT_EQ(app.QueuedEventCount(), 1u);
  app.DrainLoginEvents();
  EXPECT_EQ(app.QueuedEventCount(), 1u);

  dialog.busy = false;
  app.DrainLoginEvents();
  EXPECT_EQ(app.QueuedEventCount(), 0u);
  EXPECT_EQ(log.Lines(), (Lines{"dialog create 1", "busy?", "free 31", "busy?", "busy?"}));
}

TEST_F(LoopsTest, PendingLoginInTheLoopWaitsForTheDialog) {
  InstallParts(false);
  std::thread quitter;
  onDialogCreate = [this, &quitter] {
    lastDialog->busy = true;
    PostAppEvent(ControlEvent(CODE_LOGIN_PENDING));
    // Posted from another thread: it wakes the loop, which keeps running meanwhile.
    quitter = std::thread([] { PostAppEvent(ControlEvent(CODE_QUIT)); });
  };
  EXPECT_TRUE(app.RunLoginPhase(u"-n", core::SHOW_NORMAL));
  quitter.join();
  Lines lines = log.Lines();
  EXPECT_GE(std::count(lines.begin(), lines.end(), "busy?"), 1);
  // The dialog stayed busy: the pending event is still waiting.
  AppEvent left{};
  ASSERT_TRUE(app.TakeEvent(left));
  EXPECT_EQ(left.code, CODE_LOGIN_PENDING);
}

TEST_F(LoopsTest, RuntimeStartsAndStopsTheSocketLibraryAndClosesTheWindow) {
  InstallParts(true);
  ASSERT_TRUE(app.InitRuntime());
  EXPECT_TRUE(app.frameTimerStarted);
  ASSERT_TRUE(window.Create(u"", 10, 10));
  app.Shutdown();
  EXPECT_FALSE(app.frameTimerStarted);
  // The close is sent, so it has been handled when Shutdown returns.
  EXPECT_EQ(log.Lines(), (Lines{"startup", "create 10x10", "cleanup", "close"}));
}

TEST_F(LoopsTest, DispatchEventNeedsTheMainWindow) {
  InstallParts(false);
  AppEvent e = ControlEvent(90, 1, 2, 3);
  EXPECT_FALSE(app.DispatchEvent(e));
  InstallParts(true);
  std::memset(e.text, 'x', sizeof e.text);  // a full text, no terminator
  EXPECT_TRUE(app.DispatchEvent(e));
  EXPECT_EQ(log.Lines(), (Lines{"control 90 1 2 3 " + std::string(1024, 'x')}));
}

TEST_F(LoopsTest, EventsOfEachProducerArriveInOrderAndWhole) {
  constexpr int kProducers = 4, kEach = 500;
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([p] {
      for (int i = 0; i < kEach; ++i) {
        AppEvent e = ControlEvent(200, 0, p, i);
        std::memset(e.text, 'a' + p, sizeof e.text);
        PostAppEvent(e);
      }
    });
  }
  std::vector<int> next(kProducers, 0);
  int taken = 0;
  AppEvent e{};
  while (taken < kProducers * kEach) {
    if (!app.TakeEvent(e)) {
      std::this_thread::yield();
      continue;
    }
    ++taken;
    ASSERT_EQ(e.param2, next[e.param1]++);
    ASSERT_EQ(e.text[0], 'a' + e.param1);
    ASSERT_EQ(e.text[1023], 'a' + e.param1);
  }
  for (auto& t : producers) t.join();
  EXPECT_EQ(app.QueuedEventCount(), 0u);
}

// A connection that still reports while the connections are being closed
// (a packet or a close from the server on its socket thread) reaches the
// instance being destroyed, whose queue frees the packet, rather than making
// a second application object.
TEST_F(LoopsTest, AQueueAboveItsBoundPausesTheFeedersUntilItDrainsBelowHalf) {
  InstallParts(true);
  app.queueSettings.maxEvents = 10;
  app.queueSettings.maxPacketBytes = 1000;
  struct Step {
    int post;  // packet events to post (each `bytes` long), or
    int take;  // events to take
    std::size_t bytes;
    bool pausedAfter;
    int pauses, resumes;  // calls so far
  } steps[] = {
      {10, 0, 1, false, 0, 0},                           // at the bound: still reading
      {1, 0, 1, true, 1, 0},                             // above it
      {5, 0, 1, true, 1, 0},                             // one pause, however far above
      {0, 10, 0, true, 1, 0},                            // 6 left: above half
      {0, 1, 0, false, 1, 1},                            // 5 left: half the bound
      {0, 5, 0, false, 1, 1},  {2, 0, 600, true, 2, 1},  // 1200 bytes: above the byte bound
      {0, 1, 0, true, 2, 1},                             // 600 left: above half of it
  };
  for (const Step& s : steps) {
    for (int i = 0; i < s.post; ++i) app.PostPacketEvent(PacketEvent(std::uint32_t(100 + i)), s.bytes);
    AppEvent e{};
    for (int i = 0; i < s.take; ++i) ASSERT_TRUE(app.TakeEvent(e));
    EXPECT_EQ(app.ReceivingPaused(), s.pausedAfter);
    EXPECT_EQ(Count("pause receiving"), s.pauses);
    EXPECT_EQ(Count("resume receiving"), s.resumes);
  }
  AppEvent e{};
  ASSERT_TRUE(app.TakeEvent(e));  // the queue is empty: reading again
  EXPECT_FALSE(app.ReceivingPaused());
  EXPECT_EQ(Count("resume receiving"), 2);
}

TEST_F(LoopsTest, AFrameHandlesEventsForItsBudgetThenTicksAndTheRestFollowsInOrder) {
  InstallParts(true);
  app.queueSettings.frameBudgetMs = 20;
  // Each packet takes the hall 5 ms: a frame cannot handle all 100.
  window.onMessage = [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); };
  for (std::uint32_t i = 1; i <= 100; ++i) PostAppEvent(PacketEvent(i));
  ASSERT_TRUE(app.RunFrame());
  Lines first = log.Lines();
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.back(), "sounds");
  EXPECT_EQ(Count("tick"), 1);
  EXPECT_GT(app.QueuedEventCount(), 0u) << "the rest waits for the next frames";
  int frames = 1;
  while (app.QueuedEventCount() > 0 && frames < 1000) {
    ASSERT_TRUE(app.RunFrame());
    ++frames;
  }
  EXPECT_GT(frames, 1);
  // Every packet once, in order.
  Lines packets;
  for (const std::string& line : log.Lines())
    if (line.rfind("packet ", 0) == 0) packets.push_back(line);
  ASSERT_EQ(packets.size(), 100u);
  for (std::uint32_t i = 1; i <= 100; ++i) EXPECT_EQ(packets[i - 1], coretest::Describe(PacketEvent(i)));
  EXPECT_EQ(Count("tick"), frames);
}

TEST_F(LoopsTest, AStopRequestEndsBothLoopsAndTheModalDialogThatRuns) {
  InstallParts(true);
  PostAppEvent(PacketEvent(1));
  QDialog dialog;
  int result = -1;
  QTimer::singleShot(0, [&] { app.RequestStop(); });
  result = dialog.exec();  // ends without a person
  EXPECT_EQ(result, QDialog::Rejected);
  EXPECT_TRUE(app.StopRequested());
  EXPECT_FALSE(app.RunFrame());
  EXPECT_EQ(Count("tick"), 0) << "a stop is handled before any more of the queue";
  // The login loop ends at its first pass, with the dialog's run.
  EXPECT_TRUE(app.RunLoginPhase(u"", core::SHOW_NORMAL));
  // No new modal dialog opens while stopping.
  EXPECT_TRUE(platform::ModalDialogsRefused());
}

TEST(AppDestructionTest, EventsPostedWhileTheConnectionsCloseReachTheDyingInstance) {
  coretest::EventLog log;
  coretest::RecordingNetwork network{log};
  network.onCloseAll = [] { std::thread([] { PostAppEvent(PacketEvent(66)); }).join(); };
  core::ClientServices services;
  services.network = &network;
  core::InstallClientServices(std::move(services));
  PostAppEvent(PacketEvent(65));
  CGXApp::DestroyInstance();
  EXPECT_EQ(log.Lines(), (Lines{"close all", "free 65", "free 66"}));
  // A later call makes a fresh object with an empty queue.
  CGXApp& after = CGXApp::GetInstance();
  EXPECT_EQ(after.QueuedEventCount(), 0u);
  core::InstallClientServices({});
}

}  // namespace
