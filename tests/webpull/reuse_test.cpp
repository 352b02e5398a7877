// Downloads that follow one another, or run side by side, share libcurl's
// connections. What one transfer's answer left behind (header lines, a
// cached connection) must not reach the next one: an answer whose first
// header line is a continuation line has nothing to continue, however many
// answers came before it. Run under AddressSanitizer this catches a
// transfer reading what an earlier one freed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/file_holds.h"
#include "support/files.h"
#include "support/raw_http_server.h"
#include "webpull/webpull.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::RawAnswer;
using testsupport::RawHttpServer;
using testsupport::RawRequest;
using testsupport::RawStep;

namespace {

// Generous: a failing download is tried three times, a second apart.
constexpr auto kLimit = 60s;

enum class Kind { Sound, Folded, Cut };

struct Server {
  Kind kind;
  std::string file;
  std::unique_ptr<RawHttpServer> http;
};

std::unique_ptr<Server> Start(Kind kind, unsigned seed) {
  auto server = std::make_unique<Server>();
  server->kind = kind;
  server->file = testsupport::RandomBytes(20000 + seed * 37, seed);
  const std::string length = "Content-Length: " + std::to_string(server->file.size());
  std::string answer;
  switch (kind) {
    case Kind::Sound:  // plenty of header lines for the next transfer to trip on
      answer = RawHttpServer::Answer(
          "HTTP/1.1 200 OK",
          {"ETag: \"v1\"", "X-Padding-One: " + std::string(40, 'a'), "X-Padding-Two: " + std::string(40, 'b'), length},
          server->file);
      break;
    case Kind::Folded:  // a continuation line straight after the status line
      answer = "HTTP/1.1 200 OK\r\n continued: line\r\n" + length + "\r\n\r\n" + server->file;
      break;
    case Kind::Cut:  // nothing after the status line
      answer = "HTTP/1.1 200 OK\r\n";
      break;
  }
  server->http = std::make_unique<RawHttpServer>([answer](const RawRequest&) {
    return RawAnswer{{RawStep::Send, answer, 0}};
  });
  return server;
}

struct Download {
  const Server* server = nullptr;
  fs::path folder;
  HTTP_TASK task = 0;
  int status = -1;
};

// Starts one download per server, waits for all of them and checks each:
// only the sound server's file is ever put in place.
void RunAll(const std::vector<const Server*>& servers, const fs::path& base) {
  std::vector<Download> downloads(servers.size());
  for (std::size_t i = 0; i < servers.size(); ++i) {
    Download& d = downloads[i];
    d.server = servers[i];
    d.folder = base / std::to_string(i);
    testsupport::WriteFile(d.folder / "f.dat", "installed");
    d.task = HTTP_Task_Open();
    const std::string url = d.server->http->Url("/f.dat");
    const std::string local = (d.folder / "f.dat").string();
    HTTP_Task_Init(d.task, url.c_str(), local.c_str(), "", "");
    ASSERT_NE(HTTP_Task_Execute(d.task), 0);
  }
  const auto deadline = std::chrono::steady_clock::now() + kLimit;
  for (bool running = true; running && std::chrono::steady_clock::now() < deadline;) {
    running = false;
    for (Download& d : downloads) {
      if (d.status >= 0) continue;
      const int status = HTTP_Task_GetStatus(d.task);
      if (status == HTTP_TASK_COMPLETE || status == HTTP_TASK_FAILED) {
        d.status = status;
      } else {
        running = true;
      }
    }
    if (running) std::this_thread::sleep_for(5ms);
  }
  for (std::size_t i = 0; i < downloads.size(); ++i) {
    Download& d = downloads[i];
    HTTP_Task_Release(d.task);
    HTTP_Task_Close(d.task);
    SCOPED_TRACE("download " + std::to_string(i));
    if (d.server->kind == Kind::Sound) {
      EXPECT_EQ(d.status, HTTP_TASK_COMPLETE);
      EXPECT_TRUE(testsupport::Holds(d.folder / "f.dat", d.server->file));
    } else {
      EXPECT_EQ(d.status, HTTP_TASK_FAILED);
      EXPECT_TRUE(testsupport::Holds(d.folder / "f.dat", "installed"));
    }
  }
}

class ReuseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::temp_directory_path() / ("webpull_reuse_" + std::to_string(::getpid()));
    fs::remove_all(base_);
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(base_);
  }
  fs::path base_;
};

TEST_F(ReuseTest, AContinuationLineContinuesNothingOfAnEarlierAnswer) {
  const auto sound = Start(Kind::Sound, 1);
  const auto cut = Start(Kind::Cut, 2);
  const auto folded = Start(Kind::Folded, 3);
  // One after another, so that each can take over what the one before used.
  int round = 0;
  for (const std::vector<const Server*>& order : std::vector<std::vector<const Server*>>{
           {sound.get(), folded.get()}, {sound.get(), cut.get(), folded.get()}, {folded.get(), sound.get()}}) {
    for (const Server* server : order) RunAll({server}, base_ / std::to_string(round++));
  }
}

TEST_F(ReuseTest, ManyDownloadsAtOnceKeepToTheirOwnAnswers) {
  std::vector<std::unique_ptr<Server>> servers;
  const Kind kinds[] = {Kind::Sound, Kind::Folded, Kind::Sound, Kind::Cut};
  for (unsigned i = 0; i < 8; ++i) servers.push_back(Start(kinds[i % 4], 10 + i));
  // Several downloads per server at once, in waves, so that handles and
  // connections pass from one download (and thread) to the next.
  for (int wave = 0; wave < 4; ++wave) {
    std::vector<const Server*> all;
    for (int copy = 0; copy < 3; ++copy) {
      for (const auto& server : servers) all.push_back(server.get());
    }
    RunAll(all, base_ / ("wave" + std::to_string(wave)));
  }
}

}  // namespace
