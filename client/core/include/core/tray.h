// The client's icon in the notification area while the main window runs,
// its menu (home page, recharge page, restore, return to login, exit) and
// the web-page command that the script API uses too.
//
// The main window makes one CGXTray when its window is created and destroys
// it when the window closes, and lets HandleMessage see every message of its
// window first:
//
//   tray = std::make_unique<core::CGXTray>(widget, handle);
//   ...
//   if (auto handled = tray->HandleMessage(msg, w, l)) return *handled;
//
// Where the desktop has no notification area the icon is simply not shown.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/window_messages.h"

class QWidget;
class QMenu;
class QSystemTrayIcon;

namespace core {

// A menu command sent to a window (wParam: the command number).
using platform::WM_COMMAND_MESSAGE;
// Mouse messages carried in the low 16 bits of UM_TRAY_NOTIFY's lParam.
constexpr std::uint32_t WM_LBUTTONDOWN_MESSAGE = 0x0201;
constexpr std::uint32_t WM_LBUTTONDBLCLK_MESSAGE = 0x0203;
constexpr std::uint32_t WM_RBUTTONDOWN_MESSAGE = 0x0204;
constexpr std::uint32_t WM_MBUTTONDOWN_MESSAGE = 0x0207;

// The commands of the tray menu.
enum TrayCommand : std::uint32_t {
  TRAY_CMD_EXIT = 32776,             // "退出游戏"
  TRAY_CMD_RESTORE = 32778,          // "还原游戏"
  TRAY_CMD_HOME_PAGE = 32785,        // "官网首页"
  TRAY_CMD_RECHARGE = 32788,         // "在线充值"
  TRAY_CMD_RETURN_TO_LOGIN = 32804,  // "返回登陆"
};

class CGXTray {
 public:
  // `mainWindow` is shown and restored by the icon; `window` is its message
  // handle, which receives UM_TRAY_NOTIFY, the menu's commands and the close
  // message. The icon is added when the desktop has a notification area.
  CGXTray(QWidget* mainWindow, platform::WindowHandle window);
  // Removes the icon and closes an open menu.
  ~CGXTray();
  CGXTray(const CGXTray&) = delete;
  CGXTray& operator=(const CGXTray&) = delete;

  bool IconShown() const;

  // UM_TRAY_NOTIFY and WM_COMMAND_MESSAGE go to the handlers below; any
  // other message gives nothing.
  std::optional<std::intptr_t> HandleMessage(std::uint32_t message, platform::WParam wParam, platform::LParam lParam);

  // Left click or double click restores the main window; right click opens
  // the menu at the cursor. Returns 1 (handled).
  std::intptr_t OnTrayNotify(platform::LParam lParam);
  void OnTrayCommand(std::uint32_t command);
  // Opens the menu at screen position (x, y); the chosen item arrives later
  // as WM_COMMAND_MESSAGE to the window.
  void ShowTrayMenu(int x, int y);
  // The menu while it is open (tests), else null.
  QMenu* OpenMenu() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace core

// Opens local.ini [URL] home through the shell; an empty address opens nothing.
void OpenHomePage();

namespace core {

// Opens local.ini [URL] money likewise.
void OpenRechargePage();

}  // namespace core
