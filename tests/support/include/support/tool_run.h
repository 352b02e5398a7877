// A tool run as its users run it: a separate process, its output read.
#pragma once
#include <string>

namespace testsupport {

struct ToolResult {
  int status = -1;  // the exit status; -1 when it did not end by itself
  std::string out;  // standard output and standard error together
};

// Runs `program` (a path) with `args`, already quoted for the shell.
ToolResult RunTool(const std::string& program, const std::string& args);

}  // namespace testsupport
