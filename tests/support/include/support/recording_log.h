// Collects what the script log receives while it lives.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "script/script_log.h"

namespace testsupport {

// Each message adds one entry to both lists, so lines[i] and levels[i] belong together. The
// destructor sets a null log, not the one set before, so recorders are not meant to nest.
class RecordingLog : public IScriptLog {
 public:
  RecordingLog() { SetScriptLog(this); }
  ~RecordingLog() override { SetScriptLog(nullptr); }
  RecordingLog(const RecordingLog&) = delete;
  RecordingLog& operator=(const RecordingLog&) = delete;
  void LogMessage(std::u16string_view text, int level) override {
    lines.emplace_back(text);
    levels.push_back(level);
  }
  std::vector<std::u16string> lines;
  std::vector<int> levels;
};

}  // namespace testsupport
