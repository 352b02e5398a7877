// Development mode: for people who write halls. Off unless local.ini
// [Dev] Enable=1 or the environment has GX_DEV=1. In it the client reads
// the content folder before the archives, shows script errors over the
// hall, reloads the hall on F5 and leaves the updater alone unless "-u".
#pragma once
#include <string>
#include <string_view>

namespace core {

bool DevModeEnabled();
// local.ini [Dev] Content, default "dev\", ending in a backslash; relative
// to the program folder unless it is absolute.
std::string DevContentFolder();
// True when an argument of the command line is "-u" (start the updater in
// development mode all the same).
bool HasUpdateRequestFlag(std::u16string_view commandLine);
// Whether this start hands over to the updater: without "-n", and in
// development mode only with "-u".
bool ShouldStartUpdater(std::u16string_view commandLine);

}  // namespace core
