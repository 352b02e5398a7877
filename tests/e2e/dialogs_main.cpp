// The dialogs of the demo installation in this process (one QApplication,
// offscreen), against the development platform as a separate process.
#include <gtest/gtest.h>

#include <QApplication>
#include "net/network_service.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("GX_WEB_BANNER", "0");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  NetworkService().StartUp();
  int rc = RUN_ALL_TESTS();
  NetworkService().CloseAll();
  NetworkService().CleanUp();
  return rc;
}
