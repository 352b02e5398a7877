/*
 * Serves the files of one folder over loopback HTTP and can spoil the answers for chosen paths: an
 * error status, a cut in the body, slow chunks, or a hold until the test releases it. Tests set
 * faults while the server's threads answer, so the fault table, the request log and the flags are
 * guarded by lock_. A request copies its path's fault once at the start, so later settings reach
 * only later requests.
 */
#include "support/test_http_server.h"

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include "support/loopback_socket.h"

namespace testsupport {

TestHttpServer::TestHttpServer(std::filesystem::path root)
    : root_(std::move(root)), server_(std::make_unique<httplib::Server>()) {
  server_->Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
    {
      // The inner scope matters: TakeFault locks the same mutex. Recording comes first, so
      // requests answered with an error are listed too.
      std::lock_guard<std::mutex> guard(lock_);
      requests_.push_back({req.path, req.get_header_value("Range")});
    }
    const Fault fault = TakeFault(req.path);
    if (fault.status != 0) {
      res.status = fault.status;
      res.set_content("no", "text/plain");
      return;
    }
    // Without its leading slash the path is relative; joined as an absolute path it would replace
    // root_.
    const std::string relative = req.path.substr(1);
    if (relative.find("..") != std::string::npos) {
      res.status = 403;
      return;
    }
    const std::filesystem::path file = root_ / relative;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
      res.status = 404;
      res.set_content("missing", "text/plain");
      return;
    }
    const auto size = static_cast<std::size_t>(std::filesystem::file_size(file, ec));
    // A strong validator, so that a cut download may be resumed.
    const auto stamp = std::filesystem::last_write_time(file, ec).time_since_epoch().count();
    res.set_header("ETag", "\"" + std::to_string(size) + "-" + std::to_string(stamp) + "\"");
    // Shared pointers, because the content provider runs after this handler has returned.
    auto stream = std::make_shared<std::ifstream>(file, std::ios::binary);
    // Counts the bytes of this answer, not the place in the file: a range from 1000 with a cut
    // after 500 ends at file position 1500.
    auto sent = std::make_shared<std::int64_t>(0);
    res.set_content_provider(
        size, "application/octet-stream",
        [this, stream, sent, fault](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          std::size_t step = fault.slowChunk ? fault.slowChunk : std::size_t{1} << 20;
          step = std::min(step, length);
          // With holdAfter 100 and a file of 1000 bytes, the first call is trimmed to 100 and the
          // second waits here. After the release the rest goes out, as the wait then returns at
          // once.
          if (fault.holdAfter >= 0 && *sent >= fault.holdAfter) {
            if (!WaitWhileHeld()) return false;
          } else if (fault.holdAfter >= 0 && *sent + static_cast<std::int64_t>(step) > fault.holdAfter) {
            step = static_cast<std::size_t>(fault.holdAfter - *sent);
          }
          // With cutAfter 250 and chunks of 100, the calls send 100, 100 and 50, and the fourth
          // finds nothing left to send. A negative value means no cut.
          if (fault.cutAfter >= 0 && *sent + static_cast<std::int64_t>(step) > fault.cutAfter) {
            step = static_cast<std::size_t>(fault.cutAfter - *sent);
            if (step == 0) return false;  // cut: the connection is dropped mid-body
          }
          std::vector<char> buffer(step);
          stream->seekg(static_cast<std::streamoff>(offset));
          stream->read(buffer.data(), static_cast<std::streamsize>(step));
          if (!sink.write(buffer.data(), step)) return false;
          *sent += static_cast<std::int64_t>(step);
          if (fault.slowChunk) std::this_thread::sleep_for(fault.slowPause);
          return true;
        });
  });
  // Bound before the thread starts, so that the port is known when the constructor returns.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("test server: cannot bind a loopback port");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() only reaches a server that has begun to listen.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!server_->is_running()) {
    if (std::chrono::steady_clock::now() > deadline) {
      // The destructor does not run when a constructor throws, and destroying a joinable thread
      // would end the program, so the thread is joined here.
      server_->stop();
      thread_.join();
      throw std::runtime_error("test server: does not start listening");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TestHttpServer::~TestHttpServer() {
  {
    // Set under the lock, so that a waiter cannot miss it between testing its condition and
    // falling asleep.
    std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
  }
  heldWake_.notify_all();  // held answers end, so that stop() can join their threads
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::vector<RecordedRequest> TestHttpServer::Requests() const {
  std::lock_guard<std::mutex> guard(lock_);
  return requests_;
}

std::vector<std::string> TestHttpServer::RequestedPaths() const {
  std::vector<std::string> paths;
  // Requests() returns a copy, so the lock is not held during the loop.
  for (const RecordedRequest& r : Requests()) paths.push_back(r.path);
  return paths;
}

void TestHttpServer::ClearRequests() {
  std::lock_guard<std::mutex> guard(lock_);
  requests_.clear();
}

// Cuts the next `times` requests for the path, which includes its leading slash. Other faults set
// for the same path stay in force.
void TestHttpServer::CutAfter(const std::string& path, std::int64_t bytes, int times) {
  std::lock_guard<std::mutex> guard(lock_);
  faults_[path].cutAfter = bytes;
  faults_[path].cutTimes = times;
}

void TestHttpServer::AnswerStatus(const std::string& path, int status) {
  std::lock_guard<std::mutex> guard(lock_);
  faults_[path].status = status;
}

void TestHttpServer::SendSlowly(const std::string& path, std::size_t chunk, std::chrono::milliseconds pause) {
  std::lock_guard<std::mutex> guard(lock_);
  faults_[path].slowChunk = chunk;
  faults_[path].slowPause = pause;
}

void TestHttpServer::HoldAfter(const std::string& path, std::int64_t bytes) {
  std::lock_guard<std::mutex> guard(lock_);
  faults_[path].holdAfter = bytes;
  // One flag serves all paths: a new hold arms it again for each of them, and ReleaseHeld frees
  // them together.
  released_ = false;
}

void TestHttpServer::ReleaseHeld() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    released_ = true;
  }
  heldWake_.notify_all();
}

bool TestHttpServer::WaitWhileHeld() {
  std::unique_lock<std::mutex> guard(lock_);
  // After two minutes the answer goes on as if released, so a forgotten release does not block for
  // good.
  heldWake_.wait_for(guard, std::chrono::minutes(2), [this] { return released_ || stopping_; });
  return !stopping_;
}

TestHttpServer::Fault TestHttpServer::TakeFault(const std::string& path) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = faults_.find(path);
  if (it == faults_.end()) return {};
  Fault fault = it->second;
  // With cutTimes 2, the first two requests keep cutAfter and the third gets -1, a full answer.
  // The count falls in the table, not in the copy.
  if (fault.cutTimes > 0) {
    it->second.cutTimes -= 1;
  } else {
    fault.cutAfter = -1;
  }
  return fault;
}

int TestHttpServer::UnusedPort() {
  // The socket is kept open on purpose: bound but not listening, the port
  // refuses connections and cannot be handed to anyone else.
  std::uint16_t port = 0;
  testsupport::BindLoopback(port, -1);
  return port;
}

}  // namespace testsupport
