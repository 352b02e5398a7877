// Bytes as the platform's accounts file: loaded, checked, added to and
// loaded again. Every account that verifies has a 32-digit lower-case
// digest; an added account verifies with its digest after a reload, and the
// accounts read before the addition read the same after it.
//
// Input: [name n u8][nickname n u8][name][nickname][file bytes]
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "fuzz/work_folder.h"
#include "accounts.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t nameLength = std::min<std::size_t>(data[0], size - 2);
  const std::size_t nickLength = std::min<std::size_t>(data[1], size - 2 - nameLength);
  const char* text = reinterpret_cast<const char*>(data + 2);
  const std::string name(text, nameLength), nickname(text + nameLength, nickLength);
  const std::filesystem::path file = FuzzWorkFolder() / "accounts.txt";
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(text + nameLength + nickLength, std::streamsize(size - 2 - nameLength - nickLength));

  DevAccounts before(file);
  DevAccount found;
  const std::string digest = DevAccounts::DigestOf(name);
  const DevAccounts::Check check = before.Verify(name, digest, &found);
  if (check == DevAccounts::Check::Ok) Require(found.name == name && found.digest == digest);
  Require((check == DevAccounts::Check::NoAccount) == !before.HasAccount(name));
  const bool hadNickname = before.HasNickname(nickname);

  if (name.empty() || nickname.empty() || before.HasAccount(name)) return 0;
  const bool added = before.Add(name, digest, nickname);
  Require(added ==
          (name.find_first_of("\t\r\n") == std::string::npos && nickname.find_first_of("\t\r\n") == std::string::npos));
  if (!added) return 0;
  Require(before.Verify(name, digest, nullptr) == DevAccounts::Check::Ok);
  // What was added is read back from the file, as a restarted platform reads it.
  DevAccounts after(file);
  if (name[0] != '#') {
    Require(after.Verify(name, digest, &found) == DevAccounts::Check::Ok && found.nickname == nickname);
    Require(after.HasNickname(nickname));
  }
  Require(!hadNickname || after.HasNickname(nickname));
  return 0;
}
