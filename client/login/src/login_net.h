// The calls of the login and registration dialogs into the connections.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace loginnet {

// Login connection: connect (true when connected) and close.
bool ConnectLogin(const std::string& host, std::uint16_t port);
void CloseLogin();

// Registration connection: connect to update.ini [REG] (the connection
// reports the outcome itself), close, and send a registration request.
void ConnectRegistration();
void CloseRegistration();
void SendRegistration(std::u16string_view cityCode, std::u16string_view countyCode, std::u16string_view accountName,
                      std::u16string_view nickname, bool male, std::u16string_view passwordDigest,
                      std::u16string_view referrer);

}  // namespace loginnet
