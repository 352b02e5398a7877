// The engine's log: one UTF-8 line per message, "<message>\t[<level>]".
//
// The main window names the file with the engine's SetText(29, "log.txt");
// a relative name is taken in the program folder. The file is started
// afresh when it is named, the one it replaces kept as "<name>.old<ext>"
// ("log.old.txt"); every line is flushed as it is written.
// Line breaks inside a message are written as spaces, so one message is
// always one line. Messages logged while no file is named go to the debug
// output. Safe to call from any thread.
//
// A message identical to the one before it (same text and level) is not
// written again: the repeats are counted and written as one line,
// "last message repeated N times\t[<level>]", when another message comes,
// when a repeat comes a second or more after the first one not written,
// and when the file is closed. So a script error raised every frame costs a
// line a second, not a line a frame.
// The file is bounded: once it holds the size limit (8 MiB unless set),
// it is moved to the ".old" name, replacing the one there, and a new file is
// started.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

enum LogMessageLevel : int {
  LML_TRIVIAL = 1,
  LML_NORMAL = 2,
  LML_CRITICAL = 3,  // script errors in window callbacks
};

class CGXLogManager {
 public:
  static CGXLogManager* GetSingletonPtr();

  void LogMessage(std::u16string_view message, LogMessageLevel level = LML_NORMAL);
  void LogMessageUtf8(std::string_view message, LogMessageLevel level = LML_NORMAL);
  // A message of a script (Spritekern.Log): logged as LogMessage, and while
  // script messages are echoed, its line (and the count of its repeats)
  // also goes to the debug output.
  void LogScriptMessage(std::u16string_view message, LogMessageLevel level);
  // Development mode: hall authors see their own lines on the terminal.
  void SetScriptMessageEcho(bool on);

  // Wide name in the Windows form ("log.txt", "logs\\engine.txt"); relative
  // names are taken in the program folder. Returns false when the file
  // cannot be created (messages then go to the debug output).
  bool SetLogFile(std::u16string_view name);
  // Stops writing to a file (tests, shutdown).
  void CloseLogFile();
  std::filesystem::path LogFilePath() const;
  // Bytes a file may hold before it is moved to the ".old" name; 0 means no
  // bound.
  void SetSizeLimit(std::uint64_t bytes);
  static constexpr std::uint64_t kDefaultSizeLimit = std::uint64_t{8} << 20;

  CGXLogManager(const CGXLogManager&) = delete;
  CGXLogManager& operator=(const CGXLogManager&) = delete;

 private:
  CGXLogManager();
  ~CGXLogManager();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
