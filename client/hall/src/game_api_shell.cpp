// GXGame: paths, digests, processes, ini files, screenshots and file dialogs.
#include "hall/game_api_shell.h"

#include <QWidget>
#include <algorithm>
#include <ctime>

#include "common/md5.h"
#include "common/text.h"
#include "game_api_support.h"
#include "hall/game_api.h"
#include "hall/game_api_text.h"
#include "platform/ini.h"
#include "platform/local_time.h"
#include "platform/paths.h"
#include "platform/program_folder.h"

namespace {

constexpr std::size_t kIniRoom = 260;  // bytes with the terminator

// A path argument (narrow, Windows-style, relative to the current folder).
std::filesystem::path PathArg(const ScriptArgs& args, int n) {
  // Lua strings may hold zero bytes; the path ends at the first one, as a C string would.
  return platform::NativePathAnsi(gxtext::UpToZero(args.TextView(n)));
}

std::u16string WideArg(const ScriptArgs& args, int n) { return ToWide(gxtext::UpToZero(args.TextView(n))); }

// A window coordinate moved to the screen, kept where a float is exact.
float ScreenCoordinate(const ScriptArgs& args, int n, int offset) {
  // 2^24 = 16777216, up to which a float holds every whole number. The clamp comes before the
  // offset is added, so even the largest Lua integer cannot overflow the sum.
  constexpr lua_Integer kLimit = lua_Integer(1) << 24;
  return float(std::clamp<lua_Integer>(args.Integer(n), -kLimit, kLimit) + offset);
}

QWidget* DialogOwner() {
  CSHMainWnd* main = gxapi::ScriptMainWindow();
  return main ? main->Widget() : nullptr;
}

}  // namespace

int GXGame_GetAppPath(lua_State* L) { return gxapi::PushText(L, platform::ProgramFolderAnsi()); }

// Digests the narrow bytes as the script holds them, up to the first zero byte, so binary data is
// covered only that far.
int GXGame_GetMD5(lua_State* L) {
  ScriptArgs args(L, 1);
  if (!args.IsString(1)) return gxapi::PushText(L, "");
  return gxapi::PushText(L, CGXMD5(gxtext::UpToZero(args.TextView(1))).HexDigestA());
}

int GXGame_GetFileMD5(lua_State* L) {
  ScriptArgs args(L, 1);
  if (!args.IsString(1)) return gxapi::PushText(L, "");
  return gxapi::PushText(L, gxshell::FileMD5(PathArg(args, 1)));
}

int GXGame_CreateFolder(lua_State* L) {
  ScriptArgs args(L, 1);
  // The path is built only when the argument passes the text test.
  return gxapi::PushBool(L, args.IsString(1) && gxshell::CreateOneFolder(PathArg(args, 1)));
}

int GXGame_OpenURL(lua_State* L) {
  ScriptArgs args(L, 1);
  return gxapi::PushBool(L, gxshell::OpenAddress(WideArg(args, 1)));
}

// The process id is not asked for, so a script cannot tell a started program from an opened
// document.
int GXGame_OpenEXE(lua_State* L) {
  ScriptArgs args(L, 2);  // (program, parameters)
  return gxapi::PushBool(L, args.IsString(1) && gxshell::OpenProgram(args.TextView(1), WideArg(args, 2)));
}

// Holds up the script, and the thread it runs on, until a started program ends.
int GXGame_WaitEXE(lua_State* L) {
  ScriptArgs args(L, 2);  // (program, parameters)
  if (args.IsString(1)) gxshell::RunProgramAndWait(args.TextView(1), WideArg(args, 2));
  return 0;
}

int GXGame_IsExistFile(lua_State* L) {
  ScriptArgs args(L, 1);
  std::string_view name = gxtext::UpToZero(args.TextView(1));
  // Looks in the program folder, while PathArg leaves names relative to the current folder. An
  // empty name is refused first, as the path would then be the folder itself.
  return gxapi::PushBool(L, !name.empty() && platform::FileExists(platform::NativePathAnsi(
                                                 platform::ProgramFolderAnsi() + std::string(name))));
}

int GXGame_ReadIniFile(lua_State* L) {
  ScriptArgs args(L, 3);  // (section, key, file)
  std::string_view section = gxtext::UpToZero(args.TextView(1)), key = gxtext::UpToZero(args.TextView(2));
  if (section.empty() || key.empty() || !args.IsString(3)) return gxapi::PushText(L, "");
  // A value has at most 259 bytes, since the room includes the terminator.
  return gxapi::PushText(L, platform::ReadIniStringA(PathArg(args, 3), section, key, "", kIniRoom));
}

// Saves a part of the screen as a picture and returns its file name. Without a main window the
// script gets no value at all; the later failures give the empty text.
int GXGame_InterctBitMap(lua_State* L) {
  ScriptArgs args(L, 5);  // (name, left, top, right, bottom)
  CSHMainWnd* main = gxapi::ScriptMainWindow();
  if (!main) return 0;
  IGXEngine* engine = main->Engine();
  QWidget* widget = main->Widget();
  if (!engine || !widget) return gxapi::PushText(L, "");
  // The rectangle is given relative to the window's top-left corner on the screen.
  const QPoint corner = widget->frameGeometry().topLeft();
  // With the window's corner at (100, 50), the arguments 10, 20, 110, 220 become the rectangle
  // from (110, 70) to (210, 270).
  const CGXRect rect(ScreenCoordinate(args, 2, corner.x()), ScreenCoordinate(args, 3, corner.y()),
                     ScreenCoordinate(args, 4, corner.x()), ScreenCoordinate(args, 5, corner.y()));
  // Must come before the saving, because the file name lies in this folder. The result is not
  // looked at; SaveImage decides whether the picture was written.
  platform::CreateFolder(platform::NativePathAnsi("screen"));
  const std::optional<std::tm> local = platform::LocalBreakDown(std::time(nullptr));
  std::u16string file = local ? gxshell::ScreenshotName(*local, args.TextView(1)) : std::u16string();
  // Tested before the capture, so an unusable name costs no picture.
  if (file.empty()) return gxapi::PushText(L, "");
  std::unique_ptr<EngineImage> image = engine->CaptureRect(rect);
  if (!image || !engine->SaveImage(*image, file)) return gxapi::PushText(L, "");
  return gxapi::PushText(L, ToNarrow(file));
}

// Cancelling and a path that cannot be returned look the same to the script: both give the empty
// text.
int GXGame_OpenFileDialog(lua_State* L) {
  ScriptArgs args(L, 2);  // (initial name, filter)
  return gxapi::PushText(L, gxshell::OpenFileDialog(DialogOwner(), args.TextView(1), args.TextView(2)));
}

// Only chooses a path; writing the file is left to the script.
int GXGame_SaveFileDialog(lua_State* L) {
  ScriptArgs args(L, 2);  // (initial name, filter)
  return gxapi::PushText(L, gxshell::SaveFileDialog(DialogOwner(), args.TextView(1), args.TextView(2)));
}
