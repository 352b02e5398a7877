// One QApplication for the test executable (offscreen under CTest).
#include <QApplication>
#include <gtest/gtest.h>

namespace {

// Deletes only the application it made itself: if one existed already, app_ stays null and the
// delete does nothing.
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) app_ = new QApplication(argc, argv);
  }
  void TearDown() override {
    delete app_;
    app_ = nullptr;
  }

 private:
  QApplication* app_ = nullptr;
};

// Registered during static initialisation, before main; GoogleTest owns and deletes the object.
[[maybe_unused]] ::testing::Environment* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace
