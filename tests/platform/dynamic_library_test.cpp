/*
 * Checks loading a shared library, looking up its functions and closing it. A test plugin is
 * copied to a temporary folder under a chosen name, opened from there and asked for a function
 * with a known answer. Failures must return null and give a reason.
 */
#include "platform/dynamic_library.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "support/temp_folder.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;
using Answer = int (*)();

TEST(DynamicLibrary, OpensByPathAndFindsExportedFunctions) {
  testsupport::TempFolder dir;
  // Installed under the system's own name, and asked for in another case.
  fs::copy_file(GX_TEST_PLUGIN_PATH, dir / "Webpull.dll");
  std::string error;
  void* library = platform::OpenLibrary(dir / "webpull.DLL", &error);
  ASSERT_NE(library, nullptr) << error;
  // The cast is unchecked, so Answer has to match the signature of the plugin's function.
  auto answer = reinterpret_cast<Answer>(platform::LibrarySymbol(library, "gx_test_plugin_answer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(platform::LibrarySymbol(library, "no_such_function"), nullptr);
  // A null name or a null library gives a null symbol, and closing null below is allowed.
  EXPECT_EQ(platform::LibrarySymbol(library, nullptr), nullptr);
  EXPECT_EQ(platform::LibrarySymbol(nullptr, "gx_test_plugin_answer"), nullptr);
  platform::CloseLibrary(library);
  platform::CloseLibrary(nullptr);
}

TEST(DynamicLibrary, FailuresGiveAReason) {
  testsupport::TempFolder dir;
  testsupport::WriteFile(dir / "broken.dll", "not a library");
  // An absent file, a file that is no library and an empty path.
  for (const fs::path& file : {dir / "missing.dll", dir / "broken.dll", fs::path()}) {
    std::string error;
    EXPECT_EQ(platform::OpenLibrary(file, &error), nullptr) << file;
    EXPECT_FALSE(error.empty()) << file;
  }
  // The caller may pass null when the reason is not wanted.
  EXPECT_EQ(platform::OpenLibrary(dir / "missing.dll", nullptr), nullptr);
}

TEST(DynamicLibrary, ABareNameIsTakenInTheCurrentFolderOnly) {
  testsupport::TempFolder dir;
  fs::copy_file(GX_TEST_PLUGIN_PATH, dir / "Webpull.dll");
  // The current folder belongs to the whole process. It is put back before any assertion, since a
  // failing ASSERT would leave the test without restoring it.
  const fs::path previous = fs::current_path();
  fs::current_path(dir.Path());
  std::string error;
  // The C library is on the search path, but not in this folder.
  void* system = platform::OpenLibrary("libc.so.6", &error);
  void* local = platform::OpenLibrary("Webpull.dll", &error);
  fs::current_path(previous);
  EXPECT_EQ(system, nullptr);
  ASSERT_NE(local, nullptr) << error;
  EXPECT_NE(platform::LibrarySymbol(local, "gx_test_plugin_answer"), nullptr);
  platform::CloseLibrary(local);
}

}  // namespace
