/*
 * Hands out the process's one QApplication, made on first use.
 */
#include "support/qt_app.h"

#include <errno.h>
#include <stdlib.h>

namespace testsupport {

QApplication& App() {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return *app;
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Static, because QApplication keeps references to argc and argv for its whole life.
  static int argc = 1;
  static char* argv[] = {program_invocation_short_name, nullptr};
  return *new QApplication(argc, argv);
}

}  // namespace testsupport
