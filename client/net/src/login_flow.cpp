// The packets the client builds and reads itself: login, server list,
// identify, heartbeat and registration.
#include <algorithm>

#include "core/gx_app.h"
#include "core/window_message_ids.h"
#include "net/app_network.h"
#include "net/connections.h"
#include "packets/protocol.h"
#include "platform/window_messages.h"
#include "sockwell/buffer.h"

namespace {

// These stay in static storage because HandleLoginReply posts their addresses to the dialog.
const char16_t kWrongPassword[] = u"用户密码错误！";
const char16_t kAccountBanned[] = u"此账号已被封！";
const char16_t kNoSuchAccount[] = u"此账号不存在！";

// The view points into the packet's own buffer, so use it only while the packet lives. A null
// packet gives an empty view.
protocol::View Body(Buffer* packet) {
  const unsigned char* wire = packet ? packet->GetReadBufferPtr(0) : nullptr;
  if (!wire) return {};
  return protocol::BodyOf(protocol::View(wire, static_cast<std::size_t>(packet->GetUsed())));
}

protocol::PlayerRecord Record(const core::PlayerData& player) {
  protocol::PlayerRecord r;
  std::copy(player.bytes.begin(), player.bytes.end(), r.begin());
  return r;
}

int SendOn(net::CGXConnection& connection, std::uint32_t type, const protocol::Bytes& body) {
  return connection.SendPacket(type, body.data(), body.size());
}

void PostToLogin(std::uint32_t msg, platform::WParam w, platform::LParam l) {
  GetLoginNet().PostToDialog(CGXApp::GetInstance().loginDialogWindow, msg, w, l);
}

}  // namespace

// CSHLoginNet::OnConnected calls this, so account name, digest and login kind must be in CGXApp
// before the connect starts. The kind is cut to one byte.
void SendLoginRequest() {
  CGXApp& app = CGXApp::GetInstance();
  protocol::LoginRequest request{static_cast<std::uint8_t>(app.loginKind), app.accountName, app.passwordDigest};
  SendOn(GetLoginNet(), protocol::kLoginRequest, protocol::EncodeLoginRequest(request));
}

void HandleLoginReply(Buffer* packet) {
  protocol::View body = Body(packet);
  // A body that does not reach the result byte says nothing: dropped.
  if (body.size() <= protocol::kResultOffset) return;
  CGXApp& app = CGXApp::GetInstance();
  const std::uint8_t result = body[protocol::kResultOffset];
  if (result == protocol::kLoginOk) {
    // A success without a whole player record is dropped; the real one may follow.
    auto record = protocol::DecodeLoginReply(body);
    if (record) {
      // The UI thread owns the record; it has it before anything posted later.
      core::PlayerData player;
      std::copy(record->begin(), record->end(), player.bytes.begin());
      GetLoginNet().PostToUi([player] { CGXApp::GetInstance().StorePlayer(player); });
    }
    return;  // the server list follows
  }
  // A refusal needs only its result byte, however short the body.
  app.loginOk = 0;
  PostToLogin(UM_LOGIN_STATE, 0, result);
  const char16_t* text = result == protocol::kLoginWrongPassword ? kWrongPassword
                         : result == protocol::kLoginBanned      ? kAccountBanned
                         : result == protocol::kLoginNoAccount   ? kNoSuchAccount
                                                                 : nullptr;
  if (text)
    PostToLogin(UM_SHOW_MESSAGE, reinterpret_cast<platform::WParam>(net::kNoticeCaption),
                reinterpret_cast<platform::LParam>(text));
  GetLoginNet().Close();
}

void HandleServerList(Buffer* packet) {
  // The addresses are the UI thread's, as the player record is.
  GetLoginNet().PostToUi([list = protocol::DecodeServerList(Body(packet))] {
    for (const protocol::ServerEntry& e : list) SetServerAddress(1, e.kind, e.port, e.host.c_str());
  });
  PostToLogin(UM_LOGIN_STATE, 0, 0);
  PostToLogin(UM_LOGIN_DONE, 0, 0);
}

void SendIdentify(int kind) {
  protocol::Bytes body =
      protocol::EncodeIdentifyRequest(protocol::IdentifyFromRecord(Record(CGXApp::GetInstance().SharedPlayer())));
  switch (kind) {
    case net::KIND_HALL:
      SendOn(GetHallNet(), protocol::kIdentifyRequest, body);
      GetHallNet().identified = 1;
      break;
    case net::KIND_GAME:
      SendOn(GetGameNet(), protocol::kIdentifyRequest, body);
      GetGameNet().identified = 1;
      break;
    case net::KIND_PIC:
      SendOn(GetPicNet(), protocol::kIdentifyRequest, body);
      break;
    default:
      break;
  }
}

void SendHeartbeat(int kind) {
  net::CGXConnection* connection = kind == net::KIND_HALL   ? static_cast<net::CGXConnection*>(&GetHallNet())
                                   : kind == net::KIND_GAME ? static_cast<net::CGXConnection*>(&GetGameNet())
                                                            : nullptr;
  if (!connection) return;
  auto sylId = static_cast<std::int32_t>(CGXApp::GetInstance().SharedPlayer().SYLID());
  SendOn(*connection, protocol::kHeartbeat, protocol::EncodeHeartbeat(sylId));
}

int SendRegistration(std::u16string_view cityCode, std::u16string_view countyCode, std::u16string_view accountName,
                     std::u16string_view nickname, std::uint8_t sex, std::u16string_view passwordDigest,
                     std::u16string_view referrer) {
  protocol::RegistrationRequest r{std::u16string(cityCode),
                                  std::u16string(countyCode),
                                  std::u16string(accountName),
                                  std::u16string(nickname),
                                  sex,
                                  std::u16string(passwordDigest),
                                  std::u16string(referrer)};
  return SendOn(GetRegNet(), protocol::kRegistrationRequest, protocol::EncodeRegistrationRequest(r));
}
