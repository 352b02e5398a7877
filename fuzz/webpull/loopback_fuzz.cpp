// A real download (libcurl, the work files, the plan) against any bytes as
// the server's answer, served over loopback. Whatever comes, the task ends
// on its own, and it either completes with exactly the bytes it counted in
// the target and nothing beside it, or fails and leaves nothing at all.
#include <curl/curl.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "download_task.h"
#include "fuzz_input.h"
#include "tag_text.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Upper bound for the planted part. SplitInput clamps to it: for "#resume 70000" the offset
// reaches 7000, which exceeds 65536 / 10 = 6553, so the next digit makes it 65536.
constexpr std::int64_t kMaxPart = 64 * 1024;
constexpr auto kHangLimit = 30s;

// Set once by LLVMFuzzerInitialize and shared by all inputs; the folder's contents are rebuilt for
// each one.
int gListen = -1;
int gPort = 0;
fs::path gFolder;

void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "fuzz_webpull_loopback: %s\n", what);
    std::abort();
  }
}

// Redirects are libcurl's to follow and would leave the loopback: dropped.
std::string WithoutLocation(std::string_view answer) {
  // Lines are cut at each line feed without looking for the blank line, so a matching line in the
  // body is dropped too. The name is compared in lower case over its first 9 characters, the
  // length of "location:". A last line without a line feed is handled like the others.
  std::string out;
  std::size_t at = 0;
  while (at < answer.size()) {
    std::size_t end = answer.find('\n', at);
    end = end == std::string_view::npos ? answer.size() : end + 1;
    const std::string_view line = answer.substr(at, end - at);
    std::string head(line.substr(0, 9));
    for (char& c : head) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (head != "location:") out.append(line);
    at = end;
  }
  return out;
}

// Answers every connection with `answer` (a request that never ends its
// headers gets it too), until `done`.
void Serve(const std::string& answer, const std::atomic<bool>& done) {
  // Polling in 5 ms steps instead of blocking in accept lets the thread notice `done` soon after
  // it is set.
  while (!done) {
    pollfd p{gListen, POLLIN, 0};
    if (::poll(&p, 1, 5) <= 0) continue;
    const int fd = ::accept4(gListen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::string request;
    // A client that stays silent or sends no blank line holds the single server thread for at most
    // 2 seconds before it is answered.
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (request.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < deadline && !done) {
      pollfd c{fd, POLLIN, 0};
      if (::poll(&c, 1, 5) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    std::size_t sent = 0;
    while (sent < answer.size()) {
      // send may take only part of the answer, hence the loop. MSG_NOSIGNAL turns a connection the
      // client has already closed into an error return; SIGPIPE would end the whole process.
      const ssize_t n = ::send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
  }
}

// Names starting with a dot count too, so a leftover .f.dat.part or .f.dat.tag is seen.
std::size_t EntriesIn(const fs::path& folder) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++count;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  gListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays 0, so bind picks a free one and getsockname must come after it to learn which.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  Require(gListen >= 0 && ::bind(gListen, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
              ::listen(gListen, 16) == 0 && ::getsockname(gListen, reinterpret_cast<sockaddr*>(&a), &len) == 0,
          "cannot listen on loopback");
  gPort = ntohs(a.sin_port);
  // The process id keeps fuzz processes running side by side out of each other's folder.
  gFolder = fs::temp_directory_path() / ("webpull_fuzz_" + std::to_string(::getpid()));
  fs::create_directories(gFolder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const webpull_fuzz::FuzzInput input = webpull_fuzz::SplitInput(bytes, kMaxPart);
  const std::string url = "http://127.0.0.1:" + std::to_string(gPort) + "/f.dat";
  const fs::path target = gFolder / "f.dat";
  // A fresh folder makes the entry counts below speak for this input alone.
  fs::remove_all(gFolder);
  fs::create_directories(gFolder);
  // The tag carries the same url the task is given, so the part appears as an earlier piece of
  // this download. Offset 0 plants neither file.
  if (input.resumeOffset > 0) {
    std::ofstream(gFolder / ".f.dat.part", std::ios::binary)
        << std::string(static_cast<std::size_t>(input.resumeOffset), 'p');
    std::ofstream(gFolder / ".f.dat.tag", std::ios::binary) << webpull::FormatTag(url, input.validator);
  }

  // The server thread holds references to `done` and `answer`, so both must outlive it; the join
  // at the end ensures that.
  std::atomic<bool> done{false};
  const std::string answer = WithoutLocation(input.answer);
  std::thread server(Serve, std::cref(answer), std::cref(done));
  {
    auto task = std::make_shared<webpull::DownloadTask>(1);
    task->Init(url, target);
    task->SetRetries({1, 0ms});
    task->SetLowSpeed(1024, 1);
    Require(task->Execute(), "the task does not start");
    const auto deadline = std::chrono::steady_clock::now() + kHangLimit;
    int status = task->Status();
    while (status != HTTP_TASK_COMPLETE && status != HTTP_TASK_FAILED) {
      Require(std::chrono::steady_clock::now() < deadline, "the download hangs");
      std::this_thread::sleep_for(1ms);
      status = task->Status();
    }
    task->Release();
    if (status == HTTP_TASK_COMPLETE) {
      // With an error code, a missing target fails the check below with its message instead of
      // throwing.
      std::error_code ec;
      const auto length = fs::file_size(target, ec);
      Require(!ec && static_cast<std::int64_t>(length) == task->HaveSize(), "completed with other bytes than counted");
      Require(task->TotalSize() == task->HaveSize(), "completed short of the total");
      Require(EntriesIn(gFolder) == 1, "work files left beside a complete download");
    } else {
      Require(EntriesIn(gFolder) == 0, "a failed download left files");
    }
  }
  // Must be set before the join, since Serve loops until it sees it and join would otherwise never
  // return.
  done = true;
  server.join();
  return 0;
}
