// What the platform's servers share: the options and ports, the one Asio
// context they all run on, the accounts, the record, the users logged in,
// the open sessions and the author's rules. Used on the network thread
// (the accounts, record and logins lock for themselves).
#pragma once
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <asio.hpp>

#include "accounts.h"
#include "logins.h"
#include "platform_server.h"
#include "record.h"
#include "rules.h"

class DevSession;

struct DevPlatformState {
  explicit DevPlatformState(DevPlatformOptions o)
      : options(std::move(o)),
        accounts(options.accountsFile),
        record(options.recordFile),
        logins(DevLogins::StateFileBeside(options.recordFile)) {}

  DevPlatformOptions options;
  DevPlatformPorts ports;
  asio::io_context io;
  std::vector<std::unique_ptr<asio::ip::tcp::acceptor>> acceptors;
  DevAccounts accounts;
  DevRecord record;
  DevLogins logins;
  std::set<std::shared_ptr<DevSession>> sessions;
  DevRules rules{[this](const std::string& text) { record.Event("rules", "log " + text); }};
};
