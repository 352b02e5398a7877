// The updater as real processes in a real install folder: the installed
// Update.exe and Webpull.dll, started as the leader of a process group that
// every program it starts joins, waited for, or ended with SIGKILL.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "update_fixture.h"

namespace updatetest {

class ProcessFixture : public InstallFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts `program` of the install folder there with `argument`; its
  // standard error goes to `errFile` (the programs it starts write there
  // too). With `asUser` >= 0 (this process being root) it runs as that user;
  // with `fileSizeLimit` >= 0 no file it writes can grow beyond that many
  // bytes, as on a full disk.
  pid_t StartUpdater(const std::string& argument, const std::string& program = "Update.exe",
                     const std::string& errFile = "update_err.txt", int asUser = -1, long fileSizeLimit = -1);
  // Waits (bounded) for the started program to end; its exit code.
  int WaitForUpdater(pid_t pid, const std::string& what);
  int RunUpdater(const std::string& argument, const std::string& program = "Update.exe",
                 const std::string& errFile = "update_err.txt", int asUser = -1) {
    return WaitForUpdater(StartUpdater(argument, program, errFile, asUser), program + " " + argument);
  }
  // Ends the started program and every program of its group at once.
  void KillUpdater();
  // Waits (bounded) until every program of the updater's group has ended,
  // reaping those that were handed to this test when their parent ended.
  bool WaitForGroup(std::chrono::milliseconds limit);

  std::string ErrorOutput(const std::string& errFile = "update_err.txt") const { return ReadFile(base_ / errFile); }
  // Entries of the install folder whose name equals `name` ignoring case.
  std::vector<std::string> EntriesNamed(const std::string& name) const;

  pid_t group_ = 0;
};

}  // namespace updatetest
