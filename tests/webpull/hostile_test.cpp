// Webpull against a hostile server: every request gets a seeded random
// answer, now the file (or the rest of it) as a sound server sends it, now a
// status that is not the file, an encoded or mis-measured body, a range that
// does not add up, a cut at any byte, a stall or a trickle. Whatever comes,
// a download ends within its low-speed limits, completes only with the very
// file, and leaves the installed file alone otherwise.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>

#include "support/file_holds.h"
#include "support/raw_http_server.h"
#include "support/files.h"
#include "webpull/webpull.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::RawAnswer;
using testsupport::RawHttpServer;
using testsupport::RawRequest;
using testsupport::RawStep;

namespace {

constexpr int kCases = 48;
constexpr int kLowSpeedSeconds = 1;
// Three attempts, each at most the low-speed time plus libcurl's five-second
// speed window (and slack), and the pauses between them.
constexpr auto kTaskLimit = 3 * std::chrono::seconds(kLowSpeedSeconds + 10) + 2s;

std::string Head(const std::string& status, const std::vector<std::string>& fields) {
  return RawHttpServer::Answer(status, fields, "");
}
std::string Length(std::size_t n) { return "Content-Length: " + std::to_string(n); }

// One file on a hostile server; `sound` tells whether it ever sent the file
// (or its rest) the way a sound server would.
class HostileFile {
 public:
  HostileFile(unsigned seed, std::string file) : random_(seed), file_(std::move(file)) {}

  RawAnswer Answer(const RawRequest& request) {
    std::lock_guard<std::mutex> guard(lock_);
    std::size_t offset = 0;
    const std::string range = request.Field("Range");
    if (range.rfind("bytes=", 0) == 0) offset = std::stoul(range.substr(6));
    const std::size_t n = file_.size();
    if (offset > 0 && offset >= n) return {{RawStep::Send, Head("HTTP/1.1 416 Range Not Satisfiable", {Length(0)}), 0}};
    const std::string etag = "ETag: \"v1\"";
    const std::string rest = file_.substr(offset);
    switch (Pick(14)) {
      case 0:  // the file
        sound_ = true;
        return {{RawStep::Send, RawHttpServer::Answer("HTTP/1.1 200 OK", {etag, Length(n)}, file_), 0}};
      case 1: {  // the file in chunks
        sound_ = true;
        std::string body;
        for (std::size_t at = 0; at < n; at += 7000) {
          const std::string chunk = file_.substr(at, 7000);
          char size[16];
          std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
          body += size + chunk + "\r\n";
        }
        return {{RawStep::Send, Head("HTTP/1.1 200 OK", {etag, "Transfer-Encoding: chunked"}) + body + "0\r\n\r\n", 0}};
      }
      case 2:  // the rest, when a part was asked for
        if (offset == 0) break;
        sound_ = true;
        return {{RawStep::Send,
                 RawHttpServer::Answer("HTTP/1.1 206 Partial Content",
                                       {etag,
                                        "Content-Range: bytes " + std::to_string(offset) + "-" + std::to_string(n - 1) +
                                            "/" + std::to_string(n),
                                        Length(n - offset)},
                                       rest),
                 0}};
      case 3: {  // a status that is not the file, with a page
        static const char* kStatuses[] = {
            "201 Created", "202 Accepted",     "203 Non-Authoritative", "204 No Content",   "205 Reset", "300 Choices",
            "302 Found",   "304 Not Modified", "404 Not Found",         "500 Server Error", "200OK",     "2000 OK"};
        const std::string page = "<html>not the file</html>";
        return {{RawStep::Send,
                 RawHttpServer::Answer(std::string("HTTP/1.1 ") + kStatuses[Pick(12)],
                                       {"Content-Type: text/html", Length(page.size())}, page),
                 0}};
      }
      case 4:  // an encoded body
        return {{RawStep::Send,
                 RawHttpServer::Answer(
                     "HTTP/1.1 200 OK",
                     {etag, Pick(2) ? "Content-Encoding: gzip" : "Transfer-Encoding: gzip, chunked", Length(n)}, file_),
                 0}};
      case 5:               // cut at any byte
        if (n == 0) break;  // nothing to cut
        return {
            {RawStep::Send, RawHttpServer::Answer("HTTP/1.1 200 OK", {etag, Length(n)}, file_.substr(0, Pick(n))), 0}};
      case 6:  // chunks that never end
        return {{RawStep::Send,
                 Head("HTTP/1.1 200 OK", {etag, "Transfer-Encoding: chunked"}) + "10\r\n" + file_.substr(0, 10), 0}};
      case 7:  // no length: the end cannot be told from a cut
        return {{RawStep::Send, RawHttpServer::Answer("HTTP/1.1 200 OK", {etag, "Connection: close"}, file_), 0}};
      case 8: {  // lengths that do not read or do not agree
        static const char* kLengths[] = {"-1", "1e3", "0x10", "", "99999999999999999999", "18446744073709551615"};
        std::vector<std::string> fields{etag, std::string("Content-Length: ") + kLengths[Pick(6)]};
        if (Pick(2)) fields = {etag, Length(n), Length(n + 1)};
        return {{RawStep::Send, RawHttpServer::Answer("HTTP/1.1 200 OK", fields, file_), 0}};
      }
      case 9:  // longer than sent
        return {
            {RawStep::Send, RawHttpServer::Answer("HTTP/1.1 200 OK", {etag, Length(n + 1 + Pick(1000))}, file_), 0}};
      case 10: {  // a range that does not add up
        const std::string start = std::to_string(offset + (Pick(2) ? 1 : 0));
        static const char* kEnds[] = {"", "9223372036854775806", "0"};
        static const char* kTotals[] = {"*", "9223372036854775807", "99999999999999999999", "1"};
        const std::string end = Pick(2) ? std::to_string(n - 1) : kEnds[Pick(3)];
        const std::string total = Pick(2) ? std::to_string(n) : kTotals[Pick(4)];
        const std::string length = Pick(2) ? Length(rest.size()) : "Content-Length: 9223372036854775807";
        const std::string tag = Pick(2) ? etag : "ETag: \"v2\"";
        // The dice may add it all up: then it is the rest as a sound server sends it.
        if (offset > 0 && start == std::to_string(offset) && end == std::to_string(n - 1) &&
            total == std::to_string(n) && length == Length(rest.size()) && tag == etag) {
          sound_ = true;
        }
        return {{RawStep::Send,
                 RawHttpServer::Answer("HTTP/1.1 206 Partial Content",
                                       {tag, "Content-Range: bytes " + start + "-" + end + "/" + total, length}, rest),
                 0}};
      }
      case 11:  // a stall, before or inside the body (never after its last byte)
        return {{RawStep::Send,
                 n > 0 && Pick(2) ? Head("HTTP/1.1 200 OK", {etag, Length(n)}) + file_.substr(0, Pick(n)) : "", 0},
                {RawStep::Stall, "", 0}};
      case 12:  // a trickle that gives out
        if (n == 0) break;
        return {{RawStep::Send, Head("HTTP/1.1 200 OK", {etag, Length(n)}), 0},
                {RawStep::Trickle, file_.substr(0, std::min<std::size_t>(20, n - 1)), 10},
                {RawStep::Stall, "", 0}};
      case 13: {  // noise
        std::string noise(Pick(200), '\0');
        for (char& c : noise) c = static_cast<char>(Pick(256));
        return {{RawStep::Send, noise, 0}};
      }
    }
    return {{RawStep::Send, Head("HTTP/1.1 204 No Content", {}), 0}};
  }

  bool Sound() const {
    std::lock_guard<std::mutex> guard(lock_);
    return sound_;
  }
  const std::string& File() const { return file_; }

 private:
  std::size_t Pick(std::size_t below) {
    return below == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, below - 1)(random_);
  }

  mutable std::mutex lock_;
  std::mt19937 random_;
  std::string file_;
  bool sound_ = false;
};

TEST(HostileServerTest, ADownloadCompletesOnlyWithTheVeryFileAndEndsWithinItsLimits) {
  const fs::path base = fs::temp_directory_path() / ("webpull_hostile_" + std::to_string(::getpid()));
  fs::remove_all(base);
  struct Case {
    std::unique_ptr<HostileFile> file;
    std::unique_ptr<RawHttpServer> server;
    fs::path folder;
    HTTP_TASK task = 0;
    int status = -1;
    std::chrono::steady_clock::duration took{};
  };
  std::vector<Case> cases(kCases);
  for (int i = 0; i < kCases; ++i) {
    Case& c = cases[static_cast<std::size_t>(i)];
    std::mt19937 sizes(static_cast<unsigned>(i));
    const std::size_t size = i % 8 == 0 ? 0 : std::uniform_int_distribution<std::size_t>(1, 150000)(sizes);
    c.file = std::make_unique<HostileFile>(1000u + static_cast<unsigned>(i),
                                           testsupport::RandomBytes(size, static_cast<unsigned>(i)));
    HostileFile* file = c.file.get();
    c.server = std::make_unique<RawHttpServer>([file](const RawRequest& request) { return file->Answer(request); });
    c.folder = base / std::to_string(i);
    testsupport::WriteFile(c.folder / "f.dat", "installed");
  }
  const auto start = std::chrono::steady_clock::now();
  for (Case& c : cases) {
    c.task = HTTP_Task_Open();
    const std::string url = c.server->Url("/f.dat");
    const std::string local = (c.folder / "f.dat").string();
    HTTP_Task_Init(c.task, url.c_str(), local.c_str(), "", "");
    HTTP_Task_SetLowSpeed(c.task, 1024, kLowSpeedSeconds);
    ASSERT_NE(HTTP_Task_Execute(c.task), 0);
  }
  // Every task ends on its own; a deadline well past the limit only keeps
  // a broken build from hanging the suite.
  const auto deadline = start + 2 * kTaskLimit;
  for (bool running = true; running && std::chrono::steady_clock::now() < deadline;) {
    running = false;
    for (Case& c : cases) {
      if (c.status >= 0) continue;
      const int status = HTTP_Task_GetStatus(c.task);
      if (status == HTTP_TASK_COMPLETE || status == HTTP_TASK_FAILED) {
        c.status = status;
        c.took = std::chrono::steady_clock::now() - start;
      } else {
        running = true;
      }
    }
    std::this_thread::sleep_for(10ms);
  }
  int completed = 0;
  int failed = 0;
  for (int i = 0; i < kCases; ++i) {
    Case& c = cases[static_cast<std::size_t>(i)];
    HTTP_Task_Release(c.task);
    HTTP_Task_Close(c.task);
    SCOPED_TRACE("case " + std::to_string(i));
    ASSERT_GE(c.status, 0) << "the download never ended";
    EXPECT_LE(c.took, kTaskLimit);
    if (c.status == HTTP_TASK_COMPLETE) {
      ++completed;
      EXPECT_TRUE(c.file->Sound()) << "completed without ever being sent the file";
      EXPECT_TRUE(testsupport::Holds(c.folder / "f.dat", c.file->File()));
    } else {
      ++failed;
      EXPECT_TRUE(testsupport::Holds(c.folder / "f.dat", "installed"));
    }
    // Nothing is left beside the file, whether it came or was given up.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(c.folder)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"f.dat"});
  }
  // The seeds give both outcomes, so both checks above were exercised.
  EXPECT_GT(completed, 0);
  EXPECT_GT(failed, 0);
  cases.clear();
  if (!HasFailure()) fs::remove_all(base);
}

}  // namespace
