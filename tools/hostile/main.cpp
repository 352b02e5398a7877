// gxhostile: runs the hostile platform until it is stopped (SIGINT,
// SIGTERM) or its --lifetime runs out. It prints one line per port:
//   login 127.0.0.1:40001
// then "ready", so tests read the ports it chose, as with gxdevserver.
#include <csignal>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <string>

#include "common/exit_status.h"
#include "platform/stop_signals.h"
#include "hostile_platform.h"

namespace {

void Usage(std::ostream& out) {
  out << "usage: gxhostile [options]\n"
         "  --seed N          the seed of every random stream (default 1)\n"
         "  --valid P         chance that a login connection lets the client in (default 0.6)\n"
         "  --stuck P         chance that a server stops completing connections for a\n"
         "                    while after one (default 0.1)\n"
         "  --host ADDR       loopback address to listen on (default 127.0.0.1)\n"
         "  --record FILE     append a line per connection and notable step (default: stdout)\n"
         "  --lifetime SECONDS  stop by itself after SECONDS\n"
      << common::kExitStatusHelp;
}

bool ParseChance(const char* text, double& p) {
  char* end = nullptr;
  double v = std::strtod(text, &end);
  if (end == text || *end || !(v >= 0 && v <= 1)) return false;
  p = v;
  return true;
}

template <class Number>
bool ParseNumber(const char* text, Number& n) {
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text, &end, 10);
  if (end == text || *end || *text == '-' || v > std::numeric_limits<Number>::max()) return false;
  n = Number(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Before any thread starts and before "ready": a signal sent at once is kept.
  platform::StopSignals stopSignals;
  // A client that goes while a write is under way is an answer, not an end.
  std::signal(SIGPIPE, SIG_IGN);

  HostilePlatformOptions options;
  long lifetime = 0;
  // Each option takes a value; false when the value is not one.
  const std::map<std::string, std::function<bool(const char*)>> takes = {
      {"--seed", [&](const char* v) { return ParseNumber(v, options.seed); }},
      {"--valid", [&](const char* v) { return ParseChance(v, options.validLogin); }},
      {"--stuck", [&](const char* v) { return ParseChance(v, options.stuck); }},
      {"--host", [&](const char* v) { return (options.host = v), true; }},
      {"--record", [&](const char* v) { return (options.recordFile = v), true; }},
      {"--lifetime", [&](const char* v) { return ParseNumber(v, lifetime); }},
  };
  // Each option takes the argument after it, so the loop steps over pairs.
  for (int i = 1; i < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      Usage(std::cout);
      return 0;
    }
    auto option = takes.find(a);
    if (option == takes.end()) {
      std::cerr << "gxhostile: unknown argument '" << a << "'\n";
      Usage(std::cerr);
      return common::kExitUsage;
    }
    if (i + 1 >= argc || !option->second(argv[i + 1])) {
      std::cerr << "gxhostile: " << a << " needs a value (see --help)\n";
      return common::kExitUsage;
    }
  }

  HostilePlatform platform(options);
  if (!platform.Start()) return common::kExitFailed;
  const auto& p = platform.Ports();
  const std::string& h = options.host;
  std::cout << "login " << h << ":" << p.login << "\n"
            << "reg " << h << ":" << p.reg << "\n"
            << "hall " << h << ":" << p.hall << "\n"
            << "game " << h << ":" << p.game << "\n"
            << "pic " << h << ":" << p.pic << "\n"
            << "silent " << h << ":" << p.silent << "\n"
            << "blackhole " << h << ":" << p.blackhole << "\n"
            << "ready" << std::endl;

  stopSignals.RunUntilStopped(
      lifetime, [&] { platform.Run(); }, [&] { platform.Stop(); });
  return 0;
}
