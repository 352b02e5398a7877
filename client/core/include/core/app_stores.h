// The application's side of the local stores: the options record and the
// account fields of CGXApp read from and written to the program folder's
// stores (the format itself is in stores/stores.h).
#pragma once
#include <cstdint>

// The application's options record <-> "info.db" of the program folder.
// False when the file cannot be opened or created.
bool LoadOptionsStore();
bool SaveOptionsStore();

// Read "config.db" into the application (loginKind, accountName and
// passwordDigest take the stored values), write it back and report
// whether automatic login is on.
bool IsAutoLogin();
// Read "config.db", set its automatic-login flag and write it back; turning
// it on also turns on the saved password, which automatic login uses.
void SetAutoLogin(std::int32_t flag);
