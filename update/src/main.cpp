// The updater's entry point.
#include <QApplication>
#include <iostream>
#include <optional>
#include <string>

#include "platform/codepage.h"
#include "platform/display.h"
#include "platform/program_icon.h"
#include "platform/web_engine_env.h"
#include "platform/termination.h"
#include "update/update_app.h"
#include "update/web_control.h"

int main(int argc, char** argv) {
  // First, so that a stop request never ends the updater by the signal's
  // default action (the work file and the log would be left half done).
  platform::CatchTerminationRequests();
  // The first argument as given, before Qt takes out the options it knows.
  std::optional<std::string> first;
  if (argc > 1) first = platform::Utf8ToAnsi(argv[1]);
  if (!platform::CanOpenWindows()) {
    std::cerr << platform::NoDisplayMessage("update") << std::endl;
    return 1;
  }
  // The web engine is opened only once the window is up, but what it needs
  // of the application object is asked for before it exists. A run that
  // shows no page asks for nothing (the shared GL context costs a start).
  if (update::BrowserWanted()) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    platform::AllowWebEngineForRoot();
    platform::QuietWebEngineOutput(false);
  }
  QApplication app(argc, argv);
  platform::UseProgramIcon();
  update::CUpdateApp theApp;
  theApp.InitInstance(first);
  return 0;
}
