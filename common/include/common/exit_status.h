// Exit statuses of the command-line tools: one rule for all of them, so
// that scripts can tell a mistyped command from a run that failed.
#pragma once

namespace common {

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;  // the run was attempted and did not succeed
constexpr int kExitUsage = 2;   // the command line itself was wrong

// The line each tool's --help ends with (and so its manual page).
constexpr const char* kExitStatusHelp = "Exit status: 0 done, 1 failed, 2 bad usage.\n";

}  // namespace common
