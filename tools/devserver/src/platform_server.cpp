#include "platform_server.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <atomic>
#include <chrono>
#include <ctime>
#include <deque>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include <asio.hpp>
#include <httplib.h>

#include "accounts.h"
#include "packets/protocol.h"
#include "platform/codepage.h"
#include "packet_dump.h"
#include "record.h"
#include "rules.h"

namespace {

using asio::ip::tcp;
using Bytes = protocol::Bytes;

enum class Role { Login, Registration, Hall, Game, Picture };

const char* RoleName(Role r) {
  switch (r) {
    case Role::Login:
      return "login";
    case Role::Registration:
      return "reg";
    case Role::Hall:
      return "hall";
    case Role::Game:
      return "game";
    case Role::Picture:
      return "pic";
  }
  return "?";
}

// Identify demands name the connection by its kind number.
std::uint8_t RoleKind(Role r) {
  switch (r) {
    case Role::Hall:
      return 1;
    case Role::Game:
      return 4;
    case Role::Picture:
      return 7;
    case Role::Registration:
      return 8;
    case Role::Login:
      return 0;
  }
  return 0;
}

constexpr std::uint32_t kMaxBody = 1 << 20;

void PutLe(Bytes& b, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
}
void PutWide(Bytes& b, std::u16string_view text, std::size_t units) {
  std::size_t at = b.size();
  b.resize(at + 2 * units, 0);
  protocol::PutFixedText(b.data() + at, units, text, false);
}

// The picture server's head picture: a 24-bit BMP, 64 × 64, a round face
// whose colour follows the head number.
Bytes HeadPicture(std::uint8_t head) {
  const int w = 64, h = 64, row = w * 3;
  Bytes b{'B', 'M'};
  PutLe(b, 54 + row * h, 4);
  PutLe(b, 0, 4);
  PutLe(b, 54, 4);
  PutLe(b, 40, 4);
  PutLe(b, w, 4);
  PutLe(b, h, 4);
  PutLe(b, 1, 2);
  PutLe(b, 24, 2);
  PutLe(b, 0, 4);
  PutLe(b, row * h, 4);
  for (int i = 0; i < 4; ++i) PutLe(b, 0, 4);
  const std::uint8_t face[3] = {std::uint8_t(90 + head * 37), std::uint8_t(170 + head * 13), 240};  // B, G, R
  auto inside = [](int x, int y, int cx, int cy, int r) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
  for (int y = h - 1; y >= 0; --y) {  // bottom-up rows
    for (int x = 0; x < w; ++x) {
      bool eye = inside(x, y, 22, 26, 4) || inside(x, y, 42, 26, 4);
      bool mouth = y >= 40 && y <= 44 && inside(x, y, 32, 32, 14) && !inside(x, y, 32, 30, 11);
      if (eye || mouth) {
        b.insert(b.end(), {40, 40, 40});
      } else if (inside(x, y, 32, 32, 28)) {
        b.insert(b.end(), {face[0], face[1], face[2]});
      } else {
        b.insert(b.end(), {110, 60, 20});  // the hall's dark blue
      }
    }
  }
  return b;
}

}  // namespace

struct DevPlatform::Impl {
  struct Session;
  using SessionPtr = std::shared_ptr<Session>;

  DevPlatformOptions options;
  DevPlatformPorts ports;
  asio::io_context io;
  std::vector<std::unique_ptr<tcp::acceptor>> acceptors;
  DevAccounts accounts;
  DevRecord record;
  std::unique_ptr<httplib::Server> http;
  std::thread httpThread;
  std::mutex loginsMutex;
  std::map<std::int32_t, std::pair<std::array<std::uint8_t, 66>, std::string>> logins;  // SYLID → CodeID, nickname
  std::set<SessionPtr> sessions;
  std::mt19937 random{std::random_device{}()};
  DevRules rules{[this](const std::string& text) { record.Event("rules", "log " + text); }};

  explicit Impl(DevPlatformOptions o)
      : options(std::move(o)), accounts(options.accountsFile), record(options.recordFile) {}

  // A session as the rules see it; nothing once the session has ended.
  class RulesLink final : public IRulesConnection {
   public:
    RulesLink(Impl& owner, const SessionPtr& session) : owner_(owner), session_(session) {}
    bool Send(std::uint32_t type, const RulesBytes& body) override {
      auto s = session_.lock();
      if (!s || s->closing) return false;
      s->Send(type, body);
      return true;
    }
    int SendAll(std::uint32_t type, const RulesBytes& body) override {
      auto s = session_.lock();
      if (!s) return 0;
      int sent = 0;
      for (auto& other : owner_.sessions) {
        if (other->role != s->role || !other->identified || other->closing) continue;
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
      return s ? RoleName(s->role) : "";
    }

   private:
    Impl& owner_;
    std::weak_ptr<Session> session_;
  };

  bool LoadRules() {
    if (options.rulesFile.empty()) return true;
    std::string error;
    if (rules.Load(options.rulesFile, error)) {
      record.Event("rules", "loaded " + options.rulesFile.filename().string());
      return true;
    }
    // The platform serves on without them: the author fixes the file and restarts.
    std::cerr << "gxdevserver: rules: " << error << "\n";
    record.Event("rules", "error " + error);
    return true;
  }

  // True when a rule took the packet.
  bool RunRule(Session& s, std::uint32_t type, const Bytes& body) {
    if (!rules.Handles(type)) return false;
    const std::string error = rules.Run(type, std::make_shared<RulesLink>(*this, s.shared_from_this()), body);
    if (error.empty()) {
      record.Event(RoleName(s.role), "rule type=" + std::to_string(std::int32_t(type)));
    } else {
      std::cerr << "gxdevserver: rules: on[" << std::int32_t(type) << "]: " << error << "\n";
      record.Event(RoleName(s.role), "rule type=" + std::to_string(std::int32_t(type)) + " error " + error);
    }
    return true;
  }

  struct Session : std::enable_shared_from_this<Session> {
    Impl& owner;
    Role role;
    tcp::socket socket;
    std::array<std::uint8_t, 8> header{};
    Bytes body;
    std::deque<Bytes> outgoing;
    bool identified = false;
    bool closing = false;
    bool closeWhenSent = false;  // close once the queue has gone out
    int heartbeats = 0;
    std::int32_t sylId = 0;
    std::u16string nickname;
    asio::steady_timer floodTimer;
    double floodDue = 0;        // packets owed at the flood rate
    std::uint64_t flooded = 0;  // packets queued by the flood

    Session(Impl& o, Role r, tcp::socket s) : owner(o), role(r), socket(std::move(s)), floodTimer(owner.io) {}

    void Start() {
      owner.record.Event(RoleName(role), "connected");
      if (owner.options.dropStep == "after-connect") return Close();
      if (role != Role::Login) Send(protocol::kIdentifyDemand, protocol::EncodeIdentifyDemand(RoleKind(role)));
      ReadHeader();
    }

    void ReadHeader() {
      auto self = shared_from_this();
      asio::async_read(socket, asio::buffer(header), [self](asio::error_code ec, std::size_t) {
        if (ec) return self->Close();
        auto h = protocol::ParseHeader(self->header);
        if (!h || h->length > kMaxBody) {
          self->owner.record.Event(RoleName(self->role), "broken-header");
          return self->Close();
        }
        self->body.assign(h->length, 0);
        asio::async_read(self->socket, asio::buffer(self->body),
                         [self, type = h->type](asio::error_code ec2, std::size_t) {
                           if (ec2) return self->Close();
                           self->owner.record.Packet(RoleName(self->role), type, self->body.size());
                           if (self->owner.options.dumpBodies)
                             for (const std::string& line : DumpBody(self->body)) self->owner.record.Detail(line);
                           self->owner.OnPacket(*self, type, self->body);
                           if (!self->closing && !self->closeWhenSent) self->ReadHeader();
                         });
      });
    }

    void Send(std::uint32_t type, const Bytes& payload) { SendWire(protocol::Frame(type, payload)); }

    void SendWire(Bytes wire) {
      if (closing) return;
      outgoing.push_back(std::move(wire));
      if (outgoing.size() == 1) WriteNext();
    }

    void WriteNext() {
      auto self = shared_from_this();
      asio::async_write(socket, asio::buffer(outgoing.front()), [self](asio::error_code ec, std::size_t) {
        if (ec) return self->Close();
        self->outgoing.pop_front();
        if (!self->outgoing.empty()) return self->WriteNext();
        if (self->FloodsAtFullSpeed()) return self->FloodBatch(256);  // its first Send writes
        if (self->closeWhenSent) self->Close();
      });
    }

    // --- the hall flood (--hall-flood) ---
    bool FloodsAtFullSpeed() const { return identified && role == Role::Hall && owner.options.hallFloodRate == 0; }

    void StartFlood() {
      if (role != Role::Hall || owner.options.hallFloodRate < 0) return;
      owner.record.Event("hall", "flood rate=" + std::to_string(owner.options.hallFloodRate));
      if (owner.options.hallFloodRate == 0) {
        if (outgoing.empty()) FloodBatch(256);
        return;
      }
      FloodTick(std::chrono::steady_clock::now());
    }

    // Every 10 ms the packets the rate owes; a client that does not keep up
    // holds the server back at 4096 queued packets instead of growing it.
    void FloodTick(std::chrono::steady_clock::time_point last) {
      auto self = shared_from_this();
      floodTimer.expires_after(std::chrono::milliseconds(10));
      floodTimer.async_wait([self, last](asio::error_code ec) {
        if (ec || self->closing) return;
        auto now = std::chrono::steady_clock::now();
        self->floodDue += std::chrono::duration<double>(now - last).count() * self->owner.options.hallFloodRate;
        int n = int(self->floodDue);
        self->floodDue -= n;
        if (self->outgoing.size() < 4096) self->FloodBatch(n);
        self->FloodTick(now);
      });
    }

    void FloodBatch(int n) {
      for (int i = 0; i < n; ++i) {
        Bytes out;
        PutWide(out, u"洪水", 13);
        PutWide(out, u"第" + platform::Utf8ToWide(std::to_string(++flooded)) + u"条", 64);
        Send(1004, out);
      }
    }

    // Closes after what is queued has gone out; nothing more is read.
    void CloseAfterSend() {
      closeWhenSent = true;
      if (outgoing.empty()) Close();
    }

    void Close() {
      if (!socket.is_open()) return;
      closing = true;
      floodTimer.cancel();
      if (flooded) owner.record.Event(RoleName(role), "flood sent=" + std::to_string(flooded));
      asio::error_code ignored;
      socket.shutdown(tcp::socket::shutdown_both, ignored);
      socket.close(ignored);
      owner.record.Event(RoleName(role), "closed");
      owner.sessions.erase(shared_from_this());
    }
  };

  bool Listen(Role role, std::uint16_t port, std::uint16_t& bound) {
    try {
      auto acc = std::make_unique<tcp::acceptor>(io);
      tcp::endpoint ep(asio::ip::make_address(options.host), port);
      acc->open(ep.protocol());
      acc->set_option(tcp::acceptor::reuse_address(true));
      acc->bind(ep);
      acc->listen();
      bound = acc->local_endpoint().port();
      Accept(*acc, role);
      acceptors.push_back(std::move(acc));
      return true;
    } catch (const std::exception& e) {
      std::cerr << "gxdevserver: cannot listen for " << RoleName(role) << " on " << options.host << ":" << port << ": "
                << e.what() << "\n";
      return false;
    }
  }

  void Accept(tcp::acceptor& acc, Role role) {
    acc.async_accept([this, &acc, role](asio::error_code ec, tcp::socket s) {
      if (ec) return;  // acceptor closed
      auto session = std::make_shared<Session>(*this, role, std::move(s));
      sessions.insert(session);
      session->Start();
      Accept(acc, role);
    });
  }

  void OnPacket(Session& s, std::uint32_t type, const Bytes& body) {
    switch (s.role) {
      case Role::Login:
        return OnLogin(s, type, body);
      case Role::Registration:
        return OnRegistration(s, type, body);
      default:
        return OnServerPacket(s, type, body);
    }
  }

  protocol::PlayerRecord PlayerFor(const DevAccount& a) {
    protocol::PlayerRecord r{};
    Bytes b;
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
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
    for (int i = 0; i < 32; ++i) code.push_back(char16_t(hex[random() % 16]));
    PutWide(b, code, 33);
    PutLe(b, 3600, 4);                                       // OnLinTime
    PutLe(b, 0, 4);                                          // RisLevTime
    PutLe(b, 0, 4);                                          // BCondition
    b.push_back(1);                                          // Head
    for (int i = 0; i < 5; ++i) PutLe(b, 100 * (i + 1), 4);  // SMoney Gold Coin SGold SCoin
    for (int i = 0; i < 5; ++i) b.push_back(1);              // SHead Board Chat Join DesType
    PutLe(b, 0, 4);                                          // GameTime
    PutWide(b, u"DEV", 7);
    b.push_back(0);  // IPLimit
    PutLe(b, 0, 4);
    PutLe(b, 1000000, 4);
    std::copy(b.begin(), b.end(), r.begin());
    return r;
  }

  Bytes ReplyBody(Bytes body) const {
    if (options.loginReplyLength >= 0) body.resize(std::size_t(options.loginReplyLength), 0);
    return body;
  }

  void OnLogin(Session& s, std::uint32_t type, const Bytes& body) {
    if (type != protocol::kLoginRequest) return;
    auto req = protocol::DecodeLoginRequest(body);
    if (!req) return s.Close();
    std::string name = platform::WideToUtf8(req->account);
    DevAccount account;
    auto check = accounts.Verify(name, platform::WideToUtf8(req->digest), &account);
    const char* verdict = check == DevAccounts::Check::Ok              ? "ok"
                          : check == DevAccounts::Check::WrongPassword ? "wrong-password"
                          : check == DevAccounts::Check::Banned        ? "banned"
                                                                       : "no-account";
    record.Event("login", std::string("login account=") + name + " result=" + verdict);
    if (check != DevAccounts::Check::Ok) {
      std::uint8_t result = check == DevAccounts::Check::WrongPassword ? protocol::kLoginWrongPassword
                            : check == DevAccounts::Check::Banned      ? protocol::kLoginBanned
                                                                       : protocol::kLoginNoAccount;
      s.Send(protocol::kLoginReply, ReplyBody(protocol::EncodeLoginRefusal(result)));
      return s.CloseAfterSend();
    }
    auto player = PlayerFor(account);
    {
      std::lock_guard lock(loginsMutex);
      auto& entry = logins[account.sylId];
      std::copy(player.begin() + protocol::kCodeIdOffset, player.begin() + protocol::kCodeIdOffset + 66,
                entry.first.begin());
      entry.second = account.nickname;
    }
    s.Send(protocol::kLoginReply, ReplyBody(protocol::EncodeLoginReply(player)));
    if (options.dropStep == "after-login-reply") return s.CloseAfterSend();
    std::u16string host = platform::Utf8ToWide(options.host);
    Bytes list = protocol::EncodeServerList({{1, ports.hall, host}, {3, ports.game, host}, {7, ports.pic, host}});
    if (options.dropStep == "mid-server-list") {
      Bytes wire = protocol::Frame(protocol::kServerList, list);
      wire.resize(8 + list.size() / 2);
      s.SendWire(std::move(wire));
      return s.CloseAfterSend();
    }
    s.Send(protocol::kServerList, list);
  }

  void OnRegistration(Session& s, std::uint32_t type, const Bytes& body) {
    if (type != protocol::kRegistrationRequest) return;
    auto req = protocol::DecodeRegistrationRequest(body);
    if (!req) return s.Close();
    std::string name = platform::WideToUtf8(req->account);
    if (options.registrationReplies > 0) {
      record.Event("reg", "register account=" + name + " replies=" + std::to_string(options.registrationReplies));
      static const std::uint8_t kRefusals[] = {0, 2, 3, 4, 5, 6, 7};
      for (int i = 0; i < options.registrationReplies; ++i)
        s.Send(protocol::kRegistrationReply, protocol::EncodeRegistrationReply(kRefusals[i % 7]));
      return;
    }
    std::uint8_t result = RegistrationResult(*req);
    record.Event("reg", "register account=" + name + " result=" + std::to_string(result) + " city=" +
                            platform::WideToUtf8(req->cityCode) + " county=" + platform::WideToUtf8(req->countyCode));
    s.Send(protocol::kRegistrationReply, protocol::EncodeRegistrationReply(result));
  }

  // The reply codes: 1 stored, 0 the file could not be written, 2 no city,
  // 3 account taken, 4 nickname taken, 5 unknown referrer, 6 a request the
  // dialog would never send (bad account or digest), 7 busy (--reg-busy).
  std::uint8_t RegistrationResult(const protocol::RegistrationRequest& req) {
    if (options.registrationBusy) return 7;
    std::string name = platform::WideToUtf8(req.account);
    std::string nick = platform::WideToUtf8(req.nickname);
    std::string referrer = platform::WideToUtf8(req.referrer);
    std::string digest = platform::WideToUtf8(req.digest);
    bool plainName = name.size() >= 4 && name.size() <= 12 &&
                     std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c); });
    bool hexDigest = digest.size() == 32 &&
                     std::all_of(digest.begin(), digest.end(), [](unsigned char c) { return std::isxdigit(c); });
    if (!plainName || !hexDigest || nick.empty()) return 6;
    if (req.cityCode.empty()) return 2;
    if (accounts.HasAccount(name)) return 3;
    if (accounts.HasNickname(nick)) return 4;
    if (!referrer.empty() && !accounts.HasAccount(referrer)) return 5;
    return accounts.Add(name, digest, nick) ? 1 : 0;
  }

  void OnServerPacket(Session& s, std::uint32_t type, const Bytes& body) {
    const char* conn = RoleName(s.role);
    if (type == protocol::kIdentifyRequest) {
      auto req = protocol::DecodeIdentifyRequest(body);
      bool ok = false;
      if (req) {
        std::lock_guard lock(loginsMutex);
        auto it = logins.find(req->sylId);
        ok = it != logins.end() && it->second.first == req->codeId;
        if (ok) s.nickname = platform::Utf8ToWide(it->second.second);
      }
      record.Event(
          conn, std::string("identify=") + (ok ? "ok" : "refused") + " sylid=" + std::to_string(req ? req->sylId : 0));
      if (!ok) return s.Close();
      s.identified = true;
      s.sylId = req->sylId;
      if (options.dropStep == "after-identify") return s.Close();
      s.StartFlood();
      return;
    }
    if (type == protocol::kHeartbeat) {
      auto id = protocol::DecodeHeartbeat(body);
      record.Event(conn,
                   "heartbeat sylid=" + std::to_string(id ? *id : 0) + " count=" + std::to_string(++s.heartbeats));
      return;
    }
    if (!s.identified) return;  // everything else needs an identified client
    if (RunRule(s, type, body)) return;
    if (s.role == Role::Hall) return OnHallPacket(s, type, body);
    if (s.role == Role::Picture && type == 1101) {
      std::uint8_t head = body.empty() ? 0 : body[0];
      Bytes picture = HeadPicture(head);
      Bytes reply{head};
      PutLe(reply, picture.size(), 4);
      reply.insert(reply.end(), picture.begin(), picture.end());
      s.Send(1102, reply);
    }
  }

  void OnHallPacket(Session& s, std::uint32_t type, const Bytes& body) {
    if (type == 1001) {
      static const std::pair<const char16_t*, int> rooms[] = {
          {u"新手房间", 12}, {u"欢乐斗地主", 35}, {u"中国象棋", 8}, {u"五子棋", 3}};
      Bytes reply;
      PutLe(reply, std::size(rooms), 2);
      std::uint32_t id = 1;
      for (auto& [name, players] : rooms) {
        PutLe(reply, id++, 4);
        PutLe(reply, std::uint16_t(players), 2);
        PutWide(reply, name, 16);
      }
      s.Send(1002, reply);
    } else if (type == 1003) {
      std::u16string text = protocol::FixedText(body.data(), std::min<std::size_t>(64, body.size() / 2));
      record.Event("hall", "chat sylid=" + std::to_string(s.sylId) + " text=" + platform::WideToUtf8(text));
      Bytes out;
      PutWide(out, s.nickname, 13);
      PutWide(out, text, 64);
      for (auto& other : sessions)
        if (other->role == Role::Hall && other->identified) other->Send(1004, out);
    } else if (type == 1005) {
      // Elements with an attribute i become integer keys for GXXml.XML2LuaTable.
      std::string xml = platform::Utf8ToAnsi(
          "<notice><title>系统公告</title><items>"
          "<item i=\"1\">欢迎来到游戏平台！</item>"
          "<item i=\"2\">开发平台运行中，祝您游戏愉快。</item>"
          "</items></notice>");
      Bytes reply;
      PutLe(reply, xml.size(), 2);
      reply.insert(reply.end(), xml.begin(), xml.end());
      s.Send(1006, reply);
    }
  }

  // A file under the HTTP root sent in pieces at httpRateKiB KiB a second.
  // Paths with ".." or other escapes from the root are not found.
  void ServeSlowly(const httplib::Request& req, httplib::Response& res) {
    namespace fs = std::filesystem;
    fs::path relative = fs::path(req.path).relative_path().lexically_normal();
    std::error_code ec;
    fs::path file = options.httpRoot / relative;
    bool inside = !relative.empty() && *relative.begin() != ".." && fs::is_regular_file(file, ec);
    if (!inside) {
      res.status = 404;
      return;
    }
    auto bytes = std::make_shared<std::string>();
    {
      std::ifstream in(file, std::ios::binary);
      bytes->assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::size_t piece = std::size_t(options.httpRateKiB) * 1024 / 10;  // ten pieces a second
    res.set_content_provider(bytes->size(), "application/octet-stream",
                             [bytes, piece](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                               std::size_t n = std::min(length, std::max<std::size_t>(piece, 1));
                               std::this_thread::sleep_for(std::chrono::milliseconds(100));
                               return sink.write(bytes->data() + offset, n);
                             });
  }

  bool StartHttp() {
    if (options.httpRoot.empty()) return true;
    http = std::make_unique<httplib::Server>();
    if (options.httpRateKiB > 0) {
      if (!std::filesystem::is_directory(options.httpRoot)) {
        std::cerr << "gxdevserver: cannot serve " << options.httpRoot << "\n";
        return false;
      }
      http->Get(".*", [this](const httplib::Request& req, httplib::Response& res) { ServeSlowly(req, res); });
    } else if (!http->set_mount_point("/", options.httpRoot.string())) {
      std::cerr << "gxdevserver: cannot serve " << options.httpRoot << "\n";
      return false;
    }
    http->set_logger([this](const httplib::Request& req, const httplib::Response& res) {
      record.Event("http", "get path=" + req.path + " status=" + std::to_string(res.status));
    });
    int port = options.httpPort ? (http->bind_to_port(options.host, options.httpPort) ? options.httpPort : -1)
                                : http->bind_to_any_port(options.host);
    if (port <= 0) {
      std::cerr << "gxdevserver: cannot listen for http on port " << options.httpPort << "\n";
      return false;
    }
    ports.http = std::uint16_t(port);
    httpThread = std::thread([this] { http->listen_after_bind(); });
    // A stop() that came before the listening loop had started would be
    // lost and the loop would never end, so Start returns only once it runs.
    for (int i = 0; i < 5000 && !http->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
  }
};

DevPlatform::DevPlatform(DevPlatformOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

DevPlatform::~DevPlatform() {
  Stop();
  if (impl_->httpThread.joinable()) impl_->httpThread.join();
}

bool DevPlatform::Start() {
  auto& o = impl_->options;
  auto& p = impl_->ports;
  return impl_->LoadRules() && impl_->Listen(Role::Login, o.loginPort, p.login) &&
         impl_->Listen(Role::Registration, o.regPort, p.reg) && impl_->Listen(Role::Hall, o.hallPort, p.hall) &&
         impl_->Listen(Role::Game, o.gamePort, p.game) && impl_->Listen(Role::Picture, o.picPort, p.pic) &&
         impl_->StartHttp();
}

const DevPlatformPorts& DevPlatform::Ports() const { return impl_->ports; }

void DevPlatform::Run() {
  auto guard = asio::make_work_guard(impl_->io);
  impl_->io.run();
}

void DevPlatform::Stop() {
  if (impl_->http) impl_->http->stop();
  impl_->io.stop();
}
