// The record of everything the platform received: one line per packet or
// event, flushed at once so tests can read it while the platform runs.
//   packet conn=hall type=6 length=70
//   event conn=hall identify=ok sylid=1001
//     hex 0000  e9 03 00 00 ...                     (--dump)
#pragma once
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

class DevRecord {
 public:
  explicit DevRecord(const std::filesystem::path& file);
  void Packet(const std::string& conn, std::uint32_t type, std::size_t length);
  void Event(const std::string& conn, const std::string& what);
  // A line under the packet line before it (bodies of --dump), indented.
  void Detail(const std::string& text);

 private:
  void Line(const std::string& line);
  std::mutex mutex_;
  std::ofstream out_;
  bool toStdout_;
};
