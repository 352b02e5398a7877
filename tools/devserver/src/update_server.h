// The HTTP update server: the files under --http-root, at once or at
// --http-rate KiB a second, on a thread of its own. Every request goes to
// the record.
#pragma once
#include <cstdint>
#include <memory>
#include <thread>

struct DevPlatformOptions;
class DevRecord;

namespace httplib {
class Server;
}

class DevUpdateServer {
 public:
  DevUpdateServer(const DevPlatformOptions& options, DevRecord& record);
  // Waits for the serving thread, which Stop() ends.
  ~DevUpdateServer();
  DevUpdateServer(const DevUpdateServer&) = delete;
  DevUpdateServer& operator=(const DevUpdateServer&) = delete;

  // Binds and starts serving, setting `port`; true without serving when
  // there is no HTTP root, false (with a message on stderr) on failure.
  bool Start(std::uint16_t& port);
  // Callable from any thread.
  void Stop();

 private:
  const DevPlatformOptions& options_;
  DevRecord& record_;
  std::unique_ptr<httplib::Server> http_;
  std::thread thread_;
};
