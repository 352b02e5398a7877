// The main of test programs whose widgets run in one QApplication (offscreen
// in CTest) with the socket library started.
#include <gtest/gtest.h>

#include <QApplication>
#include "net/network_service.h"

int main(int argc, char** argv) {
  // Test discovery runs the binary without CTest's environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  // The web banner's engine shares OpenGL contexts with the application.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  net::NetworkService().StartUp();
  int rc = RUN_ALL_TESTS();
  net::NetworkService().CloseAll();
  net::NetworkService().CleanUp();
  return rc;
}
