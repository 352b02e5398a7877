// The one QApplication of a test process, offscreen unless the runner chose
// a platform.
#pragma once
#include <QApplication>

namespace testsupport {

// Made on the first call and kept until the process ends.
QApplication& App();

}  // namespace testsupport
