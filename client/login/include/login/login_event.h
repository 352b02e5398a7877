// The login dialog's model: the login servers of "server.luac", the two
// account histories and flags of "config.db", the chosen server, and the
// opening and closing of the login connection.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>
#include "stores/stores.h"
#include "login/res_script.h"

class QComboBox;

class CGXLoginEvent {
 public:
  using History = std::vector<std::u16string>;

  CGXLoginEvent() = default;
  virtual ~CGXLoginEvent() = default;

  // Reads the store at `path` (native path); fills the histories, flags and
  // last server here and the login account fields of CGXApp. False when the
  // path is empty or the file cannot be opened or created.
  bool LoadConfigStore(const std::filesystem::path& path);
  // Writes everything back to the path of the last LoadConfigStore
  // (the program folder's "config.db" when none was loaded).
  bool SaveConfigStore();

  // Reads "server.luac" of "login.gxp"; false when the archive or the entry
  // is missing (the map is then left as it was).
  bool LoadServerList();
  const std::map<std::u16string, std::string>& Servers() const { return servers_; }

  // The account box: fill it with history0 (first entry selected) and
  // rebuild a history from it (first 20 entries, names of more than 3
  // characters, each at most 12). False when there is no box.
  bool FillAccountBox(QComboBox* box);
  bool TakeHistory(QComboBox* box, History& list);
  // Removes the first entry whose ANSI form equals the name's. Always true.
  bool RemoveAccount(std::u16string_view name, History& list);

  History& History0() { return store_.history0; }
  History& History1() { return store_.history1; }
  // The history that a login kind uses: kind 0 history0, others history1.
  History& HistoryFor(std::int32_t loginKind) { return loginKind == 0 ? store_.history0 : store_.history1; }

  void SetSavePassword(std::int32_t flag) { store_.savePassword = flag; }
  bool IsSavePassword() const { return store_.savePassword != 0; }
  // The automatic-login box's state is kept and stored.
  void SetAutoLogin(std::int32_t flag) { store_.autoLogin = flag; }
  bool IsAutoLogin() const { return store_.autoLogin != 0; }

  // Keeps at most 15 characters of the name and the number.
  void SetServer(std::u16string_view name, std::int32_t number);
  const std::u16string& LastServer() const { return store_.lastServer; }
  std::int32_t LastServerNumber() const { return store_.lastServerNumber; }

  // Connects the login connection to the address of the last server. False
  // when the server is not in the map or the connection fails at once.
  bool ConnectLogin();
  // Clears loginOk and closes the login connection while the dialog exists.
  void CancelLogin();
  void CloseLogin();
  // Opens reg.ini [reg] Http with the shell; true when the shell succeeded.
  bool OpenRegisterPage();

  const std::filesystem::path& StorePath() const { return storePath_; }

 private:
  CResScript script_;
  std::filesystem::path storePath_;
  std::map<std::u16string, std::string> servers_;
  ConfigStoreData store_;  // the account fields live in CGXApp, not here
};
