// The notification-area icon, its menu and the tray commands.
#include "core/tray.h"

#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QWidget>

#include "common/text.h"
#include "core/gx_app.h"
#include "core/program_ini.h"
#include "core/window_message_ids.h"
#include "platform/process.h"

namespace {

// Turns clicks on the notification-area icon and choices in its menu into messages and carries
// them out. The icon's handler maps a click to a mouse code and gives it to Deliver, which posts
// it to the window or, when no live window exists, calls HandleMessage directly. HandleMessage
// sends notices to OnTrayNotify and commands to OnTrayCommand. A right click opens the menu, whose
// choices travel through Deliver again as commands.
void OpenIniAddress(std::u16string_view key) {
  std::u16string address = ReadProgramIniText(u"local.ini", u"URL", key, 256);
  if (!address.empty()) platform::ShellOpen(address);
}

QString Text(const char16_t* s) { return QString::fromUtf16(s); }

}  // namespace

void OpenHomePage() { OpenIniAddress(u"home"); }

namespace core {

void OpenRechargePage() { OpenIniAddress(u"money"); }

struct CGXTray::Impl {
  QPointer<QWidget> mainWindow;
  platform::WindowHandle window = 0;
  std::unique_ptr<QSystemTrayIcon> icon;
  QPointer<QMenu> menu;

  // Delivers a notice or a command as the window's own message, so that it
  // takes the same path as every other message of the window.
  void Deliver(std::uint32_t message, platform::WParam w, platform::LParam l, CGXTray& tray) {
    if (window != 0 && platform::IsWindowAlive(window)) {
      platform::PostWindowMessage(window, message, w, l);
    } else {
      // Handled at once, inside the Qt signal, and the result is dropped.
      tray.HandleMessage(message, w, l);
    }
  }
};

CGXTray::CGXTray(QWidget* mainWindow, platform::WindowHandle window) : impl_(std::make_unique<Impl>()) {
  impl_->mainWindow = mainWindow;
  impl_->window = window;
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    // A desktop without a notification area (no status-notifier watcher on
    // the session bus, no X11 tray): the client runs without the icon; the
    // window stays on the task bar, where minimising puts it.
    common::GXTrace(u"tray: the desktop has no notification area; running without a tray icon");
    return;
  }

  QIcon icon = mainWindow ? mainWindow->windowIcon() : QIcon();
  if (icon.isNull() && mainWindow) icon = mainWindow->style()->standardIcon(QStyle::SP_ComputerIcon);
  impl_->icon = std::make_unique<QSystemTrayIcon>(icon);
  if (mainWindow) impl_->icon->setToolTip(mainWindow->windowTitle());
  QObject::connect(impl_->icon.get(), &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
    std::uint32_t mouse = 0;
    switch (reason) {
      case QSystemTrayIcon::Trigger:
        mouse = WM_LBUTTONDOWN_MESSAGE;
        break;
      case QSystemTrayIcon::DoubleClick:
        mouse = WM_LBUTTONDBLCLK_MESSAGE;
        break;
      case QSystemTrayIcon::Context:
        mouse = WM_RBUTTONDOWN_MESSAGE;
        break;
      case QSystemTrayIcon::MiddleClick:
        mouse = WM_MBUTTONDOWN_MESSAGE;
        break;
      default:
        return;
    }
    impl_->Deliver(UM_TRAY_NOTIFY, 0, static_cast<platform::LParam>(mouse), *this);
  });
  impl_->icon->show();
}

CGXTray::~CGXTray() {
  // The menu has no parent and its actions hold this, so it must not outlive the tray. The pointer
  // is already null if the menu has deleted itself.
  if (impl_->menu) delete impl_->menu.data();
  if (impl_->icon) impl_->icon->hide();
}

bool CGXTray::IconShown() const { return impl_->icon && impl_->icon->isVisible(); }

QMenu* CGXTray::OpenMenu() const { return impl_->menu.data(); }

std::optional<std::intptr_t> CGXTray::HandleMessage(std::uint32_t message, platform::WParam wParam,
                                                    platform::LParam lParam) {
  if (message == UM_TRAY_NOTIFY) return OnTrayNotify(lParam);
  if (message == WM_COMMAND_MESSAGE) {
    OnTrayCommand(static_cast<std::uint32_t>(wParam));
    // Unknown command numbers also count as handled; nullopt is kept for messages that are not the
    // tray's.
    return 0;
  }
  return std::nullopt;
}

std::intptr_t CGXTray::OnTrayNotify(platform::LParam lParam) {
  const QPoint cursor = QCursor::pos();
  // Only the low 16 bits select the case. A middle click is delivered too, but ends in the default
  // branch and still returns 1.
  switch (static_cast<std::uint32_t>(lParam) & 0xFFFF) {
    case WM_LBUTTONDOWN_MESSAGE:
    case WM_LBUTTONDBLCLK_MESSAGE:
      if (QWidget* w = impl_->mainWindow) {
        w->showNormal();
        w->raise();
        w->activateWindow();
      }
      break;
    case WM_RBUTTONDOWN_MESSAGE:
      ShowTrayMenu(cursor.x(), cursor.y());
      break;
    default:
      break;
  }
  return 1;
}

void CGXTray::OnTrayCommand(std::uint32_t command) {
  switch (command) {
    case TRAY_CMD_EXIT:
      // Ends any modal dialog first: the window's close must not wait behind one.
      CGXApp::GetInstance().RequestStop();
      platform::PostWindowMessage(impl_->window, platform::WM_CLOSE_MESSAGE, 0, 0);
      break;
    case TRAY_CMD_RESTORE:
      if (QWidget* w = impl_->mainWindow) {
        // Shown in its current state, without taking the activation.
        const bool before = w->testAttribute(Qt::WA_ShowWithoutActivating);
        // Set only around show() and then put back, so later shows of the window activate as they
        // did before.
        w->setAttribute(Qt::WA_ShowWithoutActivating, true);
        w->show();
        w->setAttribute(Qt::WA_ShowWithoutActivating, before);
      }
      break;
    case TRAY_CMD_HOME_PAGE:
      OpenHomePage();
      break;
    case TRAY_CMD_RECHARGE:
      OpenRechargePage();
      break;
    case TRAY_CMD_RETURN_TO_LOGIN:
      CGXApp::GetInstance().ReturnToLogin();
      break;
    default:
      break;
  }
}

void CGXTray::ShowTrayMenu(int x, int y) {
  if (impl_->menu) impl_->menu->close();
  // A popup closes by itself on Escape or a click elsewhere, so the main
  // window need not be brought to the foreground first.
  auto* menu = new QMenu;
  struct Item {
    const char16_t* text;
    std::uint32_t command;
  };
  const Item items[] = {
      {u"官网首页", TRAY_CMD_HOME_PAGE}, {u"在线充值", TRAY_CMD_RECHARGE},        {nullptr, 0},
      {u"还原游戏", TRAY_CMD_RESTORE},   {u"返回登陆", TRAY_CMD_RETURN_TO_LOGIN}, {u"退出游戏", TRAY_CMD_EXIT},
  };
  for (const Item& item : items) {
    if (!item.text) {
      menu->addSeparator();
      continue;
    }
    QAction* action = menu->addAction(Text(item.text));
    action->setData(static_cast<uint>(item.command));
    QObject::connect(action, &QAction::triggered,
                     [this, command = item.command] { impl_->Deliver(WM_COMMAND_MESSAGE, command, 0, *this); });
  }
  // The menu goes when it closes, with or without a choice.
  QObject::connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
  impl_->menu = menu;
  menu->popup(QPoint(x, y));
}

}  // namespace core
