// The order of a pass: ver.lua, verser.ini, the changed files in the order
// of verser.ini, then the archive groups, each fetched only when out of date.
#include <algorithm>
#include <fstream>

#include "platform/codepage.h"
#include "platform/debug_output.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "platform/safe_fs.h"
#include "update/install_dir.h"
#include "update/safe_path.h"
#include "update/staging.h"
#include "update/update_pass.h"
#include "update/version_compare.h"

namespace update {
namespace {

// The room of a line of verser.ini, terminator included.
constexpr std::size_t kLineRoom = 260;

// One line as a C text-mode read with a 260-byte buffer gives it: at most
// 259 bytes, the line feed kept when it fits, CR LF read as LF. The rest of
// a longer line comes as the next line.
bool ReadTextLine(std::istream& in, std::string& line) {
  line.clear();
  while (line.size() < kLineRoom - 1) {
    int c = in.get();
    if (c == std::char_traits<char>::eof()) break;
    if (c == '\r' && in.peek() == '\n') c = in.get();
    line += static_cast<char>(c);
    if (c == '\n') break;
  }
  return !line.empty();
}

// Takes the text before the first "," off a list and returns it.
std::string TakeFirst(std::string& list) {
  const std::size_t comma = list.find(',');
  std::string entry = list.substr(0, comma);
  list.erase(0, comma == std::string::npos ? std::string::npos : comma + 1);
  return entry;
}

const char* const kArchiveNames[] = {"game.ini", "script.gxp", "image.gxp", "ui.gxp", "sound.gxp", "prop.gxp"};

}  // namespace

void CUpdatePass::StartPass() {
  if (!EqualsNoCase(mode_, "-a")) {
    gameGroups_ = kGameGroups;
    NextGameGroup();
    return;
  }
  statusText_ = Narrow("获取信息...");
  if (!preludeFiles_.empty()) {
    inPrelude_ = true;
    preludeIndex_ = 0;
    StartPreludeFile();
  } else if (preludeAccept_) {
    // A prelude without files is a gate the pass must pass first.
    inPrelude_ = true;
    FinishPrelude();
  } else {
    StartListFetch();
  }
  host_.InvalidateProgressBand();
}

void CUpdatePass::StartListFetch() { StartDownload({"ver", "", "ver.lua", "", "ver.lua"}); }

void CUpdatePass::OnDownloadComplete() {
  if (EqualsNoCase(kind_, "ver")) {
    StartDownload({"verser", "", "verser.ini", "", "verser.ini"});
    return;
  }
  statusText_ = Narrow("更新文件...");
  if (EqualsNoCase(kind_, "verser")) {
    hallGroups_.clear();
    BuildChangedList();
    if (changedFiles_.empty()) {
      NextHallGroup();
    } else {
      changedIndex_ += 1;
      outsideFileList_ = 0;
      NextChangedFile();
    }
    return;
  }
  if (FetchingChangedFiles()) {
    if (EqualsNoCase(currentFile_, "update1.exe")) updaterDownloaded_ = true;
    platform::WriteIniStringA(InstallFile("vercli.ini"), "vers", currentFile_, recordVersion_);
    NextAfterChangedFile();
    return;
  }
  RecordGroup();
  NextGroup();
}

void CUpdatePass::NextAfterChangedFile() {
  {
    if (changedIndex_ < changedCount_) {
      changedIndex_ += 1;
      NextChangedFile();
    } else if (changedIndex_ == changedCount_) {
      if (updaterDownloaded_) {
        FinishForReplacement(localPath_);
      } else {
        outsideFileList_ = 1;
        NextHallGroup();
      }
    }
  }
}

// A file whose folder cannot be reached safely is passed over; the lists
// the pass needs cannot be.
void CUpdatePass::SkipCurrent(const std::string& why) {
  const bool listFetch = inPrelude_ || EqualsNoCase(kind_, "ver") || EqualsNoCase(kind_, "verser");
  if (listFetch) {
    FailDownload(why);
  } else if (FetchingChangedFiles()) {
    NextAfterChangedFile();
  } else {
    NextGroup();
  }
}

// The group's new archive is in place: its game.ini starts anew with exactly
// its version and its key (written aside and renamed over the old one), and
// only then are the other archive names of the folder removed. Stopped at
// any point, the folder holds a readable archive; the next pass fetches the
// group again while game.ini does not yet name the new version.
void CUpdatePass::RecordGroup() {
  std::string error;
  const std::optional<platform::SafeFolder> folder = OpenFolderOf(currentFile_, false, &error);
  if (!folder) {
    platform::WriteDebugLineUtf8("update: cannot record " + platform::AnsiToUtf8(currentFile_) + ": " + error);
    return;
  }
  const std::size_t slash = currentFile_.find_last_of("\\/");
  const std::string relativeFolder = slash == std::string::npos ? std::string() : currentFile_.substr(0, slash + 1);
  const std::string newIni = StagingName(relativeFolder + "game.ini", recordVersion_);
  folder->Remove(newIni);
  const std::filesystem::path newIniPath = folder->Path() / newIni;
  const bool written = platform::WriteIniStringA(newIniPath, "VERSION", "version", recordVersion_) &&
                       platform::WriteIniStringA(newIniPath, "VERSION", "game", kind_) &&
                       folder->Rename(newIni, folder->EntryName("game.ini"), &error);
  if (!written) {
    folder->Remove(newIni);
    platform::WriteDebugLineUtf8("update: cannot write game.ini of " + platform::AnsiToUtf8(relativeFolder) + ": " +
                                 error);
    return;
  }
  const std::string archive = FileNameOf(currentFile_);
  for (const char* name : kArchiveNames) {
    if (EqualsNoCase(name, "game.ini") || EqualsNoCase(name, archive)) continue;
    folder->Remove(folder->EntryName(name));
  }
}

void CUpdatePass::BuildChangedList() {
  std::ifstream in(InstallFile("verser.ini"), std::ios::binary);
  if (!in) return;
  const std::filesystem::path vercli = InstallFile("vercli.ini");
  std::string line;
  while (ReadTextLine(in, line)) {
    // The line is a C text: a zero byte in a damaged file ends it there.
    line.resize(std::min(line.size(), line.find('\0')));
    if (!line.empty() && line.back() == '\n') line.pop_back();
    const std::size_t equals = line.find('=');
    if (line.empty() || equals == std::string::npos || equals == 0) continue;
    const std::string name = line.substr(0, equals);
    const std::string serverVersion = line.substr(equals + 1);  // blanks and all
    if (!IsSafeRelativePath(name) || name.find(',') != std::string::npos) {
      platform::WriteDebugLineUtf8("update: skipping listed file outside the install folder: " +
                                   platform::AnsiToUtf8(name));
      continue;
    }
    if (ReadIniValue(vercli, "vers", name) != serverVersion) {
      changedCount_ += 1;
      changedFiles_ += name + ",";
    }
  }
}

void CUpdatePass::NextChangedFile() {
  if (changedFiles_.empty() || changedFiles_.front() == ',') return;
  const std::string entry = TakeFirst(changedFiles_);
  std::string remotePath = entry;
  for (char& c : remotePath) {
    if (c == '\\') c = '/';
  }
  StartDownload({entry, ReadInstallIni("verser.ini", "vers", entry), remotePath, "", entry});
}

void CUpdatePass::NextHallGroup() {
  if (hallGroups_.empty()) hallGroups_ = kHallGroups;
  const std::string entry = TakeFirst(hallGroups_);
  const std::size_t underscore = entry.find('_');
  const std::string area = entry.substr(0, underscore);
  const std::string group = underscore == std::string::npos ? std::string() : entry.substr(underscore + 1);
  CheckGroup(area + "\\" + group + "\\", entry, area + "/" + group + "/" + group + ".gxp", group + ".gxp");
}

void CUpdatePass::NextGameGroup() {
  if (gameGroups_.empty() || gameGroups_.front() == ',') return;
  const std::string group = TakeFirst(gameGroups_);
  CheckGroup("game\\" + gameName_ + "\\" + mode_ + "\\" + group + "\\", gameName_ + "_" + mode_ + "_" + group,
             "game/" + gameName_ + "/" + mode_ + "/" + group + "/" + group + ".gxp", group + ".gxp");
}

void CUpdatePass::CheckGroup(const std::string& localDir, const std::string& key, const std::string& remotePath,
                             const std::string& localName) {
  if (!IsSafeRelativePath(localDir + localName)) {
    platform::WriteDebugLineUtf8("update: skipping group outside the install folder: " +
                                 platform::AnsiToUtf8(localDir));
    NextGroup();
    return;
  }
  const std::string installed =
      ReadIniValue(InstallFile(localDir + "game.ini"), "VERSION", "version");
  const std::string serverVersion = ReadInstallIni("ver.lua", "vers", key);
  const bool outOfDate = CompareVersions(installed, serverVersion);
  platform::WriteDebugLineUtf8("update: group " + platform::AnsiToUtf8(key) + " in " + platform::AnsiToUtf8(localDir) +
                               ": installed " + platform::AnsiToUtf8(installed) + ", server " +
                               platform::AnsiToUtf8(serverVersion) + (outOfDate ? ", out of date" : ", current"));
  if (!outOfDate) {
    NextGroup();
    return;
  }
  StartDownload({key, serverVersion, remotePath, localDir, localName});
}

void CUpdatePass::NextGroup() {
  if (!hallGroups_.empty()) {
    NextHallGroup();
  } else if (!gameGroups_.empty()) {
    NextGameGroup();
  } else {
    FinishPass();
  }
}

void CUpdatePass::FinishPass() {
  finished_ = 1;
  host_.PostCancel();
}

void CUpdatePass::FinishForReplacement(const std::string& path) {
  pendingReplacement_ = path;
  finished_ = 1;
  mode_.clear();
  host_.PostCancel();
}

}  // namespace update
