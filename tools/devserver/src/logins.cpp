#include "logins.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace {

// One login a line: SYLID, the code's bytes in hexadecimal, the nickname
// (UTF-8, the rest of the line).
constexpr char kHex[] = "0123456789abcdef";

std::string HexOf(const DevLogins::CodeId& code) {
  std::string out;
  for (std::uint8_t b : code) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

int Nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool CodeOf(const std::string& hex, DevLogins::CodeId& code) {
  if (hex.size() != 2 * code.size()) return false;
  for (std::size_t k = 0; k < code.size(); ++k) {
    const int high = Nibble(hex[2 * k]), low = Nibble(hex[2 * k + 1]);
    if (high < 0 || low < 0) return false;
    code[k] = std::uint8_t(high * 16 + low);
  }
  return true;
}

}  // namespace

DevLogins::DevLogins(std::filesystem::path stateFile) : stateFile_(std::move(stateFile)) {
  if (stateFile_.empty()) return;
  std::ifstream in(stateFile_);
  std::string line;
  // A damaged line is skipped: that user logs in again.
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::int32_t sylId = 0;
    std::string hex;
    if (!(fields >> sylId >> hex)) continue;
    CodeId code{};
    if (!CodeOf(hex, code)) continue;
    std::string nickname;
    std::getline(fields >> std::ws, nickname);
    logins_[sylId] = {code, nickname};
  }
}

std::filesystem::path DevLogins::StateFileBeside(const std::filesystem::path& record) {
  if (record.empty()) return {};
  return record.parent_path() / "gxdevserver.logins";
}

void DevLogins::Remember(std::int32_t sylId, const CodeId& codeId, std::string nickname) {
  std::lock_guard lock(mutex_);
  auto& entry = logins_[sylId];
  entry.first = codeId;
  entry.second = std::move(nickname);
  Save();
}

// Written whole beside and renamed over the old file, so a platform stopped
// mid-write leaves the last complete state. Owner-only: the codes let a
// client identify as that user.
void DevLogins::Save() const {
  if (stateFile_.empty()) return;
  std::ostringstream text;
  for (const auto& [sylId, entry] : logins_) text << sylId << ' ' << HexOf(entry.first) << ' ' << entry.second << '\n';
  const std::string bytes = text.str();
  const std::string part = stateFile_.string() + ".part";
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  const bool written = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
  ::close(fd);
  std::error_code ec;
  if (written) std::filesystem::rename(part, stateFile_, ec);
}

std::optional<std::string> DevLogins::Identify(std::int32_t sylId, const CodeId& codeId) const {
  std::lock_guard lock(mutex_);
  auto it = logins_.find(sylId);
  if (it == logins_.end() || it->second.first != codeId) return std::nullopt;
  return it->second.second;
}
