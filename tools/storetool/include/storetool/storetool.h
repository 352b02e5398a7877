// storetool: prints "config.db" and "info.db" as text and writes them from
// given values, for support and for preparing installations in tests.
#pragma once
#include <ostream>
#include <string>
#include <vector>

// Runs the tool on `args` (without the program name); output and errors go
// to the two streams. Returns the exit code: 0 done, 1 bad usage, 2 a file
// could not be read or written.
int RunStoreTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
