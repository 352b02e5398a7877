// The updater program: checks its command line, runs the window and, when
// the pass fetched a new updater, the replacement step after it.
#pragma once
#include <optional>
#include <string>

namespace update {

class CUpdateApp {
 public:
  // Runs the whole program; returns false as the program always ends after it.
  bool InitInstance(const std::optional<std::string>& firstArgument);

  // Set by the pass when it fetched a new updater: the local path of the
  // last file downloaded. Non-empty runs the replacement step.
  std::string pendingReplacement;
};

}  // namespace update
