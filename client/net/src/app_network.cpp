// Connection reports, received packets and server addresses.
#include "net/app_network.h"

#include <atomic>
#include <cstring>
#include <fstream>

#include "common/text.h"
#include "core/app_event.h"
#include "core/gx_app.h"
#include "core/window_message_ids.h"
#include "net/connections.h"
#include "net/packet_registry.h"
#include "packets/packet_types.h"
#include "platform/codepage.h"
#include "platform/debug_output.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/program_folder.h"
#include "platform/window_messages.h"
#include "sockwell/buffer.h"

const char16_t net::kNoticeCaption[] = u"提示";

namespace {
// Static for the same reason as the caption: only the address travels in the message.
const char16_t kLoginConnectFailed[] = u"登录连接失败！";
const char16_t kRegConnectFailed[] = u"注册连接失败！";

void PostText(platform::WindowHandle window, const char16_t* text) {
  platform::PostWindowMessage(window, UM_SHOW_MESSAGE, reinterpret_cast<platform::WParam>(net::kNoticeCaption),
                              reinterpret_cast<platform::LParam>(text));
}

std::filesystem::path ProgramFile(std::u16string_view name) {
  return platform::NativePath(platform::ProgramFolderWide() + std::u16string(name));
}

std::uint32_t Le32(const unsigned char* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// Clears the whole event, so that a field the caller does not set reads as zero.
AppEvent ZeroEvent() {
  AppEvent e;
  std::memset(&e, 0, sizeof e);
  return e;
}
}  // namespace

void net::LogUnreachableServer(int kind, std::string_view host, unsigned port, std::string_view why) {
  if (kind != net::KIND_LOGIN && kind != net::KIND_REG) return;
  const std::string line = std::string("hallclient: cannot connect to the ") +
                           (kind == net::KIND_LOGIN ? "login" : "registration") + " server " + std::string(host) + ":" +
                           std::to_string(port) + ": " + std::string(why.empty() ? "failed" : why);
  platform::WriteDebugLineUtf8(line);
  // In the engine log's form (its level 3: errors); the hall's engine later
  // keeps it as log.old.txt.
  std::ofstream log(ProgramFile(u"log.txt"), std::ios::binary | std::ios::app);
  log << platform::Utf8ToAnsi(line) << "\t[3]\n";
}

void ReportConnection(int kind, int state) {
  CGXApp& app = CGXApp::GetInstance();
  switch (kind) {
    case net::KIND_LOGIN:
      if (state == 2 || state == 4) PostText(app.loginDialogWindow, kLoginConnectFailed);
      break;
    case net::KIND_HALL:
    case net::KIND_GAME: {
      AppEvent e = ZeroEvent();
      e.source = EVENT_CONTROL;
      e.code = CODE_CONNECTION;
      e.param1 = kind;
      e.param2 = state;
      PostAppEvent(e);
      break;
    }
    case net::KIND_REG:
      if (app.registrationDialogWindow) {
        if (state == 2 || state == 4) PostText(app.registrationDialogWindow, kRegConnectFailed);
      } else {
        // Without the dialog the user is sent to the web registration instead.
        std::atomic_ref(app.regServerLost).store(1);
        OpenRegisterPage();
      }
      break;
    default:
      break;  // the picture connection reports nothing
  }
}

CGXApp::ReceivedPacket net::RegisterReceivedPacket(Buffer* packet) {
  if (!packet || packet->GetUsed() < 8) return {0, 0};
  const unsigned char* wire = packet->GetReadBufferPtr(0);
  const std::size_t length = static_cast<std::size_t>(packet->GetUsed());
  const std::uint32_t body = Le32(wire + 4);
  if (body != length - 8 || body > CByteBuffer::kMaxSize) return {0, 0};
  if (length >= sockwell::PacketFramer::kTakeAtLeast) {
    // A large packet's bytes are taken over from the socket library, not copied.
    std::vector<unsigned char> taken = packet->TakeBytes();
    if (!taken.empty()) return {net::RegisterPacket(CGXPacket::FromWire(std::move(taken))), body};
  }
  return {net::RegisterReceived(Le32(wire), wire + 8, body), body};
}

void QueueReceivedPacket(Buffer* packet) {
  const CGXApp::ReceivedPacket received = net::RegisterReceivedPacket(packet);
  if (received.handle) CGXApp::GetInstance().PostPacketEvents(&received, 1);
}

bool SetServerAddress(int type, int kind, std::uint16_t port, const char16_t* host) {
  if (!host) return false;
  std::string narrow = ToNarrow(host);
  CGXApp& app = CGXApp::GetInstance();
  if (type == 1) {
    if (kind == protocol::kListedHall) {
      app.hallAddress = narrow;
      app.hallPort = port;
    } else if (kind == protocol::kListedKept) {
      app.kind3Address = narrow;
      app.kind3Port = port;
    } else if (kind == protocol::kListedPicture) {
      app.picAddress = narrow;
      app.picPort = port;
    }
    return true;
  }
  if (type == 4) return GetGameNet().Connect(narrow.c_str(), port) != 0;
  return true;
}

// At the window's creation. Neither waits, so the frames run while a server
// is slow to answer; the outcome comes as the connection reports it (for the
// hall a CODE_CONNECTION event, before its first packet). Sends made
// meanwhile wait in the socket and go out, in order, once it is up.
void ConnectHall() {
  CGXApp& app = CGXApp::GetInstance();
  GetHallNet().ConnectInBackground(app.hallAddress.c_str(), app.hallPort);
}

void ConnectPic() {
  CGXApp& app = CGXApp::GetInstance();
  GetPicNet().ConnectInBackground(app.picAddress.c_str(), app.picPort);
}

// The registration server comes from update.ini and not from the server list, because registering
// happens without a login.
void ConnectRegistration() {
  std::filesystem::path ini = ProgramFile(u"update.ini");
  std::string host = ToNarrow(platform::ReadIniString(ini, u"REG", u"IP", u"", 256));
  int port = platform::ReadIniInt(ini, u"REG", u"PORT", 0);
  GetRegNet().Connect(host.c_str(), static_cast<std::uint16_t>(port));
}

void OpenRegisterPage() {
  std::u16string page = platform::ReadIniString(ProgramFile(u"reg.ini"), u"reg", u"Http", u"", 256);
  // Without an address in reg.ini nothing is opened.
  if (!page.empty()) platform::ShellOpen(page);
}
