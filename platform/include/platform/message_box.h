// Modal system message boxes. With GX_UNATTENDED=1 a box writes
// "message box: CAPTION | TEXT" to standard error and closes at once with its
// default answer; the skinned boxes of the login dialog use the same rule.
#pragma once
#include <string_view>
#include "platform/window_messages.h"

namespace platform {

constexpr int MB_OK_BUTTON = 0x0;
constexpr int MB_OKCANCEL_BUTTONS = 0x1;
constexpr int MB_YESNO_BUTTONS = 0x4;
constexpr int ID_OK = 1, ID_CANCEL = 2, ID_YES = 6, ID_NO = 7;

bool IsUnattended();
// Writes the unattended line; used by every modal box.
void LogUnattendedBox(std::u16string_view caption, std::u16string_view text);
// Shows the box (Qt) and returns ID_*. Unattended: the default answer
// (ID_OK, ID_OK for OK/Cancel, ID_YES for Yes/No).
int ShowMessageBox(WindowHandle owner, std::u16string_view text, std::u16string_view caption, int buttons);

}  // namespace platform
