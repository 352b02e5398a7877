// Bytes as a rules file of the platform: loaded with an instruction and a
// memory bound, then every rule it defines for the types 0 to 7 and 4242
// run with a body of the file's first bytes on a connection that records
// what it is asked. Nothing crashes; a rule that loops is stopped.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "fuzz/work_folder.h"
#include "rules.h"

namespace {

class Connection final : public IRulesConnection {
 public:
  bool Send(std::uint32_t, const RulesBytes& body) override { return (sent += body.size() + 1) < (1 << 20); }
  int SendAll(std::uint32_t type, const RulesBytes& body) override { return Send(type, body) ? 1 : 0; }
  void Close() override { closed = true; }
  std::int32_t SylId() const override { return 1001; }
  std::string Role() const override { return "hall"; }
  std::size_t sent = 0;
  bool closed = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path file = FuzzWorkFolder() / "rules.lua";
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));
  DevRules rules([](const std::string&) {}, {100'000, 32u << 20});
  std::string error;
  if (!rules.Load(file, error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  const RulesBytes body(data, data + std::min<std::size_t>(size, 64));
  for (std::uint32_t type : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 4242u})
    if (rules.Handles(type)) rules.Run(type, std::make_shared<Connection>(), body);
  return 0;
}
