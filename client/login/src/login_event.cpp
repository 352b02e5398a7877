/*
 * Holds the data behind the login dialog and starts the login connection. The saved account
 * travels from the store file to the CGXApp singleton on loading and back on saving.
 * LoadServerList fills a map from server name to address, SetServer records the chosen name, and
 * ConnectLogin looks that name up, so both must come before it. The outcome goes back to the
 * dialog as posted messages.
 */
#include "login/login_event.h"

#include <algorithm>

#include <QComboBox>
#include "common/text.h"
#include "core/app_event.h"
#include "core/gx_app.h"
#include "core/program_ini.h"
#include "core/window_message_ids.h"
#include "login/login_res.h"
#include "login_net.h"
#include "platform/debug_output.h"
#include "platform/process.h"
#include "platform/window_messages.h"
#include "resources/gxp_file_loader.h"

namespace {

constexpr int kHistoryRoom = 20;
constexpr std::size_t kMaxServers = 1024;
constexpr int kNameChars = 12;

std::u16string EntryText(QComboBox* box, int index, int maxChars) {
  return box->itemText(index).left(maxChars).toStdU16String();
}

}  // namespace

// False means an empty path or an unavailable store. An empty store, or an old layout that was
// deleted, counts as success and leaves store_ and the application's account fields untouched.
bool CGXLoginEvent::LoadConfigStore(const std::filesystem::path& path) {
  if (path.empty()) return false;
  // Remembered before the read, so a later save goes to this path even if the read fails.
  storePath_ = path;
  ConfigStoreData read;
  switch (ReadConfigStoreFile(path, read)) {
    case StoreRead::Unavailable:
      return false;
    case StoreRead::Empty:
    case StoreRead::OldLayoutDeleted:
      return true;
    case StoreRead::Read:
      break;
  }
  store_ = read;
  CGXApp& app = CGXApp::GetInstance();
  app.loginKind = read.loginKind;
  app.accountName = read.accountName;
  app.passwordDigest = read.passwordDigest;
  return true;
}

bool CGXLoginEvent::SaveConfigStore() {
  if (storePath_.empty()) storePath_ = ConfigStorePath();
  CGXApp& app = CGXApp::GetInstance();
  // Starts from store_ so that the histories and the last server are written back too; only the
  // login kind, account name and digest come from the application.
  ConfigStoreData d = store_;
  d.loginKind = app.loginKind;
  d.accountName = app.accountName;
  d.passwordDigest = app.passwordDigest;
  return WriteConfigStoreFile(storePath_, d);
}

bool CGXLoginEvent::LoadServerList() {
  CGXPFileLoader loader;
  if (!loader.Open(LoginArchivePath())) return false;
  const std::uint8_t* bytes = nullptr;
  std::uint32_t size = 0;
  if (!loader.ReadEntry("server.luac", &bytes, &size)) return false;
  script_.LoadBuffer(bytes, size, "login.gxp/server.luac");
  // Inside the loop the current group's table is on top of the Lua stack, where the Get calls find
  // their fields. NextEntry pops it, so the body must leave the stack level.
  if (script_.FirstOfGlobal("Login_Server")) {
    do {
      int count = script_.GetInt("Count", 0);
      std::u16string enName = script_.GetWString("EnName", u"");
      // A group cannot hold more addresses than it has fields, and the list
      // takes kMaxServers in all: a huge Count must not make the names.
      const std::size_t room = servers_.size() < kMaxServers ? kMaxServers - servers_.size() : 0;
      // A Count of 500 in a group of 6 fields is cut to 6 while the list has room; with 1020
      // servers already listed it would be cut to 4.
      const std::size_t held = std::min(script_.FieldCount(), room);
      if (count > 0 && std::size_t(count) > held) {
        platform::WriteDebugLineUtf8("login: server group " + ToNarrow(enName) + " counts " + std::to_string(count) +
                                     " addresses; " + std::to_string(held) + " taken, the rest ignored");
        count = static_cast<int>(held);
      }
      // Numbering starts at 1: a group named A with Count 2 enters A1 from Address1 and A2 from
      // Address2. A missing address is entered as empty text.
      for (int i = 1; i <= count; ++i) {
        std::string key = "Address" + std::to_string(i);
        std::string address = script_.GetString(key.c_str(), "");
        // emplace keeps the first address of a name.
        servers_.emplace(enName + ToWide(std::to_string(i)), address);
      }
    } while (script_.NextEntry());
  }
  script_.Close();
  return true;
}

bool CGXLoginEvent::FillAccountBox(QComboBox* box) {
  if (!box) return false;
  box->clear();
  for (const auto& name : store_.history0) box->addItem(QString::fromStdU16String(name));
  // The first name is preselected; -1 leaves an empty box without a selection.
  box->setCurrentIndex(box->count() > 0 ? 0 : -1);
  return true;
}

bool CGXLoginEvent::TakeHistory(QComboBox* box, History& list) {
  if (!box) return false;
  list.clear();
  // The limit counts entries of the box, not names kept: the first 20 are looked at, even if some
  // of them are dropped.
  for (int i = 0; i < box->count() && i < kHistoryRoom; ++i) {
    std::u16string name = EntryText(box, i, kNameChars);
    // Names of three characters or fewer are left out, so "abc" is dropped and "abcd" kept.
    if (name.size() > 3) list.push_back(std::move(name));
  }
  return true;
}

// Removes the first match and leaves later duplicates in place. The result is true even when the
// name was not in the list.
bool CGXLoginEvent::RemoveAccount(std::u16string_view name, History& list) {
  std::string narrow = ToNarrow(name);
  for (auto it = list.begin(); it != list.end(); ++it) {
    // Names without an ANSI form compare as wide text, so two such names do
    // not pass for equal through their empty conversions.
    bool same = narrow.empty() ? *it == name : ToNarrow(*it) == narrow;
    if (same) {
      list.erase(it);
      // The erase has invalidated the iterator, so the loop must end here.
      break;
    }
  }
  return true;
}

// At most 15 characters of the name are kept, and ConnectLogin searches with this kept form.
void CGXLoginEvent::SetServer(std::u16string_view name, std::int32_t number) {
  store_.lastServer.assign(name.substr(0, 15));
  store_.lastServerNumber = number;
}

bool CGXLoginEvent::ConnectLogin() {
  auto found = servers_.find(store_.lastServer);
  // An unknown server fails before anything is posted, so the dialog never enters the busy state.
  if (found == servers_.end()) return false;
  auto [host, port] = SplitHostPort(found->second);
  CGXApp& app = CGXApp::GetInstance();
  // The busy state is posted before the connection is made: the reply of a
  // fast server is posted from the socket thread and must come after it.
  platform::PostWindowMessage(app.loginDialogWindow, UM_LOGIN_STATE, 1, 0);
  if (!loginnet::ConnectLogin(host, port)) {
    // Takes back the busy state posted above, since no reply will come to end it.
    platform::PostWindowMessage(app.loginDialogWindow, UM_LOGIN_STATE, 0, 0);
    return false;
  }
  AppEvent pending{};
  pending.source = EVENT_CONTROL;
  pending.code = CODE_LOGIN_PENDING;
  app.PostAppEvent(pending);
  app.serverName = store_.lastServer;
  return true;
}

// Clears the login result first, then closes the connection if the login dialog's window still
// exists. CloseLogin below closes without that test.
void CGXLoginEvent::CancelLogin() {
  CGXApp& app = CGXApp::GetInstance();
  app.loginOk = 0;
  if (platform::IsWindowAlive(app.loginDialogWindow)) loginnet::CloseLogin();
}

void CGXLoginEvent::CloseLogin() { loginnet::CloseLogin(); }

bool CGXLoginEvent::OpenRegisterPage() {
  std::u16string address = ReadProgramIniText(u"reg.ini", u"reg", u"Http", 256);
  // As with ShellExecute, values up to 32 are error codes.
  return platform::ShellOpen(address) > 32;
}
