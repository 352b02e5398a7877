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

#include "accounts.h"
#include "platform_server.h"
#include "support/temp_folder.h"
#include "test_client.h"

class PlatformTest : public ::testing::Test {
 public:
  void SetUp() override {
    std::filesystem::create_directories(dir_ / "www");
    std::ofstream(dir_ / "accounts.txt") << "# test accounts\n"
                                         << "demo\t" << DevAccounts::DigestOf("demo123") << "\t演示玩家\t5000\t3\n"
                                         << "plain\tsecret1\t明文玩家\n"
                                         << "banned\t" << DevAccounts::DigestOf("banned1")
                                         << "\t封号玩家\t0\t1\tbanned\n";
  }
  void TearDown() override {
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
    if (more) more(o);
    platform_ = std::make_unique<DevPlatform>(o);
    ASSERT_TRUE(platform_->Start());
    thread_ = std::thread([this] { platform_->Run(); });
  }
  const DevPlatformPorts& Ports() const { return platform_->Ports(); }
  std::vector<std::string> Record() const { return ReadLines(dir_ / "record.txt"); }

  testsupport::TempFolder temp_;
  const std::filesystem::path dir_ = temp_.Path();
  std::unique_ptr<DevPlatform> platform_;
  std::thread thread_;
};
