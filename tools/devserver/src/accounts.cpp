/*
 * Loads the account file into a list once, at construction, and answers lookups from that list
 * under a mutex. A registration is appended to the file first and to the list only if the write
 * succeeded, so a failed write leaves no account that would vanish at the next start. Passwords
 * are held and compared as lower-case MD5 digests, whichever form the file uses.
 */
#include "accounts.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "common/md5.h"

namespace {

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, '\t')) fields.push_back(field);
  return fields;
}

bool IsDigest(const std::string& s) {
  return s.size() == 32 &&
         std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) || (c >= 'a' && c <= 'f'); });
}

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

DevAccounts::DevAccounts(std::filesystem::path file) : file_(std::move(file)) { Load(); }

std::string DevAccounts::DigestOf(const std::string& password) { return CGXMD5(password).HexDigestA(); }

void DevAccounts::Load() {
  std::ifstream in(file_);
  std::string line;
  std::int32_t nextId = 1000;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    auto f = SplitTabs(line);
    if (f.size() < 3 || f[0].empty()) continue;
    DevAccount a;
    a.name = f[0];
    std::string pw = Lower(f[1]);
    // The digest test uses the lowered text, so upper-case digests are accepted too, but a plain
    // password is hashed as written because its case counts.
    a.digest = IsDigest(pw) ? pw : DigestOf(f[1]);
    a.nickname = f[2];
    if (f.size() > 3) a.money = std::atoi(f[3].c_str());
    if (f.size() > 4) a.level = std::uint8_t(std::atoi(f[4].c_str()));
    if (f.size() > 5) a.banned = f[5].find("banned") != std::string::npos;
    // A number is used up even when "sylid=" replaces it: if the second of three accounts has its
    // own, the third still gets 1003.
    a.sylId = ++nextId;
    // "sylid=N" among the flags gives the account its own user number.
    if (f.size() > 5) {
      if (auto at = f[5].find("sylid="); at != std::string::npos)
        a.sylId = std::int32_t(std::atoll(f[5].c_str() + at + 6));
    }
    accounts_.push_back(a);
  }
}

DevAccounts::Check DevAccounts::Verify(const std::string& name, const std::string& digest, DevAccount* out) const {
  std::lock_guard lock(mutex_);
  for (const auto& a : accounts_) {
    if (a.name != name) continue;
    // Tested before the ban, so only someone with the right password learns that an account is
    // banned.
    if (a.digest != Lower(digest)) return Check::WrongPassword;
    if (a.banned) return Check::Banned;
    if (out) *out = a;
    return Check::Ok;
  }
  return Check::NoAccount;
}

bool DevAccounts::HasAccount(const std::string& name) const {
  std::lock_guard lock(mutex_);
  return std::any_of(accounts_.begin(), accounts_.end(), [&](const DevAccount& a) { return a.name == name; });
}

bool DevAccounts::HasNickname(const std::string& nickname) const {
  std::lock_guard lock(mutex_);
  return std::any_of(accounts_.begin(), accounts_.end(), [&](const DevAccount& a) { return a.nickname == nickname; });
}

bool DevAccounts::Add(const std::string& name, const std::string& digest, const std::string& nickname) {
  std::lock_guard lock(mutex_);
  // Tabs or line breaks would corrupt the file's lines.
  for (const std::string* s : {&name, &digest, &nickname})
    if (s->find_first_of("\t\r\n") != std::string::npos) return false;
  // A last line without its line break would swallow the new account.
  bool needsBreak = false;
  {
    std::ifstream in(file_, std::ios::binary | std::ios::ate);
    // Opened at its end, the file gives its size here; an empty or missing file needs no line
    // break.
    if (in && in.tellg() > 0) {
      in.seekg(-1, std::ios::end);
      needsBreak = in.get() != '\n';
    }
  }
  std::ofstream out(file_, std::ios::app | std::ios::binary);
  if (!out) return false;
  if (needsBreak) out << '\n';
  out << name << '\t' << Lower(digest) << '\t' << nickname << '\n';
  out.flush();
  if (!out) return false;
  DevAccount a;
  a.name = name;
  a.digest = Lower(digest);
  a.nickname = nickname;
  // The number Load will give this line after a restart: with three accounts loaded, the new one
  // gets 1004.
  a.sylId = 1001 + std::int32_t(accounts_.size());
  accounts_.push_back(a);
  return true;
}
