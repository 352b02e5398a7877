// The start of the fuzz targets that run the client's handlers: the
// application object made once, in a program folder of its own so that what
// it writes does not land in the current folder.
#include <filesystem>

#include "core/gx_app.h"
#include "platform/program_folder.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  auto folder = std::filesystem::temp_directory_path() / "gx-net-fuzz";
  std::filesystem::create_directories(folder);
  platform::OverrideProgramFolderForTesting(folder);
  CGXApp::GetInstance();
  return 0;
}
