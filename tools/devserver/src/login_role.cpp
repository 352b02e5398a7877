/*
 * Takes a login request through the account check to either a refusal or a player record followed
 * by the server list. The code put into the record is also stored in the shared logins, where the
 * other servers look it up when the client identifies. The drop steps in the options end the
 * connection at chosen points on that path, and ReplyBody can change the reply's length.
 */
#include "login_role.h"

#include <algorithm>
#include <ctime>

#include "body_fields.h"
#include "drop_steps.h"
#include "packets/packet_types.h"
#include "platform/codepage.h"
#include "platform_state.h"
#include "session.h"

void DevLoginRole::OnPacket(DevSession& s, std::uint32_t type, const protocol::Bytes& body) {
  if (type != protocol::kLoginRequest) return;
  auto req = protocol::DecodeLoginRequest(body);
  // A request that cannot be decoded is closed at once, with neither a reply nor an entry in the
  // record.
  if (!req) return s.Close();
  const DevPlatformOptions& options = platform_.options;
  std::string name = platform::WideToUtf8(req->account);
  DevAccount account;
  auto check = platform_.accounts.Verify(name, platform::WideToUtf8(req->digest), &account);
  const char* verdict = check == DevAccounts::Check::Ok              ? "ok"
                        : check == DevAccounts::Check::WrongPassword ? "wrong-password"
                        : check == DevAccounts::Check::Banned        ? "banned"
                                                                     : "no-account";
  platform_.record.Event("login", std::string("login account=") + name + " result=" + verdict);
  if (check != DevAccounts::Check::Ok) {
    std::uint8_t result = check == DevAccounts::Check::WrongPassword ? protocol::kLoginWrongPassword
                          : check == DevAccounts::Check::Banned      ? protocol::kLoginBanned
                                                                     : protocol::kLoginNoAccount;
    s.Send(protocol::kLoginReply, ReplyBody(protocol::EncodeLoginRefusal(result)));
    // Closes only after sending, so that the client can still read why it was refused.
    return s.CloseAfterSend();
  }
  auto player = PlayerFor(account);
  DevLogins::CodeId codeId;
  // The code is read back out of the finished record, so what is stored is what the client was
  // given. kCodeIdOffset must therefore match the place where PlayerFor writes it.
  std::copy(player.begin() + protocol::kCodeIdOffset, player.begin() + protocol::kCodeIdOffset + codeId.size(),
            codeId.begin());
  // Stored before the reply is sent, so the login is already known when the client turns to
  // another server. A new login of the same user replaces the earlier code.
  platform_.logins.Remember(account.sylId, codeId, account.nickname);
  s.Send(protocol::kLoginReply, ReplyBody(protocol::EncodeLoginReply(player)));
  if (options.dropStep == drop_step::kAfterLoginReply) return s.CloseAfterSend();
  std::u16string host = platform::Utf8ToWide(options.host);
  const DevPlatformPorts& ports = platform_.ports;
  protocol::Bytes list = protocol::EncodeServerList({{protocol::kListedHall, ports.hall, host},
                                                     {protocol::kListedKept, ports.game, host},
                                                     {protocol::kListedPicture, ports.pic, host}});
  if (options.dropStep == drop_step::kMidServerList) {
    protocol::Bytes wire = protocol::Frame(protocol::kServerList, list);
    // Cuts the framed packet inside its body: a list of 100 bytes goes out as 8 + 50 = 58 bytes,
    // and then the connection ends.
    wire.resize(8 + list.size() / 2);
    s.SendWire(std::move(wire));
    return s.CloseAfterSend();
  }
  s.Send(protocol::kServerList, list);
}

// Builds the record field by field in wire order, so adding, resizing or moving a field shifts all
// that follow it, the code included.
protocol::PlayerRecord DevLoginRole::PlayerFor(const DevAccount& a) {
  protocol::PlayerRecord r{};
  protocol::Bytes b;
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  // The weekday stands between month and day and counts from Sunday as 0: Wednesday 5 March 2025
  // starts 2025, 3, 3, 5. tm counts years from 1900 and months from 0, hence the additions.
  for (int v : {t.tm_year + 1900, t.tm_mon + 1, t.tm_wday, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, 0})
    PutLe(b, std::uint16_t(v), 2);
  b.push_back(protocol::kLoginOk);
  PutLe(b, std::uint32_t(a.sylId), 4);
  b.push_back(1);        // Sex
  b.push_back(0);        // Type
  b.push_back(a.level);  // Level
  PutLe(b, std::uint32_t(a.money), 4);
  PutLe(b, 0, 4);  // Charm
  PutWide(b, platform::Utf8ToWide(a.name), 13);
  PutWide(b, platform::Utf8ToWide(a.nickname), 13);
  PutWide(b, u"北京", 7);
  PutWide(b, u"开发平台的用户", 21);
  static const char* hex = "0123456789abcdef";
  std::u16string code;
  // Each login draws 32 new hexadecimal digits, written below into a field of 33 units.
  for (int i = 0; i < 32; ++i) code.push_back(char16_t(hex[random_() % 16]));
  PutWide(b, code, 33);
  PutLe(b, 3600, 4);                                                      // OnLinTime
  PutLe(b, 0, 4);                                                         // RisLevTime
  PutLe(b, 0, 4);                                                         // BCondition
  b.push_back(1);                                                         // Head
  // Gives 100, 200, 300, 400 and 500 in the order named.
  for (int i = 0; i < 5; ++i) PutLe(b, std::uint64_t{100} * (i + 1), 4);  // SMoney Gold Coin SGold SCoin
  for (int i = 0; i < 5; ++i) b.push_back(1);                             // SHead Board Chat Join DesType
  PutLe(b, 0, 4);                                                         // GameTime
  PutWide(b, u"DEV", 7);
  b.push_back(0);  // IPLimit
  PutLe(b, 0, 4);
  PutLe(b, 1000000, 4);
  // The record has a fixed size and this copy does not check it, so the fields together must not
  // outgrow it; a shorter total leaves zeros at the end.
  std::copy(b.begin(), b.end(), r.begin());
  return r;
}

protocol::Bytes DevLoginRole::ReplyBody(protocol::Bytes body) const {
  const int length = platform_.options.loginReplyLength;
  // A negative length leaves the body alone, 0 empties it, and a length above its size pads with
  // zeros. Refusals pass through here as well as player records.
  if (length >= 0) body.resize(std::size_t(length), 0);
  return body;
}
