// Digests of files, folders, the system's handlers, programs, screenshot
// names and file dialogs for GXGame.
#include <QFileDialog>
#include <QString>
#include <fstream>
#include <system_error>
#include <vector>

#include "common/md5.h"
#include "common/text.h"
#include "hall/game_api_shell.h"
#include "hall/game_api_text.h"
#include "platform/termination.h"
#include "platform/codepage.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace gxshell {
namespace {

namespace fs = std::filesystem;

constexpr int kShellSuccess = 32;       // shell results above this mean success
constexpr std::size_t kPathRoom = 259;  // bytes of the dialogs' 260-byte buffers, without the zero
constexpr std::size_t kDigestChunk = std::size_t{64} * 1024;

bool IsRegularFile(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// A web address or another address the shell hands to a handler ("mailto:").
bool IsAddress(std::string_view text) {
  return text.find("://") != std::string_view::npos || text.rfind("mailto:", 0) == 0;
}

QString FromWide(std::u16string_view text) { return QString::fromUtf16(text.data(), qsizetype(text.size())); }

// The dialogs' filter list: the one filter the text names, over all files.
QString DialogFilter(std::string_view filter) {
  std::string_view text = gxtext::UpToZero(filter).substr(0, kPathRoom);
  if (text.empty()) return {};
  return FromWide(platform::AnsiToWideLossy(text)) + QStringLiteral(" (*)");
}

// Where the dialog opens: the current folder, with the initial name chosen.
QString DialogStart(std::string_view initialName) {
  std::string_view name = gxtext::UpToZero(initialName).substr(0, kPathRoom);
  std::error_code ec;
  fs::path start = fs::current_path(ec);
  if (!name.empty()) start /= platform::NativePathAnsi(name);
  return FromWide(start.u16string());
}

std::string DialogResult(const QString& chosen) {
  if (chosen.isEmpty()) return {};
  std::optional<std::string> narrow = platform::WideToAnsi(chosen.toStdU16String());
  if (!narrow || narrow->size() > kPathRoom) return {};
  return *narrow;
}

}  // namespace

std::string FileMD5(const fs::path& file) {
  if (!IsRegularFile(file)) return {};
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  CGXMD5 md5;
  std::vector<char> chunk(kDigestChunk);
  while (in) {
    in.read(chunk.data(), std::streamsize(chunk.size()));
    md5.Update(chunk.data(), std::size_t(in.gcount()));
  }
  if (in.bad()) return {};
  return md5.HexDigestA();
}

bool CreateOneFolder(const fs::path& folder) {
  if (folder.empty() || platform::FileExists(folder)) return false;
  return platform::CreateFolder(folder);
}

bool OpenAddress(std::u16string_view address) {
  if (address.empty()) return false;
  return platform::ShellOpen(address) > kShellSuccess;
}

bool OpenProgram(std::string_view program, std::u16string_view parameters, int* processId) {
  if (processId) *processId = 0;
  program = gxtext::UpToZero(program);
  if (program.empty()) return false;
  // A bare program name is looked up as the shell does (program folder, PATH).
  const fs::path path = platform::FindProgram(platform::NativePathAnsi(program));
  if (path.empty()) return IsAddress(program) && OpenAddress(ToWide(program));
  std::error_code ec;
  const fs::path folder = fs::current_path(ec);
  int result = platform::ShellStart(path, parameters, folder, processId);
  if (result > kShellSuccess) return true;
  // Not a program: a document, opened with the handler of its kind.
  if (!IsRegularFile(path)) return false;
  fs::path full = fs::absolute(path, ec);
  return !ec && OpenAddress(full.u16string());
}

void RunProgramAndWait(std::string_view program, std::u16string_view parameters) {
  int processId = 0;
  if (OpenProgram(program, parameters, &processId) && processId > 0) platform::WaitForProcess(processId);
}

std::u16string ScreenshotName(const std::tm& when, std::string_view name) {
  std::string_view text = gxtext::UpToZero(name);
  std::u16string wideName = ToWide(text);
  if (wideName.empty() && !text.empty()) return {};
  std::u16string file =
      FormatW(u"screen\\%02d年%02d月%02d日%02d时%02d分%02d秒 %s.jpg", when.tm_year + 1900, when.tm_mon + 1,
              when.tm_mday, when.tm_hour, when.tm_min, when.tm_sec, wideName.c_str());
  // The name goes back to the script as narrow text and to the engine as wide text.
  if (file.size() > 256 || ToNarrow(file).empty()) return {};
  return file;
}

std::string OpenFileDialog(QWidget* owner, std::string_view initialName, std::string_view filter) {
  if (platform::IsUnattended() || platform::ModalDialogsRefused()) return {};
  return DialogResult(QFileDialog::getOpenFileName(owner, QString(), DialogStart(initialName), DialogFilter(filter)));
}

std::string SaveFileDialog(QWidget* owner, std::string_view initialName, std::string_view filter) {
  if (platform::IsUnattended() || platform::ModalDialogsRefused()) return {};
  return DialogResult(QFileDialog::getSaveFileName(owner, QString(), DialogStart(initialName), DialogFilter(filter)));
}

}  // namespace gxshell
