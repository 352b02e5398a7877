#include "net/socket_api.h"

#include <fstream>
#include <string>
#include <vector>

#include "net/connections.h"
#include "platform/paths.h"
#include "platform/program_folder.h"

bool net::SendPacketOn(int kind, const CGXPacket* packet) {
  net::CGXConnection* connection = net::ConnectionOfKind(kind);
  if (!connection || !packet) return false;
  return connection->SendPacket(packet->type, packet->data.data(), packet->data.size()) != 0;
}

bool net::CloseSocketOfKind(int kind) {
  net::CGXConnection* connection = net::ConnectionOfKind(kind);
  if (!connection) return false;
  connection->Close();
  return true;
}

bool net::HasSocketOfKind(int kind) {
  switch (kind) {
    case net::KIND_HALL:
      return GetHallNet().HasSocket();
    case net::KIND_GAME:
      return GetGameNet().HasSocket();
    case net::KIND_PIC: {
      bool existed = net::PicNetExists();
      GetPicNet();
      return existed;
    }
    default:
      return false;
  }
}

void ReConnectHall() {
  CSHClientNet& hall = GetHallNet();
  std::string host = hall.savedHost;
  hall.ConnectInBackground(host.c_str(), hall.savedPort);
}

void ReConnectGame() {
  CSHGameNet& game = GetGameNet();
  std::string host = game.savedHost;
  game.ConnectInBackground(host.c_str(), game.savedPort);
}

namespace {
// A name that stays inside its folder: no separator, no drive colon, not a
// folder reference, no zero unit.
bool IsPlainFileName(std::u16string_view name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  // The explicit length 4 makes the zero unit part of the search set; without it the literal would
  // end after the colon.
  return name.find_first_of(std::u16string_view(u"\\/:\0", 4)) == std::u16string_view::npos;
}

// Creates one level, so SaveToFile calls it for the parent first.
bool EnsureFolder(const std::u16string& windowsPath) {
  std::filesystem::path native = platform::NativePath(windowsPath);
  return platform::IsDirectory(native) || platform::CreateFolder(native);
}
}  // namespace

bool SaveToFile(int folder, std::u16string_view name, std::int64_t length, CGXPacket& packet) {
  if (length < 0 || packet.readPos > packet.data.size() || std::uint64_t(length) > packet.data.size() - packet.readPos)
    return false;
  std::vector<std::uint8_t> block(packet.data.begin() + packet.readPos,
                                  packet.data.begin() + packet.readPos + static_cast<std::size_t>(length));
  packet.readPos += static_cast<std::uint32_t>(length);

  std::u16string path = platform::ProgramFolderWide() + u"DownLoad\\";
  if (!EnsureFolder(path)) return false;
  static const char16_t* const kSubfolders[] = {u"Head\\", u"Hall\\", u"Game\\"};
  if (folder >= 0 && folder < 3) {
    path += kSubfolders[folder];
    if (!EnsureFolder(path)) return false;
  }
  if (!IsPlainFileName(name)) return false;
  path += name;

  std::ofstream out(platform::NativePath(path), std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
  out.close();
  return static_cast<bool>(out);
}
