// Rules of a hall author: a Lua 5.1 script that answers packet types of
// the author's own protocol on the hall, game and picture servers.
//
//   on[4242] = function(conn, body)
//     local n = body:Read("UINT16", 0)
//     conn:Send(4243, 0, { { T = "UINT16", V = n + 1 }, { T = "WCHAR", L = 16, V = "你好" } })
//   end
//
// Replies are built by the client's own schema writer (the field tables of
// GXSocket.SendHall). In the script: conn:Send(type, size, schema) to this
// connection, conn:SendAll(type, size, schema) to every identified
// connection of its server, conn:Close(), conn:SylId(), conn:Role();
// body:Read(T, L) reads the next field as GXPacket.Read does, body:Size(),
// body:Bytes(); Log(text) writes a record line. The base, string, table
// and math libraries are there; texts are in the client's code page (a
// UTF-8 rules file is converted as it is loaded). The platform loads the
// file again when it changes; one that does not load keeps the old rules.
//
// Used on the platform's one network thread only.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct lua_State;

using RulesBytes = std::vector<std::uint8_t>;

// The connection a rule answers; it may be gone by the time a rule that
// kept it uses it, and then does nothing.
class IRulesConnection {
 public:
  virtual ~IRulesConnection() = default;
  virtual bool Send(std::uint32_t type, const RulesBytes& body) = 0;
  // Every identified connection of the same server; how many.
  virtual int SendAll(std::uint32_t type, const RulesBytes& body) = 0;
  virtual void Close() = 0;
  virtual std::int32_t SylId() const = 0;
  virtual std::string Role() const = 0;
};

struct DevRulesLimits {
  // Each call of a rule may run this many Lua instructions (a rule that
  // loops for ever is stopped with an error).
  int instructions = 50'000'000;
  // Bytes the rules' Lua state may hold; 0 for no bound (an allocation
  // beyond it fails as a Lua memory error).
  std::size_t memory = 0;
};

class DevRules {
 public:
  using Logger = std::function<void(const std::string& utf8)>;
  using Limits = DevRulesLimits;

  explicit DevRules(Logger log, Limits limits = {});
  ~DevRules();
  DevRules(const DevRules&) = delete;
  DevRules& operator=(const DevRules&) = delete;

  // Runs the rules file; false with the error (syntax, top-level error, no
  // such file), keeping the rules loaded before (none at first).
  bool Load(const std::filesystem::path& file, std::string& error);
  // The file of the last Load changed on disk (time or size) since it was
  // last read: loads it again, as Load does.
  enum class Change { kNone, kReloaded, kFailed };
  Change ReloadIfChanged(std::string& error);
  const std::filesystem::path& File() const { return file_; }
  bool Handles(std::uint32_t type);
  // Runs on[type](conn, body): "" when it ran, else its error.
  std::string Run(std::uint32_t type, std::shared_ptr<IRulesConnection> conn, const RulesBytes& body);

 private:
  struct Stamp {
    std::filesystem::file_time_type time{};
    std::uintmax_t size = 0;
    bool exists = false;
    bool operator==(const Stamp&) const = default;
  };
  static Stamp StampOf(const std::filesystem::path& file);

  lua_State* L_ = nullptr;
  Logger log_;
  std::filesystem::path file_;
  Stamp stamp_;
  Limits limits_;
  // What the allocator of a bounded state counts, one for each state (a
  // reload makes the new state beside the old one).
  struct Memory {
    std::size_t used = 0;
    std::size_t bound = 0;
  };
  std::unique_ptr<Memory> memory_;
};
