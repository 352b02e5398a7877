// The platform: its servers' roles, each listened for on its port, and the
// update server, all started together.
#include "platform_server.h"

#include <chrono>
#include <iostream>

#include "platform_roles.h"
#include "session.h"
#include "update_server.h"

struct DevPlatform::Impl : DevPlatformRoles {
  explicit Impl(DevPlatformOptions o) : DevPlatformRoles(std::move(o)) {}

  bool LoadRules() {
    const DevPlatformOptions& options = state.options;
    if (options.rulesFile.empty()) return true;
    std::string error;
    if (state.rules.Load(options.rulesFile, error)) {
      state.record.Event("rules", "loaded " + options.rulesFile.filename().string());
    } else {
      // The platform serves on without them until the author mends the file.
      std::cerr << "gxdevserver: rules: " << error << "\n";
      state.record.Event("rules", "error " + error);
    }
    WatchRules();
    return true;
  }

  // The rules file is looked at a few times a second and loaded again when
  // it changed: an author edits it while clients stay connected.
  void WatchRules() {
    rulesTimer.expires_after(kRulesCheck);
    rulesTimer.async_wait([this](const std::error_code& ec) {
      if (ec) return;
      std::string error;
      const std::string name = state.rules.File().filename().string();
      switch (state.rules.ReloadIfChanged(error)) {
        case DevRules::Change::kNone:
          break;
        case DevRules::Change::kReloaded:
          std::cerr << "gxdevserver: rules: reloaded " << name << "\n";
          state.record.Event("rules", "reloaded " + name);
          break;
        case DevRules::Change::kFailed:
          std::cerr << "gxdevserver: rules: " << error << " (the rules loaded before stay)\n";
          state.record.Event("rules", "error " + error + " (the rules loaded before stay)");
          break;
      }
      WatchRules();
    });
  }

  static constexpr std::chrono::milliseconds kRulesCheck{200};
  asio::steady_timer rulesTimer{state.io};
  DevUpdateServer http{state.options, state.record};
};

DevPlatform::DevPlatform(DevPlatformOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

DevPlatform::~DevPlatform() { Stop(); }

bool DevPlatform::Start() {
  DevPlatformState& s = impl_->state;
  const DevPlatformOptions& o = s.options;
  DevPlatformPorts& p = s.ports;
  return impl_->LoadRules() && ListenFor(s, impl_->login, o.loginPort, p.login) &&
         ListenFor(s, impl_->registration, o.regPort, p.reg) && ListenFor(s, impl_->hall, o.hallPort, p.hall) &&
         ListenFor(s, impl_->game, o.gamePort, p.game) && ListenFor(s, impl_->picture, o.picPort, p.pic) &&
         impl_->http.Start(p.http);
}

const DevPlatformPorts& DevPlatform::Ports() const { return impl_->state.ports; }

void DevPlatform::Run() {
  auto guard = asio::make_work_guard(impl_->state.io);
  impl_->state.io.run();
}

void DevPlatform::Stop() {
  impl_->http.Stop();
  impl_->state.io.stop();
}
