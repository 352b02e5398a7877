#include "test_support.h"

#include "core/gx_app.h"
#include "platform/instance_lock.h"
#include "platform/program_folder.h"
#include "support/files.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace coretest {

const std::filesystem::path& TestProgramFolder() {
  static testsupport::TempFolder folder("program");
  return folder.Path();
}

namespace {
// Set while the test program starts, before the first CGXApp is made.
[[maybe_unused]] const bool programFolderSet = [] {
  platform::OverrideProgramFolderForTesting(TestProgramFolder());
  return true;
}();
}  // namespace

void WriteFakeUpdater(const std::filesystem::path& file, const std::string& tag) {
  // Written to a side file first, so that a reader never sees half of it.
  testsupport::WriteFile(file,
                         "#!/bin/sh\n"
                         "out=\"$(dirname \"$0\")/update-args.txt\"\n"
                         "{ echo '" +
                             tag +
                             "'; for a in \"$@\"; do echo \"$a\"; done; } > \"$out.part\"\n"
                             "mv \"$out.part\" \"$out\"\n");
  std::filesystem::permissions(file, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                         std::filesystem::perms::group_exec);
}

Installation::Installation(const std::string& folderName, bool withUpdater) : temp("") {
  folder = temp.Path() / std::filesystem::u8path(folderName);
  runtimeDir = temp.Path() / "run";
  std::filesystem::create_directories(folder);
  std::filesystem::create_directories(runtimeDir);
  client = folder / "GXHall.exe";
  std::filesystem::copy_file(GX_HALLCLIENT_PATH, client);
#ifdef GX_WEBVIEW_MODULE_PATH
  const std::filesystem::path module = GX_WEBVIEW_MODULE_PATH;
  std::filesystem::copy_file(module, folder / module.filename());
#endif
  for (const char* ini : {"local.ini", "game.ini", "update.ini", "reg.ini"}) {
    std::filesystem::copy_file(std::filesystem::path(GX_INI_SOURCE_DIR) / ini, folder / ini);
  }
  if (withUpdater) WriteFakeUpdater(folder / "Update.exe", "old");
}

std::vector<std::string> Installation::Env(std::vector<std::string> extra) const {
  // Appended last, so it overrides an XDG_RUNTIME_DIR in extra.
  extra.push_back("XDG_RUNTIME_DIR=" + runtimeDir.string());
  return extra;
}

std::unique_ptr<QProcess> StartProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                                       const std::vector<std::string>& extraEnv) {
  auto process = std::make_unique<QProcess>();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("GX_UNATTENDED", "1");
  // Applied after the defaults, so a test can replace them, as with "GX_UNATTENDED=0". The split
  // is at the first '=', so a value may contain more of them.
  for (const std::string& entry : extraEnv) {
    auto eq = entry.find('=');
    env.insert(QString::fromStdString(entry.substr(0, eq)), QString::fromStdString(entry.substr(eq + 1)));
  }
  process->setProcessEnvironment(env);
  // Started from elsewhere: the client must find its files in its own folder.
  process->setWorkingDirectory(QString::fromStdString(std::filesystem::temp_directory_path().string()));
  QStringList list;
  for (const std::string& arg : args) list << QString::fromStdString(arg);
  process->start(QString::fromStdString(program.string()), list);
  process->waitForStarted(30000);
  return process;
}

ProcessResult RunProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& extraEnv, const std::function<bool()>& stopWhen,
                         std::chrono::milliseconds limit) {
  std::unique_ptr<QProcess> process = StartProcess(program, args, extraEnv);
  ProcessResult result;
  auto end = std::chrono::steady_clock::now() + limit;
  while (!(result.finished = process->waitForFinished(20))) {
    // A program that failed to start never finishes; leaving here avoids waiting out the whole
    // limit.
    if (process->state() == QProcess::NotRunning) break;
    if (stopWhen && stopWhen()) {
      // A stop request (SIGTERM) must end the client in its normal order.
      result.stoppedByTest = true;
      process->terminate();
      // The orderly end gets its own 30 seconds, whatever remains of limit.
      result.finished = process->waitForFinished(30000);
      break;
    }
    if (std::chrono::steady_clock::now() > end) break;
  }
  if (!result.finished) {
    // After a kill, finished stays false and the exit code below becomes -1, as it does for a
    // crash.
    process->kill();
    process->waitForFinished(5000);
  }
  result.exitCode = result.finished && process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
  result.standardError = process->readAllStandardError().toStdString();
  return result;
}

bool InstanceLockHeld(const std::filesystem::path& runtimeDir) {
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  const std::string saved = old ? old : "";
  setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
  const std::string file = platform::InstanceLock::LockFilePath(core::kInstanceMutexName);
  if (old) {
    setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  } else {
    unsetenv("XDG_RUNTIME_DIR");
  }
  // Looked up in the kernel's list of locks rather than by trying to take the
  // lock: a probe that held it for an instant could make a starting client
  // believe another copy runs.
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return false;
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string number, kind, mode, access, pid, id;
    if (!(fields >> number >> kind >> mode >> access >> pid >> id) || kind != "FLOCK") continue;
    unsigned devMajor = 0, devMinor = 0;
    unsigned long long inode = 0;
    if (std::sscanf(id.c_str(), "%x:%x:%llu", &devMajor, &devMinor, &inode) != 3) continue;
    if (inode == st.st_ino && devMajor == major(st.st_dev) && devMinor == minor(st.st_dev)) return true;
  }
  return false;
}

}  // namespace coretest
