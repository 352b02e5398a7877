// The updater's entry point.
#include <unistd.h>

#include <QApplication>
#include <optional>
#include <string>

#include "platform/codepage.h"
#include "platform/program_icon.h"
#include "update/update_app.h"

int main(int argc, char** argv) {
  // The first argument as given, before Qt takes out the options it knows.
  std::optional<std::string> first;
  if (argc > 1) first = platform::Utf8ToAnsi(argv[1]);
#ifdef GX_HAVE_WEBENGINE
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // The browser's sandbox cannot run for root.
  if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  }
#endif
  QApplication app(argc, argv);
  platform::UseProgramIcon();
  update::CUpdateApp theApp;
  theApp.InitInstance(first);
  return 0;
}
