// A group's archive must open as one before it replaces the installed one:
// an error page, a compressed or cut body would otherwise leave the client
// without that group until the next release.
#pragma once
#include <filesystem>
#include <string>

namespace update {

// True when `file` reads as the client's archive loader reads it: a whole
// header with the archive's magic, every directory record present, and the
// data of every record inside the file. Otherwise false with `why` set.
bool IsWholeArchive(const std::filesystem::path& file, std::string* why);

}  // namespace update
