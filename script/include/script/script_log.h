// Where errors of protected script calls are written: the engine's log
// (CGXLogManager) installs a sink; without one they are dropped.
#pragma once
#include <string_view>

class IScriptLog {
 public:
  virtual ~IScriptLog() = default;
  // One line at the engine's log level (script errors use 3).
  virtual void LogMessage(std::u16string_view text, int level) = 0;
};

inline constexpr int kScriptErrorLogLevel = 3;
inline constexpr int kNormalLogLevel = 2;

void SetScriptLog(IScriptLog* log);  // not owned; null removes it
IScriptLog* CurrentScriptLog();
