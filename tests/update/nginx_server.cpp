/*
 * Runs nginx as a child process on the loopback interface and turns its access log into records a
 * test can compare. The constructor picks a port, writes a configuration into the work folder,
 * spawns the server and polls until a connection succeeds; only then is the process id kept, which
 * is what marks the server as started. The log file is the shared state after that: nginx appends
 * to it, Requests() reads it again from the start on every call, and ClearLog() empties it between
 * passes. The destructor kills and reaps the child.
 */
#include "nginx_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/files.h"

extern char** environ;

namespace updatetest {
namespace {

constexpr const char* kNginx = "/usr/sbin/nginx";

// A port nobody listens on now (the kernel's choice for a bound socket).
int FreePort() {
  // The port field stays zero, so bind() lets the kernel choose and getsockname() reads the choice
  // back. The socket is closed before returning, or nginx could not bind the same port. The result
  // is 0 when either call fails.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  return port;
}

// A completed TCP handshake is enough. No request is sent, so polling adds no line to the access
// log.
bool Accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

bool NginxServer::Available() { return ::access(kNginx, X_OK) == 0; }

NginxServer::NginxServer(const std::filesystem::path& root, const std::filesystem::path& work) : work_(work) {
  // Creates the work folder as well, which has to exist before the configuration is written into
  // it.
  std::filesystem::create_directories(work_ / "temp");
  // Another process may take a free port before nginx binds it: a few tries.
  for (int attempt = 0; attempt < 5 && pid_ < 0; ++attempt) {
    port_ = FreePort();
    std::ostringstream conf;
    // Without a daemon or master process the spawned process is itself the server, so its pid is
    // the one to wait for and to kill. The log format has four fields separated by blanks, in the
    // order Requests() reads them. The high keepalive limit stops nginx from closing busy
    // connections, which would raise the number of connections a test counts.
    conf << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
         << "pid " << (work_ / "nginx.pid").string() << ";\n"
         << "error_log " << (work_ / "error.log").string() << " warn;\n"
         << "events { worker_connections 256; }\n"
         << "http {\n"
         << "  log_format files '$request_uri $status $body_bytes_sent $connection';\n"
         << "  access_log " << (work_ / "access.log").string() << " files;\n"
         << "  client_body_temp_path " << (work_ / "temp").string() << ";\n"
         << "  proxy_temp_path " << (work_ / "temp").string() << ";\n"
         << "  fastcgi_temp_path " << (work_ / "temp").string() << ";\n"
         << "  uwsgi_temp_path " << (work_ / "temp").string() << ";\n"
         << "  scgi_temp_path " << (work_ / "temp").string() << ";\n"
         << "  keepalive_requests 100000;\n"
         << "  server {\n    listen 127.0.0.1:" << port_ << ";\n"
         << "    root " << root.string() << ";\n  }\n}\n";
    testsupport::WriteFile(work_ / "nginx.conf", conf.str());
    const std::string conffile = (work_ / "nginx.conf").string();
    const std::string prefix = work_.string() + "/";
    std::vector<char*> argv{const_cast<char*>(kNginx),           const_cast<char*>("-p"),
                            const_cast<char*>(prefix.c_str()),   const_cast<char*>("-c"),
                            const_cast<char*>(conffile.c_str()), nullptr};
    pid_t pid = 0;
    // posix_spawn returns an error number rather than setting errno; on failure there is no child
    // to reap, so the next attempt begins with a new port.
    if (::posix_spawn(&pid, kNginx, nullptr, nullptr, argv.data(), environ) != 0) continue;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool up = false;
    while (std::chrono::steady_clock::now() < limit) {
      if (Accepts(port_)) {
        up = true;
        break;
      }
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) break;  // it ended: the port was taken
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (up) {
      // Setting pid_ also ends the attempts. If none succeeds it stays -1 and Started() is false.
      pid_ = pid;
    } else {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
}

NginxServer::~NginxServer() {
  // With pid_ still at -1, kill() would signal every process this user may signal.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
}

std::vector<NginxServer::Logged> NginxServer::Requests() const {
  std::vector<Logged> requests;
  std::ifstream in(work_ / "access.log");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Logged logged;
    // A line "/ver.lua 304 0 7" becomes path "/ver.lua", status 304, no body bytes and connection
    // "7". A line with fewer fields is dropped, and a missing log gives an empty list.
    if (fields >> logged.path >> logged.status >> logged.bodyBytes >> logged.connection) requests.push_back(logged);
  }
  return requests;
}

// nginx keeps the file open in append mode, so after the truncation its next line lands at the
// start.
void NginxServer::ClearLog() const { std::ofstream(work_ / "access.log", std::ios::trunc); }

}  // namespace updatetest
