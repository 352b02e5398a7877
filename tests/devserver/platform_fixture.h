// A development platform on free loopback ports for one test, with its own
// accounts file, record file and HTTP folder in a fresh temporary folder.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <algorithm>
#include <optional>
#include <vector>

#include "accounts.h"
#include "platform/codepage.h"
#include "platform_server.h"
#include "support/temp_folder.h"
#include "test_client.h"

// The test body acts as the client on gtest's own thread while the platform serves on thread_.
// SetUp only writes files; a test must call Start before Ports, which dereferences platform_.
class PlatformTest : public ::testing::Test {
 public:
  void SetUp() override {
    std::filesystem::create_directories(dir_ / "www");
    // Fields are separated by tabs. The second holds a digest for demo and banned but the bare
    // password for plain, whose line also stops after the name. The temporary stream closes at the
    // end of the statement, so the file is complete before a platform opens it.
    std::ofstream(dir_ / "accounts.txt") << "# test accounts\n"
                                         << "demo\t" << DevAccounts::DigestOf("demo123") << "\t演示玩家\t5000\t3\n"
                                         << "plain\tsecret1\t明文玩家\n"
                                         << "banned\t" << DevAccounts::DigestOf("banned1")
                                         << "\t封号玩家\t0\t1\tbanned\n";
  }
  void TearDown() override {
    // Join waits for Run to return, so Stop comes first, and the platform is destroyed only once
    // its thread is done with it. The two checks cover a test that never called Start and one
    // whose Start failed.
    if (platform_) platform_->Stop();
    if (thread_.joinable()) thread_.join();
    platform_.reset();
  }

  void Start(std::string drop = "", bool regBusy = false, int httpRateKiB = 0,
             const std::function<void(DevPlatformOptions&)>& more = {}) {
    DevPlatformOptions o;
    o.accountsFile = dir_ / "accounts.txt";
    o.recordFile = dir_ / "record.txt";
    o.httpRoot = dir_ / "www";
    o.dropStep = std::move(drop);
    o.registrationBusy = regBusy;
    o.httpRateKiB = httpRateKiB;
    // Runs after the settings above, so a test can override them.
    if (more) more(o);
    platform_ = std::make_unique<DevPlatform>(o);
    // A failure here leaves only Start, not the test that called it; no thread has been made by
    // then.
    ASSERT_TRUE(platform_->Start());
    thread_ = std::thread([this] { platform_->Run(); });
  }
  const DevPlatformPorts& Ports() const { return platform_->Ports(); }
  std::vector<std::string> Record() const { return ReadLines(dir_ / "record.txt"); }

  testsupport::TempFolder temp_;
  // Must stay below temp_: members are initialised in the order they are declared.
  const std::filesystem::path dir_ = temp_.Path();
  std::unique_ptr<DevPlatform> platform_;
  std::thread thread_;
};

// Sessions of the test accounts, as the client opens them.
namespace platform_session {

inline protocol::Bytes LoginBody(const std::string& account, const std::string& password) {
  protocol::LoginRequest r;
  r.kind = 0;
  r.account = platform::Utf8ToWide(account);
  r.digest = platform::Utf8ToWide(DevAccounts::DigestOf(password));
  return protocol::EncodeLoginRequest(r);
}

// Logs in and returns the player record, the server list having been read too.
inline std::optional<protocol::PlayerRecord> LogIn(std::uint16_t port, const std::string& account,
                                                   const std::string& password,
                                                   std::vector<protocol::ServerEntry>* list = nullptr) {
  // This connection closes on return; the record alone carries the login over to Identify.
  TestClient c;
  if (!c.Connect(port) || !c.Send(protocol::kLoginRequest, LoginBody(account, password))) return std::nullopt;
  auto reply = c.Receive();
  if (!reply || reply->type != protocol::kLoginReply) return std::nullopt;
  auto record = protocol::DecodeLoginReply(reply->body);
  if (!record || (*record)[protocol::kResultOffset] != protocol::kLoginOk) return std::nullopt;
  // Read with Receive, which skips nothing, so the list must follow the login reply directly.
  auto servers = c.Receive();
  if (!servers || servers->type != protocol::kServerList) return std::nullopt;
  if (list) *list = protocol::DecodeServerList(servers->body);
  return record;
}

// Connects to a hall, game or picture server and answers its identify demand.
inline void Identify(TestClient& c, std::uint16_t port, const protocol::PlayerRecord& record, std::uint8_t kind) {
  ASSERT_TRUE(c.Connect(port));
  auto demand = c.Receive();
  ASSERT_TRUE(demand);
  EXPECT_EQ(demand->type, protocol::kIdentifyDemand);
  EXPECT_EQ(protocol::DecodeIdentifyDemand(demand->body), kind);
  ASSERT_TRUE(
      c.Send(protocol::kIdentifyRequest, protocol::EncodeIdentifyRequest(protocol::IdentifyFromRecord(record))));
}

inline bool RecordHas(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

}  // namespace platform_session
