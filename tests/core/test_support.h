// Shared pieces of the core tests: test copies of an installation and
// running real processes.
#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QProcess>

#include "support/temp_folder.h"

namespace coretest {

// The program folder of the in-process tests: a temporary folder set before
// any test runs, so that "net.txt" of the application object is not made in
// the build tree.
const std::filesystem::path& TestProgramFolder();

// A fake updater: a shell script that writes `tag` and then its arguments,
// one a line, to "update-args.txt" beside itself.
void WriteFakeUpdater(const std::filesystem::path& file, const std::string& tag);

// A test copy of an installation folder: the client as "GXHall.exe", the ini
// files and, when asked, a fake "Update.exe". The lock lives in its own
// runtime folder, so that the copies of parallel tests do not meet.
struct Installation {
  explicit Installation(const std::string& folderName = "安装 目录", bool withUpdater = true);
  std::filesystem::path folder;
  std::filesystem::path client;
  std::filesystem::path runtimeDir;
  std::filesystem::path UpdaterArgsFile() const { return folder / "update-args.txt"; }
  // The environment of a client run in this copy: XDG_RUNTIME_DIR and `extra`.
  std::vector<std::string> Env(std::vector<std::string> extra = {}) const;
  testsupport::TempFolder temp;
};

struct ProcessResult {
  bool finished = false;       // ended (by itself, or after the test's stop request)
  bool stoppedByTest = false;  // still running when `stopWhen` held, then asked to stop
  int exitCode = -1;
  std::string standardError;
  // Ended with code 0, by itself or in order after the stop request.
  bool Clean() const { return finished && exitCode == 0; }
};

// Runs `program` with the test environment plus `extraEnv` ("NAME=value")
// until it ends (at most `limit`). With `stopWhen`, a program that is still
// running once it holds (a client waiting in its login dialog) is sent a
// stop request (SIGTERM) and given 30 s to end in order.
ProcessResult RunProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& extraEnv = {}, const std::function<bool()>& stopWhen = nullptr,
                         std::chrono::milliseconds limit = std::chrono::seconds(60));

// True when a running client holds the single-instance lock of `runtimeDir`.
bool InstanceLockHeld(const std::filesystem::path& runtimeDir);

// Starts `program` and returns at once; standard error is read by the caller.
std::unique_ptr<QProcess> StartProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                                       const std::vector<std::string>& extraEnv);

}  // namespace coretest
