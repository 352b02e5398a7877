/*
 * Answers what an identified client asks of the hall: the room list, chat, the address of the game
 * server and the notice. Packets arrive here only after the base class has checked identification
 * and offered them to the rules. Chat goes out to the sessions of this role; the other replies go
 * to the asking session alone. A type not matched here gets no answer.
 */
#include "hall_role.h"

#include <algorithm>
#include <utility>

#include "body_fields.h"
#include "hall_flood.h"
#include "platform/codepage.h"
#include "platform_state.h"
#include "session.h"

void DevHallRole::OnIdentified(DevSession& s) { StartHallFlood(s, platform_); }

void DevHallRole::OnClientPacket(DevSession& s, std::uint32_t type, const protocol::Bytes& body) {
  if (type == protocol::kRoomRequest) {
    static const std::pair<const char16_t*, int> rooms[] = {
        {u"新手房间", 12}, {u"欢乐斗地主", 35}, {u"中国象棋", 8}, {u"五子棋", 3}};
    protocol::Bytes reply;
    PutLe(reply, std::size(rooms), 2);
    // Ids follow the order of the table from 1, so the fourth room is 4; reordering the table
    // changes what each id means.
    std::uint32_t id = 1;
    for (auto& [name, players] : rooms) {
      PutLe(reply, id++, 4);
      PutLe(reply, std::uint16_t(players), 2);
      PutWide(reply, name, 16);
    }
    s.Send(protocol::kRoomList, reply);
  } else if (type == protocol::kChat) {
    // Counts 16-bit units, not bytes: at most 64 of them, and an odd last byte is left out.
    std::u16string text = protocol::FixedText(body.data(), std::min<std::size_t>(64, body.size() / 2));
    platform_.record.Event("hall", "chat sylid=" + std::to_string(s.sylId) + " text=" + platform::WideToUtf8(text));
    protocol::Bytes out;
    PutWide(out, s.nickname, 13);
    PutWide(out, text, 64);
    // Sessions of all servers share this list, hence the role test. The sender is identified too,
    // so it gets its own line back.
    for (auto& other : platform_.sessions)
      if (&other->Role() == this && other->identified) other->Send(protocol::kChatBroadcast, out);
  } else if (type == protocol::kEnterRoom) {
    // The room's game is played on the platform's game server.
    const auto room = std::uint32_t(LeAt(body, 0, 4));
    platform_.record.Event("hall", "enter sylid=" + std::to_string(s.sylId) + " room=" + std::to_string(room));
    protocol::Bytes reply;
    PutLe(reply, room, 4);
    PutLe(reply, platform_.ports.game, 2);
    const std::string& host = platform_.options.host;
    // Copies at most 15 bytes of the host, so the resize below leaves at least one zero in its
    // 16-byte field. The body is 22 bytes whatever the host's length.
    reply.insert(reply.end(), host.begin(), host.begin() + std::min<std::size_t>(host.size(), 15));
    reply.resize(4 + 2 + 16, 0);
    s.Send(protocol::kGameAddress, reply);
  } else if (type == protocol::kNoticeRequest) {
    // Elements with an attribute i become integer keys for GXXml.XML2LuaTable.
    std::string xml = platform::Utf8ToAnsi(
        "<notice><title>系统公告</title><items>"
        "<item i=\"1\">欢迎来到游戏平台！</item>"
        "<item i=\"2\">开发平台运行中，祝您游戏愉快。</item>"
        "</items></notice>");
    // Sized once and filled in place: GCC 12 at -O2 takes an insert after
    // the two length bytes for a copy out of bounds (a false -Warray-bounds).
    protocol::Bytes reply(2 + xml.size());
    reply[0] = std::uint8_t(xml.size());
    reply[1] = std::uint8_t(xml.size() >> 8);
    std::copy(xml.begin(), xml.end(), reply.begin() + 2);
    s.Send(protocol::kNotice, reply);
  }
}
