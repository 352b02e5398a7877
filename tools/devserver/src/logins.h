// The users logged in through the login server, which the other servers
// check identify requests against.
#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "packets/protocol.h"

class DevLogins {
 public:
  using CodeId = decltype(protocol::IdentifyRequest::codeId);

  // A later login of the same user replaces the earlier one.
  void Remember(std::int32_t sylId, const CodeId& codeId, std::string nickname);
  // The nickname of the user logged in with this code; nothing when there is none.
  std::optional<std::string> Identify(std::int32_t sylId, const CodeId& codeId) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::int32_t, std::pair<CodeId, std::string>> logins_;
};
