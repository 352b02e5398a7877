#include "hostile_platform.h"

#include <fstream>
#include <iostream>
#include <map>
#include <mutex>

#include "hostile_listener.h"
#include "hostile_session.h"

using asio::ip::tcp;
using namespace std::chrono_literals;

struct HostilePlatform::Impl {
  explicit Impl(HostilePlatformOptions o) : options(std::move(o)) {
    if (!options.recordFile.empty()) record.open(options.recordFile, std::ios::app);
  }

  // Flushed at once: a test reads the record while the platform runs.
  void Log(const std::string& line) {
    std::lock_guard lock(recordMutex);
    std::ostream& out = record.is_open() ? static_cast<std::ostream&>(record) : std::cout;
    out << line << std::endl;
  }

  void Listen(HostileRole role, std::uint16_t& port) {
    const std::string name = RoleName(role);
    auto listener = std::make_unique<HostileListener>(io, options.host, name, [this, role, name](tcp::socket s) {
      const std::uint64_t index = accepted[name]++;
      const std::string session = name + "#" + std::to_string(index);
      HostileScript script(role, HostileRandom::For(options.seed, name, index), addresses, options.validLogin);
      std::make_shared<HostileSession>(std::move(s), std::move(script), session, [this](const std::string& line) {
        Log(line);
      })->Start();
      MaybeStick(name, index);
    });
    port = listener->Port();
    listeners[name] = std::move(listener);
  }

  // After a connection, a server may stop completing connections for a while.
  void MaybeStick(const std::string& name, std::uint64_t index) {
    HostileRandom r = HostileRandom::For(options.seed, name + "-listener", index);
    if (!r.Chance(options.stuck)) return;
    const bool full = r.Chance(0.5);
    const auto period = std::chrono::milliseconds(r.Between(2000, 15000));
    Log(name + " listener " + (full ? "full" : "silent") + " for " + std::to_string(period.count()) + "ms");
    listeners[name]->Set(full ? HostileListener::Mode::Full : HostileListener::Mode::Silent, period);
  }

  HostilePlatformOptions options;
  HostilePlatformPorts ports;
  HostileAddresses addresses;
  asio::io_context io;
  std::map<std::string, std::unique_ptr<HostileListener>> listeners;
  std::map<std::string, std::uint64_t> accepted;
  std::mutex recordMutex;
  std::ofstream record;
};

HostilePlatform::HostilePlatform(HostilePlatformOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

HostilePlatform::~HostilePlatform() { Stop(); }

bool HostilePlatform::Start() {
  Impl& i = *impl_;
  HostilePlatformPorts& p = i.ports;
  try {
    i.Listen(HostileRole::Login, p.login);
    i.Listen(HostileRole::Registration, p.reg);
    i.Listen(HostileRole::Hall, p.hall);
    i.Listen(HostileRole::Game, p.game);
    i.Listen(HostileRole::Picture, p.pic);
    auto stuck = [&](const char* name, HostileListener::Mode mode, std::uint16_t& port) {
      auto l = std::make_unique<HostileListener>(i.io, i.options.host, name, [](tcp::socket) {});
      l->Set(mode);
      port = l->Port();
      i.listeners[name] = std::move(l);
    };
    stuck("silent", HostileListener::Mode::Silent, p.silent);
    stuck("blackhole", HostileListener::Mode::Full, p.blackhole);
  } catch (const std::exception& e) {
    std::cerr << "gxhostile: cannot listen on " << i.options.host << ": " << e.what() << "\n";
    return false;
  }
  i.addresses = HostileAddresses{
      std::u16string(i.options.host.begin(), i.options.host.end()), p.hall, p.game, p.pic, p.silent, p.blackhole};
  for (const char* name : {"login", "reg", "hall", "game", "pic"})
    i.listeners[name]->Set(HostileListener::Mode::Accepting);
  i.Log("seed " + std::to_string(i.options.seed));
  return true;
}

const HostilePlatformPorts& HostilePlatform::Ports() const { return impl_->ports; }

void HostilePlatform::Run() {
  auto guard = asio::make_work_guard(impl_->io);
  impl_->io.run();
}

void HostilePlatform::Stop() { impl_->io.stop(); }
