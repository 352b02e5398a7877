// The platform: its servers' roles, each listened for on its port, and the
// update server, all started together.
#include "platform_server.h"

#include <iostream>

#include "game_role.h"
#include "hall_role.h"
#include "login_role.h"
#include "picture_role.h"
#include "platform_state.h"
#include "registration_role.h"
#include "session.h"
#include "update_server.h"

struct DevPlatform::Impl {
  explicit Impl(DevPlatformOptions o) : state(std::move(o)) {}

  bool LoadRules() {
    const DevPlatformOptions& options = state.options;
    if (options.rulesFile.empty()) return true;
    std::string error;
    if (state.rules.Load(options.rulesFile, error)) {
      state.record.Event("rules", "loaded " + options.rulesFile.filename().string());
      return true;
    }
    // The platform serves on without them: the author fixes the file and restarts.
    std::cerr << "gxdevserver: rules: " << error << "\n";
    state.record.Event("rules", "error " + error);
    return true;
  }

  DevPlatformState state;
  DevLoginRole login{state};
  DevRegistrationRole registration{state};
  DevHallRole hall{state};
  DevGameRole game{state};
  DevPictureRole picture{state};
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
