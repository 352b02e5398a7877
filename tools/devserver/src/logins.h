// The users logged in through the login server, which the other servers
// check identify requests against. Kept in a small state file when there is
// one, so a restarted platform still knows the clients that logged in
// before it (they identify again on reconnecting, and would be refused).
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "packets/protocol.h"

class DevLogins {
 public:
  using CodeId = decltype(protocol::IdentifyRequest::codeId);

  // `stateFile`: read now, written at every login; empty keeps them in memory.
  explicit DevLogins(std::filesystem::path stateFile = {});

  // A later login of the same user replaces the earlier one.
  void Remember(std::int32_t sylId, const CodeId& codeId, std::string nickname);
  // The nickname of the user logged in with this code; nothing when there is none.
  std::optional<std::string> Identify(std::int32_t sylId, const CodeId& codeId) const;

  // The state file beside the record (`record` empty: standard output, none).
  static std::filesystem::path StateFileBeside(const std::filesystem::path& record);

 private:
  void Save() const;

  std::filesystem::path stateFile_;
  mutable std::mutex mutex_;
  std::map<std::int32_t, std::pair<CodeId, std::string>> logins_;
};
