/*
 * Handles the one request type a registration connection accepts and ignores other types. A
 * request is decoded, judged by RegistrationResult against the shared accounts, recorded and
 * answered with one result byte. With the replies option set, the accounts are not consulted at
 * all and a series of refusals is sent instead.
 */
#include "registration_role.h"

#include <algorithm>
#include <cctype>

#include "packets/packet_types.h"
#include "platform/codepage.h"
#include "platform_state.h"
#include "session.h"

std::optional<std::uint8_t> DevRegistrationRole::DemandedKind() const { return protocol::kIdentifyRegistration; }

void DevRegistrationRole::OnPacket(DevSession& s, std::uint32_t type, const protocol::Bytes& body) {
  if (type != protocol::kRegistrationRequest) return;
  auto req = protocol::DecodeRegistrationRequest(body);
  // A body that does not decode gets no reply; the connection is closed.
  if (!req) return s.Close();
  const int replies = platform_.options.registrationReplies;
  std::string name = platform::WideToUtf8(req->account);
  if (replies > 0) {
    platform_.record.Event("reg", "register account=" + name + " replies=" + std::to_string(replies));
    static const std::uint8_t kRefusals[] = {0, 2, 3, 4, 5, 6, 7};
    // The list skips 1, the code for success, and starts again after its seven entries: 9 replies
    // send 0, 2, 3, 4, 5, 6, 7, 0, 2.
    for (int i = 0; i < replies; ++i)
      s.Send(protocol::kRegistrationReply, protocol::EncodeRegistrationReply(kRefusals[i % 7]));
    return;
  }
  std::uint8_t result = RegistrationResult(*req);
  platform_.record.Event("reg", "register account=" + name + " result=" + std::to_string(result) +
                                    " city=" + platform::WideToUtf8(req->cityCode) +
                                    " county=" + platform::WideToUtf8(req->countyCode));
  s.Send(protocol::kRegistrationReply, protocol::EncodeRegistrationReply(result));
}

// The reply codes: 1 stored, 0 the file could not be written, 2 no city,
// 3 account taken, 4 nickname taken, 5 unknown referrer, 6 a request the
// dialog would never send (bad account or digest), 7 busy (--reg-busy).
std::uint8_t DevRegistrationRole::RegistrationResult(const protocol::RegistrationRequest& req) {
  if (platform_.options.registrationBusy) return 7;
  DevAccounts& accounts = platform_.accounts;
  std::string name = platform::WideToUtf8(req.account);
  std::string nick = platform::WideToUtf8(req.nickname);
  std::string referrer = platform::WideToUtf8(req.referrer);
  std::string digest = platform::WideToUtf8(req.digest);
  // The length is counted in UTF-8 bytes, 4 to 12 inclusive.
  bool plainName = name.size() >= 4 && name.size() <= 12 &&
                   std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c); });
  bool hexDigest = digest.size() == 32 &&
                   std::all_of(digest.begin(), digest.end(), [](unsigned char c) { return std::isxdigit(c); });
  // The order of the checks decides the answer when several fail: a malformed request with no city
  // gives 6, not 2, and a taken account hides a taken nickname.
  if (!plainName || !hexDigest || nick.empty()) return 6;
  if (req.cityCode.empty()) return 2;
  if (accounts.HasAccount(name)) return 3;
  if (accounts.HasNickname(nick)) return 4;
  // The referrer is optional; only one that was given must exist.
  if (!referrer.empty() && !accounts.HasAccount(referrer)) return 5;
  return accounts.Add(name, digest, nick) ? 1 : 0;
}
