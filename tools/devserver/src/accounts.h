// The accounts of the development platform: a small text file, one account
// per line, fields separated by tabs:
//   account <TAB> password <TAB> nickname [<TAB> money [<TAB> level [<TAB> flags]]]
// `password` is either the plain password or its 32-digit MD5 digest (that
// is how registrations are stored). `flags` may hold "banned" and
// "sylid=N" (the account's user number instead of the next free one). Lines that
// start with '#' and blank lines are ignored. The file is UTF-8.
#pragma once
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct DevAccount {
  std::string name;
  std::string digest;  // 32 lower-case hex digits
  std::string nickname;
  std::int32_t money = 0;
  std::uint8_t level = 1;
  bool banned = false;
  std::int32_t sylId = 0;
};

class DevAccounts {
 public:
  // A missing file is an empty account list that registrations create.
  explicit DevAccounts(std::filesystem::path file);

  enum class Check { Ok, NoAccount, WrongPassword, Banned };
  Check Verify(const std::string& name, const std::string& digest, DevAccount* out) const;
  bool HasAccount(const std::string& name) const;
  bool HasNickname(const std::string& nickname) const;
  // Appends to the file; false when it cannot be written.
  bool Add(const std::string& name, const std::string& digest, const std::string& nickname);

  static std::string DigestOf(const std::string& password);

 private:
  void Load();
  std::filesystem::path file_;
  mutable std::mutex mutex_;
  std::vector<DevAccount> accounts_;
};
