// gxdevserver: runs the development platform until it is stopped (SIGINT,
// SIGTERM) or its --lifetime runs out. It prints one line per server:
//   login 127.0.0.1:40001
// so scripts and tests can read the ports it chose.
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>

#include "common/exit_status.h"
#include "platform/stop_signals.h"
#include "drop_steps.h"
#include "platform_server.h"

namespace {

// The caller picks the stream: standard output when help was asked for, standard error after a
// mistake, so that the help text does not mix with the port lines.
void Usage(std::ostream& out) {
  out << "usage: gxdevserver --accounts FILE [options]\n"
         "  --host ADDR          address to listen on (default 127.0.0.1)\n"
         "  --login-port N       login server port (0 or absent: a free port)\n"
         "  --reg-port N         registration server port\n"
         "  --hall-port N        hall server port\n"
         "  --game-port N        game server port\n"
         "  --pic-port N         picture server port\n"
         "  --http-root DIR      serve DIR over HTTP (the update server)\n"
         "  --http-port N        HTTP port\n"
         "  --record FILE        append a line per received packet and event (default: stdout);\n"
         "                       the logins are kept beside it in gxdevserver.logins, so clients\n"
         "                       stay logged in across a restart\n"
         "  --dump               write each packet's body to the record: hexadecimal and UTF-16 texts\n"
         "  --rules FILE.lua     answer packet types with the Lua functions of FILE: on[TYPE] =\n"
         "                       function(conn, body) ... conn:Send(type, size, schema) end;\n"
         "                       loaded again whenever the file changes\n"
         "  --drop STEP          drop connections at STEP: after-connect, after-login-reply,\n"
         "                       mid-server-list, after-identify\n"
         "  --http-rate KIB      serve HTTP files at KIB KiB per second (a slow update server)\n"
         "  --reg-busy           answer every registration with 7 (system busy)\n"
         "  --hall-flood RATE    chat broadcasts to every identified hall client, RATE a\n"
         "                       second (0: as fast as the connection takes them)\n"
         "  --reg-replies N      answer every registration with N refusals (0, 2 to 7)\n"
         "  --login-reply-length N  cut or pad login reply bodies to N bytes\n"
         "  --robot-after SECONDS  seat a robot opposite a player waiting alone at a table of\n"
         "                       the demo game for SECONDS (default 5; 0: never)\n"
         "  --lifetime SECONDS   stop by itself after SECONDS\n"
         "Accounts file: one account per line, tab-separated:\n"
         "  account<TAB>password or MD5 digest<TAB>nickname[<TAB>money[<TAB>level[<TAB>banned]]]\n"
      << common::kExitStatusHelp;
}

// The whole text has to be a decimal number from 0 to 65535: "40001" passes, while "40001x" stops
// at the x and "70000" is out of range. On refusal `port` keeps its value.
bool ParsePort(const char* text, std::uint16_t& port) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (!end || *end || v < 0 || v > 65535) return false;
  port = std::uint16_t(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Before any thread starts and before "ready": a signal sent at once is kept.
  platform::StopSignals stopSignals;

  DevPlatformOptions options;
  long lifetime = 0;
  // Later options override earlier ones. Numbers other than ports are not refused: atoi reads
  // "abc" as 0, and where std::max is used, -5 becomes 0 as well.
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the argument after the option and moves `i` past it, so the loop does not read it as
    // an option. It takes whatever comes next: "--record --dump" records to a file named "--dump".
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) {
        std::cerr << "gxdevserver: " << a << " needs a value\n";
        // std::exit does not destroy the locals of main, but at this point no server has been
        // started that would need stopping.
        std::exit(common::kExitUsage);
      }
      return argv[++i];
    };
    // Reads the option's value through value(), so it also moves `i` on, and ends the program on a
    // bad port.
    auto port = [&](std::uint16_t& p) {
      const char* v = value();
      if (!ParsePort(v, p)) {
        std::cerr << "gxdevserver: bad port '" << v << "' for " << a << "\n";
        std::exit(common::kExitUsage);
      }
    };
    // Answered as soon as it is reached, so help works without --accounts; a mistake in an earlier
    // argument still ends the program first.
    if (a == "--help" || a == "-h") {
      Usage(std::cout);
      return 0;
    } else if (a == "--host")
      options.host = value();
    else if (a == "--accounts")
      options.accountsFile = value();
    else if (a == "--login-port")
      port(options.loginPort);
    else if (a == "--reg-port")
      port(options.regPort);
    else if (a == "--hall-port")
      port(options.hallPort);
    else if (a == "--game-port")
      port(options.gamePort);
    else if (a == "--pic-port")
      port(options.picPort);
    else if (a == "--http-port")
      port(options.httpPort);
    else if (a == "--http-root")
      options.httpRoot = value();
    else if (a == "--record")
      options.recordFile = value();
    else if (a == "--drop")
      options.dropStep = value();
    else if (a == "--http-rate")
      options.httpRateKiB = std::max(0, std::atoi(value()));
    else if (a == "--reg-busy")
      options.registrationBusy = true;
    else if (a == "--dump")
      options.dumpBodies = true;
    else if (a == "--rules")
      options.rulesFile = value();
    else if (a == "--hall-flood")
      options.hallFloodRate = std::max(0, std::atoi(value()));
    else if (a == "--reg-replies")
      options.registrationReplies = std::max(0, std::atoi(value()));
    else if (a == "--login-reply-length")
      options.loginReplyLength = std::max(0, std::atoi(value()));
    else if (a == "--robot-after")
      options.robotAfterSeconds = std::max(0, std::atoi(value()));
    else if (a == "--lifetime")
      lifetime = std::atol(value());
    else {
      std::cerr << "gxdevserver: unknown argument '" << a << "'\n";
      Usage(std::cerr);
      return common::kExitUsage;
    }
  }
  // Checked after the loop because the options may come in any order.
  if (options.accountsFile.empty()) {
    std::cerr << "gxdevserver: --accounts is required\n";
    Usage(std::cerr);
    return common::kExitUsage;
  }
  // A misspelled step would match none of the places that drop connections, and a test would pass
  // without its fault, so it is refused here. The empty default means no drop.
  if (!drop_step::IsKnown(options.dropStep)) {
    std::cerr << "gxdevserver: unknown --drop step '" << options.dropStep << "'\n";
    return common::kExitUsage;
  }

  DevPlatform platform(options);
  // A different exit status from the usage errors above, so a script can tell servers that did not
  // start from a wrong command line.
  if (!platform.Start()) return common::kExitFailed;
  // Read only after Start, because a port given as 0 is chosen there.
  const auto& p = platform.Ports();
  std::cout << "login " << options.host << ":" << p.login << "\n"
            << "reg " << options.host << ":" << p.reg << "\n"
            << "hall " << options.host << ":" << p.hall << "\n"
            << "game " << options.host << ":" << p.game << "\n"
            << "pic " << options.host << ":" << p.pic << "\n";
  // The HTTP line is left out when there is no HTTP port, so a reader should collect lines up to
  // "ready" rather than wait for a fixed number.
  if (p.http) std::cout << "http " << options.host << ":" << p.http << "\n";
  // Printed last, when all the port lines are out. std::endl flushes, which matters when a script
  // reads through a pipe: the text could otherwise sit in the buffer while the servers run.
  std::cout << "ready" << std::endl;

  // Both functions refer to `platform`, a local of main, so they must not be called after this
  // function has returned.
  stopSignals.RunUntilStopped(
      lifetime, [&] { platform.Run(); }, [&] { platform.Stop(); });
  return 0;
}
