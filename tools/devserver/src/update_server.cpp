/*
 * Serves one folder over HTTP, either through a plain mount point or through a handler that paces
 * each download. Start chooses between them, binds the port and runs the listening loop on
 * thread_; Stop ends that loop, and the destructor joins the thread, so Stop has to come first or
 * the join waits on. Options and record are held by reference and must outlive the server.
 */
#include "update_server.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include <httplib.h>

#include "platform_server.h"
#include "record.h"

namespace {

// A file under `root` sent in pieces at `rateKiB` KiB a second.
// Paths with ".." or other escapes from the root are not found.
void ServeSlowly(const std::filesystem::path& root, int rateKiB, const httplib::Request& req, httplib::Response& res) {
  namespace fs = std::filesystem;
  // The leading slash goes first, since root / "/a" would drop root. Normalising leaves ".." only
  // at the front: "/a/../b" becomes "b", while "/../b" stays "../b", so testing the first element
  // is enough.
  fs::path relative = fs::path(req.path).relative_path().lexically_normal();
  std::error_code ec;
  fs::path file = root / relative;
  bool inside = !relative.empty() && *relative.begin() != ".." && fs::is_regular_file(file, ec);
  if (!inside) {
    res.status = 404;
    return;
  }
  // Shared with the provider below, which httplib still calls after this function has returned.
  auto bytes = std::make_shared<std::string>();
  {
    std::ifstream in(file, std::ios::binary);
    bytes->assign(std::istreambuf_iterator<char>(in), {});
  }
  const std::size_t piece = std::size_t(rateKiB) * 1024 / 10;  // ten pieces a second
  res.set_content_provider(bytes->size(), "application/octet-stream",
                           [bytes, piece](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                             // `length` is what is left to send, so the last piece may be shorter.
                             // At 5 KiB a second a piece is 512 bytes, and a 10 KiB file takes 20
                             // pieces, about two seconds.
                             std::size_t n = std::min(length, std::max<std::size_t>(piece, 1));
                             std::this_thread::sleep_for(std::chrono::milliseconds(100));
                             return sink.write(bytes->data() + offset, n);
                           });
}

}  // namespace

DevUpdateServer::DevUpdateServer(const DevPlatformOptions& options, DevRecord& record)
    : options_(options), record_(record) {}

DevUpdateServer::~DevUpdateServer() {
  if (thread_.joinable()) thread_.join();
}

bool DevUpdateServer::Start(std::uint16_t& bound) {
  const DevPlatformOptions& options = options_;
  // http_ stays null and `bound` untouched; Stop and the destructor then have nothing to do.
  if (options.httpRoot.empty()) return true;
  http_ = std::make_unique<httplib::Server>();
  if (options.httpRateKiB > 0) {
    if (!std::filesystem::is_directory(options.httpRoot)) {
      std::cerr << "gxdevserver: cannot serve " << options.httpRoot << "\n";
      return false;
    }
    http_->Get(".*", [root = options.httpRoot, rate = options.httpRateKiB](
                         const httplib::Request& req, httplib::Response& res) { ServeSlowly(root, rate, req, res); });
  } else if (!http_->set_mount_point("/", options.httpRoot.string())) {
    std::cerr << "gxdevserver: cannot serve " << options.httpRoot << "\n";
    return false;
  }
  http_->set_logger([this](const httplib::Request& req, const httplib::Response& res) {
    record_.Event("http", "get path=" + req.path + " status=" + std::to_string(res.status));
  });
  int port = options.httpPort ? (http_->bind_to_port(options.host, options.httpPort) ? options.httpPort : -1)
                              : http_->bind_to_any_port(options.host);
  if (port <= 0) {
    std::cerr << "gxdevserver: cannot listen for http on port " << options.httpPort << "\n";
    return false;
  }
  bound = std::uint16_t(port);
  thread_ = std::thread([this] { http_->listen_after_bind(); });
  // A stop() that came before the listening loop had started would be
  // lost and the loop would never end, so Start returns only once it runs.
  for (int i = 0; i < 5000 && !http_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

void DevUpdateServer::Stop() {
  if (http_) http_->stop();
}
