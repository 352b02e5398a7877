// The server list reader on arbitrary bodies, through the real handler.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/gx_app.h"
#include "net/app_network.h"
#include "packets/protocol.h"
#include "platform/program_folder.h"
#include "sockwell/buffer.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  auto folder = std::filesystem::temp_directory_path() / "gx-net-fuzz";
  std::filesystem::create_directories(folder);
  platform::OverrideProgramFolderForTesting(folder);
  CGXApp::GetInstance();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  protocol::Bytes wire = protocol::Frame(protocol::kServerList, protocol::View(data, size));
  Buffer packet = Buffer::View(wire.data(), wire.size());
  HandleServerList(&packet);
  if (protocol::DecodeServerList(protocol::View(data, size)).size() != size / protocol::kServerEntrySize)
    __builtin_trap();
  return 0;
}
