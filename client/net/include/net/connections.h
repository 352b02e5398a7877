// The five server connections. Each is a singleton observer of its own
// ClientSocket, created on first use and never deleted. Connect, Close and
// script sends run on the user-interface thread, heartbeats on a timer
// thread, notifications on the socket's thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/gx_app.h"
#include "platform/window_messages.h"
#include "sockwell/sockwell.h"

namespace net {

// Connection kinds as events and scripts number them.
constexpr int KIND_LOGIN = 0, KIND_HALL = 1, KIND_GAME = 4, KIND_NAT = 5, KIND_PIC = 7, KIND_REG = 8;

class CGXConnection : public ITcpSocketClientObserver {
 public:
  explicit CGXConnection(int kind) : kind_(kind) {}
  ~CGXConnection() override;

  // On the first call creates the socket and remembers savedHost/savedPort;
  // connects and reports the outcome. Nonzero when connected. On the UI
  // thread the windows keep drawing meanwhile, and a stop request ends the
  // attempt as failed.
  int Connect(const char* host, unsigned port) override;
  // The same without waiting for the outcome (reported from the socket's
  // thread once known, before any packet of the connection).
  void ConnectInBackground(const char* host, unsigned port);
  // UnInite when a socket exists; always 1.
  int Close() override;
  // SendIOData over the buffer's used bytes; 0 without a socket.
  int Send(Buffer* data) override;
  void OnConnected(std::uint32_t, std::uint32_t) override {}
  void OnReceive(Buffer*) override {}
  void OnClose(int) override {}
  // The packets gathered from one read go to the event queue together.
  void OnReceiveDone() override { HandOnReceived(); }

  int Kind() const { return kind_; }
  bool HasSocket() const { return socket_.load() != nullptr; }
  // Whether the socket is up now (false without a socket).
  bool IsConnected() const {
    ClientSocket* socket = socket_.load();
    return socket && socket->IsConnected();
  }
  // Stops or resumes reading (back-pressure from the event queue); kept for
  // a socket made later.
  void SetReadingPaused(bool paused);
  // Frames type and body into a library buffer and sends it; the Send result.
  int SendPacket(std::uint32_t type, const std::uint8_t* body, std::size_t length);
  bool ReadingPaused() const { return readingPaused_; }

  // What the login and registration connections hand to the UI thread from
  // their own (dialog messages, the login's records and addresses), in
  // order. At most kMaxUiPosts wait to be handled: above that the
  // connection stops reading until the UI thread has handled half of them,
  // as the event queue holds back the hall's. Without a UI thread a call
  // runs at once.
  static constexpr int kMaxUiPosts = 64;
  void PostToDialog(platform::WindowHandle window, std::uint32_t msg, platform::WParam w, platform::LParam l);
  void PostToUi(std::function<void()> call);
  int WaitingUiPosts();

  std::string savedHost;
  std::uint32_t savedPort = 0;

 protected:
  // After a connect: hall and game report both outcomes, the others
  // failures only. Any thread.
  virtual void ReportConnect(bool connected);
  // Hall, game and picture: answer identify demands, queue all else for the
  // scripts. The packets of one read are gathered and queued together (at
  // OnReceiveDone, or once a batch is full); a packet that does not come from
  // the socket's delivery is queued at once.
  void ForwardToScripts(Buffer* packet);
  void HandOnReceived();
  // A batch is handed on at this many packets or body bytes, so that a
  // pause asked for by the queue comes soon after its bound.
  static constexpr std::size_t kReceiveBatchPackets = 256;
  static constexpr std::size_t kReceiveBatchBytes = std::size_t{64} * 1024;

 private:
  // The socket, made on the first call.
  ClientSocket& SocketFor(const char* host, unsigned port);
  void UiPostSent();
  void UiPostHandled();

  int kind_;
  std::mutex createMutex_;
  std::unique_ptr<ClientSocket> owned_;
  std::atomic<ClientSocket*> socket_{nullptr};
  std::mutex pauseMutex_;
  std::atomic<bool> readingPaused_{false};
  std::mutex uiPostsMutex_;
  int uiPosts_ = 0;  // posted, not handled yet
  // Socket thread: received packets not queued yet.
  std::vector<CGXApp::ReceivedPacket> received_;
  std::size_t receivedBytes_ = 0;
};

// Hall and game: every connect outcome and a broken connection reach the
// scripts as CODE_CONNECTION events; `identified` gates the heartbeat.
class CGXServerNet : public CGXConnection {
 public:
  explicit CGXServerNet(int kind) : CGXConnection(kind) {}
  void OnReceive(Buffer* packet) override { ForwardToScripts(packet); }
  void OnClose(int reason) override;
  std::atomic<std::uint8_t> identified{0};

 protected:
  void ReportConnect(bool connected) override;
};

}  // namespace net

class CSHClientNet : public net::CGXServerNet {
 public:
  CSHClientNet() : net::CGXServerNet(net::KIND_HALL) {}
};

class CSHGameNet : public net::CGXServerNet {
 public:
  CSHGameNet() : net::CGXServerNet(net::KIND_GAME) {}
};

class CSHLoginNet : public net::CGXConnection {
 public:
  CSHLoginNet() : net::CGXConnection(net::KIND_LOGIN) {}
  void OnConnected(std::uint32_t, std::uint32_t) override;
  void OnReceive(Buffer* packet) override;
  void OnClose(int reason) override;
};

class CSHPicNet : public net::CGXConnection {
 public:
  CSHPicNet() : net::CGXConnection(net::KIND_PIC) {}
  void OnConnected(std::uint32_t, std::uint32_t) override { connected = 1; }
  void OnReceive(Buffer* packet) override { ForwardToScripts(packet); }
  void OnClose(int reason) override;
  // Until the connection has once been up, sends are dropped (reported as
  // done), but for those made while a connect is under way.
  int Send(Buffer* data) override;
  std::atomic<std::int32_t> connected{0};
};

class CSHRegNet : public net::CGXConnection {
 public:
  CSHRegNet() : net::CGXConnection(net::KIND_REG) {}
  void OnConnected(std::uint32_t, std::uint32_t) override;
  void OnReceive(Buffer* packet) override;
  void OnClose(int reason) override;

 protected:
  void ReportConnect(bool connected) override;
};

CSHClientNet& GetHallNet();
CSHGameNet& GetGameNet();
CSHLoginNet& GetLoginNet();
CSHPicNet& GetPicNet();
CSHRegNet& GetRegNet();

namespace net {

// Whether GetPicNet() has created the picture connection yet.
bool PicNetExists();
// The hall, game or picture connection of a script kind; null for any other kind.
CGXConnection* ConnectionOfKind(int kind);

}  // namespace net
