/*
 * Passes the dialogs' calls on to the login and registration connections, turning results and
 * flags into the types each side uses.
 */
#include "login_net.h"

#include "net/app_network.h"
#include "net/connections.h"

namespace loginnet {

bool ConnectLogin(const std::string& host, std::uint16_t port) {
  return GetLoginNet().Connect(host.c_str(), port) != 0;
}

void CloseLogin() { GetLoginNet().Close(); }

// The leading :: is essential: without it the name would find this wrapper and call itself without
// end.
void ConnectRegistration() { ::ConnectRegistration(); }

void CloseRegistration() { GetRegNet().Close(); }

void SendRegistration(std::u16string_view cityCode, std::u16string_view countyCode, std::u16string_view accountName,
                      std::u16string_view nickname, bool male, std::u16string_view passwordDigest,
                      std::u16string_view referrer) {
  ::SendRegistration(cityCode, countyCode, accountName, nickname, male ? 1 : 0, passwordDigest, referrer);
}

}  // namespace loginnet
