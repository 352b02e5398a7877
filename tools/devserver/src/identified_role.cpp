/*
 * Runs the part shared by servers that clients identify on. OnPacket handles identify requests and
 * heartbeats itself, then passes the rest of an identified client's packets to the rules and, if
 * no rule takes them, to the derived role. Rules reach the client through a RulesLink, which looks
 * the session up anew on each call.
 */
#include "identified_role.h"

#include <iostream>

#include "drop_steps.h"
#include "platform/codepage.h"
#include "platform_state.h"
#include "session.h"

namespace {

// A session as the rules see it; nothing once the session has ended.
class RulesLink final : public IRulesConnection {
 public:
  // Kept as a weak pointer, so a rule that holds on to its link does not keep an ended session
  // alive.
  RulesLink(DevPlatformState& platform, const std::shared_ptr<DevSession>& session)
      : platform_(platform), session_(session) {}
  bool Send(std::uint32_t type, const RulesBytes& body) override {
    auto s = session_.lock();
    if (!s || s->Closing()) return false;
    s->Send(type, body);
    return true;
  }
  int SendAll(std::uint32_t type, const RulesBytes& body) override {
    auto s = session_.lock();
    if (!s) return 0;
    int sent = 0;
    for (auto& other : platform_.sessions) {
      // Reaches identified sessions on the same server, this link's own included, and the count
      // returned covers just those sent to.
      if (&other->Role() != &s->Role() || !other->identified || other->Closing()) continue;
      other->Send(type, body);
      ++sent;
    }
    return sent;
  }
  void Close() override {
    if (auto s = session_.lock()) s->CloseAfterSend();
  }
  std::int32_t SylId() const override {
    auto s = session_.lock();
    return s ? s->sylId : 0;
  }
  std::string Role() const override {
    auto s = session_.lock();
    return s ? s->Role().Name() : "";
  }

 private:
  DevPlatformState& platform_;
  std::weak_ptr<DevSession> session_;
};

}  // namespace

void DevIdentifiedRole::OnPacket(DevSession& s, std::uint32_t type, const protocol::Bytes& body) {
  if (type == protocol::kIdentifyRequest) return Identify(s, body);
  if (type == protocol::kHeartbeat) {
    auto id = protocol::DecodeHeartbeat(body);
    // Counted before the identified test below, and a body that cannot be decoded still counts,
    // recorded with sylid 0.
    platform_.record.Event(
        name_, "heartbeat sylid=" + std::to_string(id ? *id : 0) + " count=" + std::to_string(++s.heartbeats));
    return;
  }
  // Such a packet is dropped without a reply, and the connection stays open.
  if (!s.identified) return;  // everything else needs an identified client
  if (RunRule(s, type, body)) return;
  OnClientPacket(s, type, body);
}

void DevIdentifiedRole::Identify(DevSession& s, const protocol::Bytes& body) {
  auto req = protocol::DecodeIdentifyRequest(body);
  std::optional<std::string> nickname;
  if (req) nickname = platform_.logins.Identify(req->sylId, req->codeId);
  const bool ok = nickname.has_value();
  if (ok) s.nickname = platform::Utf8ToWide(*nickname);
  platform_.record.Event(
      name_, std::string("identify=") + (ok ? "ok" : "refused") + " sylid=" + std::to_string(req ? req->sylId : 0));
  // The refusal is already in the record at this point; the client gets no reply packet, just the
  // close.
  if (!ok) return s.Close();
  s.identified = true;
  s.sylId = req->sylId;
  // Comes after the login is accepted and recorded but before OnIdentified, so a hall session
  // dropped here starts no flood.
  if (platform_.options.dropStep == drop_step::kAfterIdentify) return s.Close();
  OnIdentified(s);
}

bool DevIdentifiedRole::RunRule(DevSession& s, std::uint32_t type, const protocol::Bytes& body) {
  DevRules& rules = platform_.rules;
  if (!rules.Handles(type)) return false;
  // A rule that fails has still taken the packet: the error is reported and true returned, so the
  // server's own answer does not follow.
  const std::string error = rules.Run(type, std::make_shared<RulesLink>(platform_, s.shared_from_this()), body);
  if (error.empty()) {
    // Shown as signed, so type 0xFFFFFFFF is recorded as -1.
    platform_.record.Event(name_, "rule type=" + std::to_string(std::int32_t(type)));
  } else {
    std::cerr << "gxdevserver: rules: on[" << std::int32_t(type) << "]: " << error << "\n";
    platform_.record.Event(name_, "rule type=" + std::to_string(std::int32_t(type)) + " error " + error);
  }
  return true;
}
