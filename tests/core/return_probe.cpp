// A client stand-in for the ReturnToLogin test. Started without arguments it
// takes the single-instance lock and returns to the login the way the main
// phase does (a CODE_RETURN_TO_LOGIN event); it then stays until the copy it
// started has reported. Started again with "-n", it reports whether its own
// single-instance check passed, in "child.txt" beside it.
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include <QCoreApplication>

#include "core/gx_app.h"
#include "platform/program_folder.h"

namespace {

void Write(const std::string& name, const std::string& text) {
  std::ofstream(platform::ProgramFolderUtf8() + name + ".part") << text;
  std::rename((platform::ProgramFolderUtf8() + name + ".part").c_str(), (platform::ProgramFolderUtf8() + name).c_str());
}

bool Exists(const std::string& name) { return std::ifstream(platform::ProgramFolderUtf8() + name).good(); }

}  // namespace

int main(int argc, char** argv) {
  CGXApp& app = CGXApp::GetInstance();
  const bool restarted = argc > 1 && std::string(argv[1]) == "-n";
  const bool blocked = app.IsAnotherInstanceRunning();
  if (restarted) {
    Write("child.txt", std::string(argv[1]) + (blocked ? " blocked" : " acquired"));
    return 0;
  }
  if (blocked) return 3;

  QCoreApplication qt(argc, argv);
  AppEvent event{};
  event.source = EVENT_CONTROL;
  event.code = CODE_RETURN_TO_LOGIN;
  app.DispatchEvent(event);
  // Still "closing": the new copy must get the lock before this one ends.
  for (int i = 0; i < 3000 && !Exists("child.txt"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  Write("parent.txt", Exists("child.txt") ? "held until the new client had the lock" : "no report from the new client");
  CGXApp::DestroyInstance();
  return 0;
}
