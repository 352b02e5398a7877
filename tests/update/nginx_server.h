// Debian's nginx, started on a free loopback port with a configuration of
// its own in a temporary folder, serving a folder; its access log names
// every request with its status and the body bytes it sent.
#pragma once
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace updatetest {

class NginxServer {
 public:
  // Whether nginx is installed (scripts/deps.sh installs nginx-light).
  static bool Available();
  // Serves `root`; `work` holds the configuration, logs and nginx's own
  // temporary folders. Started() says whether it came up.
  NginxServer(const std::filesystem::path& root, const std::filesystem::path& work);
  ~NginxServer();
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  bool Started() const { return pid_ > 0; }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

  struct Logged {
    std::string path;  // as requested, "/ver.lua"
    int status = 0;
    long bodyBytes = 0;
    std::string connection;  // nginx's connection serial number
  };
  // The requests logged so far (nginx writes each line when it is answered).
  std::vector<Logged> Requests() const;
  void ClearLog() const;

 private:
  std::filesystem::path work_;
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace updatetest
