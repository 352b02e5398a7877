#include "net/connections.h"

#include <atomic>
#include <utility>

#include "core/gx_app.h"
#include "core/window_message_ids.h"
#include "net/app_network.h"
#include "packets/protocol.h"
#include "platform/message_loop.h"

namespace {
// Reads the type low byte first: 01 02 00 00 gives 0x0201, or 513. It reads four bytes unchecked,
// so call IsWhole first.
std::uint32_t PacketType(Buffer* packet) {
  const unsigned char* p = packet->GetReadBufferPtr(0);
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
// First body byte, or -1 for an empty body.
int FirstBodyByte(Buffer* packet) { return packet->GetUsed() > 8 ? packet->GetReadBufferPtr(8)[0] : -1; }
// Eight bytes are the header that SendPacket also writes: four of type, four of body length. A
// packet with an empty body is still whole.
bool IsWhole(Buffer* packet) { return packet && packet->GetUsed() >= 8; }

// Lets PicNetExists answer without calling GetPicNet, which would create the object.
std::atomic<bool> g_picCreated{false};
}  // namespace

net::CGXConnection::~CGXConnection() {
  if (owned_) owned_->RegSocketEventObserver(nullptr);
}

ClientSocket& net::CGXConnection::SocketFor(const char* host, unsigned port) {
  if (ClientSocket* socket = socket_.load()) return *socket;
  std::lock_guard lock(createMutex_);
  if (!owned_) {
    owned_ = std::make_unique<ClientSocket>();
    owned_->RegSocketEventObserver(this);
    savedHost = host ? host : "";
    savedPort = port;
    std::lock_guard pauseLock(pauseMutex_);  // a pause asked for meanwhile is not lost
    if (readingPaused_) owned_->PauseReading();
    socket_ = owned_.get();
  }
  return *owned_;
}

int net::CGXConnection::Connect(const char* host, unsigned port) {
  ClientSocket& socket = SocketFor(host, port);
  bool connected = false;
  if (!platform::OnUiThread()) {
    connected = socket.ConnectServer(host ? host : "", port) != 0;
  } else {
    // The UI thread keeps drawing while the connection is made; a stop
    // request abandons the attempt, which then reports a failure.
    auto result = std::make_shared<std::atomic<int>>(-1);
    socket.ConnectServerAsync(host ? host : "", port, [result](int r) {
      result->store(r);
      platform::WakeWaits();
    });
    const bool stopped = !CGXApp::GetInstance().WaitKeepingFramesDrawn([&] { return result->load() >= 0; });
    if (stopped) socket.UnInite(CLIENT_CLOSE_NORMAL);
    connected = !stopped && result->load() > 0;
  }
  if (!connected && !CGXApp::GetInstance().StopRequested())
    net::LogUnreachableServer(kind_, host ? host : "", port, socket.LastConnectFailure());
  ReportConnect(connected);
  return connected ? 1 : 0;
}

void net::CGXConnection::ConnectInBackground(const char* host, unsigned port) {
  ClientSocket& socket = SocketFor(host, port);
  socket.ConnectServerAsync(host ? host : "", port, [this, &socket, h = std::string(host ? host : ""), port](int r) {
    if (!r) net::LogUnreachableServer(kind_, h, port, socket.LastConnectFailure());
    ReportConnect(r != 0);
  });
}

// Its own lock, not the one that makes the socket: a pause comes from inside
// notifications, which run under the socket's observer lock.
void net::CGXConnection::SetReadingPaused(bool paused) {
  std::lock_guard lock(pauseMutex_);
  readingPaused_ = paused;
  ClientSocket* socket = socket_.load();
  if (!socket) return;
  if (paused)
    socket->PauseReading();
  else
    socket->ResumeReading();
}

int net::CGXConnection::Close() {
  if (ClientSocket* socket = socket_.load()) socket->UnInite(CLIENT_CLOSE_NORMAL);
  return 1;
}

int net::CGXConnection::Send(Buffer* data) {
  ClientSocket* socket = socket_.load();
  if (!socket || !data) return 0;
  return socket->SendIOData(data->GetReadBufferPtr(0), data->GetUsed());
}

int net::CGXConnection::SendPacket(std::uint32_t type, const std::uint8_t* body, std::size_t length) {
  Buffer* buffer = BufferAllocator::GetInstance().Allocate(BUFFER_LEVEL_0);
  std::uint8_t header[8];
  for (int i = 0; i < 4; ++i) {
    header[i] = std::uint8_t(type >> (8 * i));
    header[4 + i] = std::uint8_t(length >> (8 * i));
  }
  int result = 0;
  if (buffer->AddData(header, 8) && buffer->AddData(body, static_cast<int>(length))) result = Send(buffer);
  buffer->Release();
  return result;
}

void net::CGXConnection::PostToDialog(platform::WindowHandle window, std::uint32_t msg, platform::WParam w,
                                      platform::LParam l) {
  UiPostSent();
  if (!platform::PostWindowMessage(window, msg, w, l, [this] { UiPostHandled(); })) UiPostHandled();
}

void net::CGXConnection::PostToUi(std::function<void()> call) {
  UiPostSent();
  auto handled = [this, call = std::move(call)] {
    call();
    UiPostHandled();
  };
  if (!platform::PostToUiThread(handled)) handled();
}

int net::CGXConnection::WaitingUiPosts() {
  std::lock_guard lock(uiPostsMutex_);
  return uiPosts_;
}

// The pause takes effect after the packet being handled, so no more than
// one post above the bound waits.
void net::CGXConnection::UiPostSent() {
  std::lock_guard lock(uiPostsMutex_);
  if (++uiPosts_ == kMaxUiPosts) SetReadingPaused(true);
}

void net::CGXConnection::UiPostHandled() {
  std::lock_guard lock(uiPostsMutex_);
  if (--uiPosts_ == kMaxUiPosts / 2 && readingPaused_) SetReadingPaused(false);
}

void net::CGXConnection::ReportConnect(bool connected) {
  if (!connected) ReportConnection(kind_, 2);
}

void net::CGXConnection::ForwardToScripts(Buffer* packet) {
  if (!IsWhole(packet)) return;
  if (PacketType(packet) == protocol::kIdentifyDemand) {
    if (int kind = FirstBodyByte(packet); kind >= 0) SendIdentify(kind);
    return;
  }
  const CGXApp::ReceivedPacket received = net::RegisterReceivedPacket(packet);
  if (!received.handle) return;
  received_.push_back(received);
  receivedBytes_ += received.bodyBytes;
  if (!sockwell::DeliveringReceives() || received_.size() >= kReceiveBatchPackets ||
      receivedBytes_ >= kReceiveBatchBytes)
    HandOnReceived();
}

void net::CGXConnection::HandOnReceived() {
  if (received_.empty()) return;
  CGXApp::GetInstance().PostPacketEvents(received_.data(), received_.size());
  received_.clear();
  receivedBytes_ = 0;
}

void net::CGXServerNet::OnClose(int reason) {
  if (reason) ReportConnection(Kind(), 3);
}
void net::CGXServerNet::ReportConnect(bool connected) { ReportConnection(Kind(), connected ? 1 : 2); }

void CSHLoginNet::OnConnected(std::uint32_t, std::uint32_t) { SendLoginRequest(); }

void CSHLoginNet::OnReceive(Buffer* packet) {
  if (!IsWhole(packet)) return;
  switch (PacketType(packet)) {
    case protocol::kLoginReply:
      HandleLoginReply(packet);
      break;
    case protocol::kServerList:
      HandleServerList(packet);
      break;
    default:
      break;  // nothing else is spoken on the login connection
  }
}

// The server or the network ended the login connection (our own closes, after
// a refusal or the server list, report 0). The attempt is over: the dialog
// goes idle again, which it would otherwise never do (its login button stays
// disabled while busy), and shows the connection notice. State 4 is the one
// ReportConnection shows that notice for on a closed connection.
void CSHLoginNet::OnClose(int reason) {
  if (!reason) return;
  PostToDialog(CGXApp::GetInstance().loginDialogWindow, UM_LOGIN_STATE, 0, 0);
  ReportConnection(net::KIND_LOGIN, 4);
}

void CSHPicNet::OnClose(int reason) {
  if (reason) ReportConnection(net::KIND_PIC, 3);
}

// A send made while the first connect is under way waits in the socket for
// it (and goes with it when it fails), as if that connect had been waited for.
int CSHPicNet::Send(Buffer* data) {
  const int sent = net::CGXConnection::Send(data);
  return connected ? sent : 1;
}

void CSHRegNet::OnConnected(std::uint32_t, std::uint32_t) {
  PostToDialog(CGXApp::GetInstance().loginDialogWindow, UM_REG_CONNECTED, 0, 0);
}

void CSHRegNet::OnReceive(Buffer* packet) {
  if (!IsWhole(packet)) return;
  std::uint32_t type = PacketType(packet);
  int first = FirstBodyByte(packet);
  if (first < 0) return;
  if (type == protocol::kIdentifyDemand)
    SendIdentify(first);
  else if (type == protocol::kRegistrationReply)
    PostToDialog(CGXApp::GetInstance().registrationDialogWindow, UM_REG_RESULT, static_cast<platform::WParam>(first),
                 0);
}

void CSHRegNet::OnClose(int reason) {
  if (reason) ReportConnection(net::KIND_REG, 4);
}

void CSHRegNet::ReportConnect(bool connected) {
  net::CGXConnection::ReportConnect(connected);
  // The socket thread may set it too (a close while the dialog is not open).
  std::atomic_ref(CGXApp::GetInstance().regServerLost).store(0);
}

CSHClientNet& GetHallNet() {
  static CSHClientNet* net = new CSHClientNet;  // lives until the process ends
  return *net;
}
CSHGameNet& GetGameNet() {
  static CSHGameNet* net = new CSHGameNet;
  return *net;
}
CSHLoginNet& GetLoginNet() {
  static CSHLoginNet* net = new CSHLoginNet;
  return *net;
}
CSHPicNet& GetPicNet() {
  static CSHPicNet* net = [] {
    g_picCreated = true;
    return new CSHPicNet;
  }();
  return *net;
}
CSHRegNet& GetRegNet() {
  static CSHRegNet* net = new CSHRegNet;
  return *net;
}
bool net::PicNetExists() { return g_picCreated; }

net::CGXConnection* net::ConnectionOfKind(int kind) {
  switch (kind) {
    case net::KIND_HALL:
      return &GetHallNet();
    case net::KIND_GAME:
      return &GetGameNet();
    case net::KIND_PIC:
      return &GetPicNet();
    default:
      return nullptr;
  }
}
