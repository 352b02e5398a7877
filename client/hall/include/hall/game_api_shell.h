// What GXGame asks of the system: digests of files, folders, opening web
// addresses and documents, starting programs and waiting for them, the
// screenshot file name and the file dialogs.
#pragma once
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

class QWidget;

namespace gxshell {

// MD5 of the whole file as 32 lower-case hexadecimal digits, read in
// pieces; the empty text when it is not a regular file that can be read.
std::string FileMD5(const std::filesystem::path& file);
// Creates one folder; false when something exists there already, its
// parent is missing or the path is empty.
bool CreateOneFolder(const std::filesystem::path& folder);

// The system's handler for the address; false for an empty one or when the
// handler could not be started.
bool OpenAddress(std::u16string_view address);
// `program` is narrow, Windows-style, relative to the current folder. An
// executable file is started with the parameters (split by the
// command-line rules, the current folder as its working folder); any other
// existing file (a document) and a web address ("://", "mailto:") are
// opened with the system's handler. True when that was accepted;
// `processId` (may be null) receives the id of a started program, else 0.
bool OpenProgram(std::string_view program, std::u16string_view parameters, int* processId = nullptr);
// OpenProgram, then waits for a started program to end; returns at once
// when nothing was started.
void RunProgramAndWait(std::string_view program, std::u16string_view parameters);

// "screen\<year>年<month>月<day>日<hour>时<minute>分<second>秒 <name>.jpg"
// for the local time `when`; empty when the name does not survive the
// conversions (more than 256 units, or more than 255 bytes in all).
std::u16string ScreenshotName(const std::tm& when, std::string_view name);

// The platform's file dialogs, owned by `owner`, opening in the current
// folder with `initialName` (its first 259 bytes) chosen and `filter` (up
// to its first zero byte, at most 259 bytes) as the one filter, naming all
// files. The open dialog takes only existing files, the save dialog asks
// before replacing one. The chosen path as narrow text; empty when
// cancelled, when it is longer than 259 bytes or has no ANSI form, and at
// once in unattended runs.
std::string OpenFileDialog(QWidget* owner, std::string_view initialName, std::string_view filter);
std::string SaveFileDialog(QWidget* owner, std::string_view initialName, std::string_view filter);

}  // namespace gxshell
