// The test program, one QApplication for all tests. It is also the "new
// client" that returning to the login starts: run with "-n" while
// GX_GXGAME_RECORD names a file, it writes its arguments there and ends.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  const char* record = std::getenv("GX_GXGAME_RECORD");
  if (record && argc > 1 && std::string(argv[1]) == "-n") {
    {
      std::ofstream out(std::string(record) + ".part");
      for (int i = 1; i < argc; ++i) out << argv[i] << (i + 1 < argc ? " " : "\n");
    }
    std::filesystem::rename(std::string(record) + ".part", record);
    return 0;
  }
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();  // at build time, no display needed
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
