#include "logins.h"

void DevLogins::Remember(std::int32_t sylId, const CodeId& codeId, std::string nickname) {
  std::lock_guard lock(mutex_);
  auto& entry = logins_[sylId];
  entry.first = codeId;
  entry.second = std::move(nickname);
}

std::optional<std::string> DevLogins::Identify(std::int32_t sylId, const CodeId& codeId) const {
  std::lock_guard lock(mutex_);
  auto it = logins_.find(sylId);
  if (it == logins_.end() || it->second.first != codeId) return std::nullopt;
  return it->second.second;
}
