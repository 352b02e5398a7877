// The installed client as a real process against the hostile platform
// (gxhostile) for a minute: seeded random streams on the login, hall and
// picture connections (random types and lengths up to the largest body and
// one over, floods, cuts, resets, stalls, bytes one a second, connections
// never completed), with the login let through part of the time so the
// hall meets them too.
//
// The minute is run in rounds: a client run ends when its hall has lost
// the hall connection (the demo hall does not reconnect by itself), when
// its login has not reached the hall in time, or when the minute is over;
// each ends with SIGTERM. Throughout: no crash or sanitizer report,
// resident memory below the limit, frames coming in the hall, and each
// SIGTERM ends the run with 0 in time.
//
// GX_SOAK_SECONDS (default 60) and GX_SOAK_SEED (default 1) run it longer
// or with another seed by hand; a failure names the seed and the round,
// and the platform's record (hostile.txt) says what each connection sent.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <thread>

#include "e2e_support.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

long EnvNumber(const char* name, long fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atol(v) : fallback;
}

bool HasSanitizerReport(const std::string& output) {
  for (const char* mark : {"Sanitizer", "runtime error:"})
    if (output.find(mark) != std::string::npos) return true;
  return false;
}

// A login that reaches the hall does so within this (a login the platform
// holds up ends the round instead).
constexpr auto kLoginLimit = kSanitized ? 25s : 15s;
// After the hall connection has gone, the hall keeps drawing for this long.
constexpr auto kAfterHallLost = 3s;

TEST(E2ESoak, TheClientOutlastsAHostilePlatform) {
  const long seconds = EnvNumber("GX_SOAK_SECONDS", 60);
  const long seed = EnvNumber("GX_SOAK_SEED", 1);
  DemoFolder demo;
  const fs::path record = demo.Path() / "platform" / "hostile.txt";
  Platform platform(GX_E2E_HOSTILE, {"--seed", std::to_string(seed), "--record", record.string()}, demo.Path(), record);
  ASSERT_TRUE(platform.Ready());
  demo.UsePlatform(platform);
  demo.SetHall(1000, 0, 0, /*frameLogSeconds=*/1);
  demo.SetAutoLogin("demo", "demo123");

  std::size_t peak = 0;
  int rounds = 0, hallRounds = 0;
  long frames = 0, ms = 0;
  FrameReport worst{1, 0};  // the report with the fewest frames a second
  std::ostringstream failures;
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < end) {
    const int round = ++rounds;
    const std::size_t logFrom = ReadLines(demo.EngineLog()).size();
    const std::size_t outputFrom = ReadFile(demo.ClientLog()).size();
    const auto started = Clock::now();
    Process client = demo.StartClient({"-n"});
    bool hall = false;
    std::optional<Clock::time_point> hallLost;
    while (Clock::now() < end && client.Running()) {
      peak = std::max(peak, ResidentBytes(client.Pid()));
      const std::vector<std::string> lines = ReadLines(demo.EngineLog());
      if (!hall && FindLine(lines, "hall: first frame", int(logFrom)) >= 0) {
        hall = true;
        ++hallRounds;
      }
      if (!hall && Clock::now() - started > kLoginLimit) break;
      if (hall && !hallLost &&
          (FindLine(lines, "hall: connection 1 2", int(logFrom)) >= 0 ||
           FindLine(lines, "hall: connection 1 3", int(logFrom)) >= 0))
        hallLost = Clock::now();
      if (hallLost && Clock::now() - *hallLost > kAfterHallLost) break;
      std::this_thread::sleep_for(200ms);
    }
    if (!client.Running()) {
      failures << "round " << round << ": the client ended by itself with " << client.Wait(1s) << "\n";
    } else {
      auto [code, took] = StopWith(client, SIGTERM);
      if (code != 0 || took >= kStopLimit)
        failures << "round " << round << ": SIGTERM " << (hall ? "in the hall" : "in the login") << " gave " << code
                 << " after " << took.count() << " ms\n";
      if (code == -1000) client.Kill();
    }
    const std::string output = ReadFile(demo.ClientLog()).substr(outputFrom);
    if (HasSanitizerReport(output)) failures << "round " << round << ": sanitizer report:\n" << output << "\n";
    for (const FrameReport& r : FrameReports(ReadLines(demo.EngineLog()), logFrom)) {
      frames += r.frames;
      ms += r.ms;
      if (r.frames * worst.ms < worst.frames * r.ms) worst = r;
    }
  }

  std::ostringstream run;
  run << "seed " << seed << ", " << rounds << " rounds, " << hallRounds << " in the hall; record " << record;
  EXPECT_TRUE(platform.Running()) << run.str();
  EXPECT_EQ(failures.str(), "") << run.str();
  EXPECT_LT(peak, kMemoryLimit) << "peak resident memory " << peak << "; " << run.str();
  ASSERT_GT(hallRounds, 0) << "the hall was never reached; " << run.str();
  ASSERT_GT(ms, 0) << run.str();
  EXPECT_GE(frames * 1000 / ms, kMinFramesPerSecond) << frames << " frames in " << ms << " ms; " << run.str();
  // The window held up (a connection made on its thread, a stop that
  // waits) shows as a report with next to no frames.
  EXPECT_GE(worst.frames * 1000 / std::max(worst.ms, 1L), std::max(kMinFramesPerSecond / 4, 1L))
      << "worst report: " << worst.frames << " frames in " << worst.ms << " ms; " << run.str();
  std::printf("soak: %s; peak %zu MiB; %ld frames in %ld ms\n", run.str().c_str(), peak >> 20, frames, ms);
}

}  // namespace
}  // namespace e2e
