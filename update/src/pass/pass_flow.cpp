// The order of a pass: ver.lua, verser.ini, the changed files in the order
// of verser.ini, then the archive groups, each fetched only when out of date.
#include <algorithm>
#include <set>
#include <fstream>

#include "platform/codepage.h"
#include "platform/debug_output.h"
#include "platform/ini.h"
#include "platform/message_box.h"
#include "platform/program_folder.h"
#include "platform/paths.h"
#include "platform/safe_fs.h"
#include "update/install_dir.h"
#include "update/listed_files.h"
#include "update/safe_path.h"
#include "update/staging.h"
#include "update/update_pass.h"
#include "update/version_compare.h"

namespace update {
namespace {

const char* const kArchiveNames[] = {"game.ini", "script.gxp", "image.gxp", "ui.gxp", "sound.gxp", "prop.gxp"};

}  // namespace

void CUpdatePass::StartPass() {
  std::string why;
  if (!platform::CanWriteFolder(platform::NativePathAnsi(GetInstallDir()), &why)) {
    ReportUnwritableFolder(GetInstallDir(), why);
    return;
  }
  // Work files of a vercli.ini write that an updater killed at that moment left.
  for (const std::string& name : platform::RemoveReplaceLeftovers(InstallFile("vercli.ini"))) {
    platform::WriteDebugLineUtf8("update: removed the unfinished write " + name);
  }
  if (!EqualsNoCase(mode_, "-a")) {
    RemoveStaleStagingFiles();
    gameGroups_ = kGameGroups;
    PlanFilesToFetch();
    NextGameGroup();
    return;
  }
  statusText_ = Narrow("获取信息...");
  if (!preludeStages_.empty()) {
    // A stage without files is a gate the pass must pass first.
    inPrelude_ = true;
    preludeStage_ = preludeIndex_ = 0;
    preludeFiles_.clear();
    BeginPreludeStage();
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
    RemoveStaleStagingFiles();
    PlanFilesToFetch();
    if (changedFiles_.empty()) {
      if (UpdaterWaiting()) {
        FinishForReplacement(GetInstallDir() + "update1.exe");
        return;
      }
      NextHallGroup();
    } else {
      changedIndex_ += 1;
      outsideFileList_ = 0;
      NextChangedFile();
    }
    return;
  }
  if (FetchingChangedFiles()) {
    RecordInRun(currentFile_, recordVersion_);
    if (EqualsNoCase(currentFile_, "update1.exe")) {
      // Recorded at once: whichever pass comes next then replaces the updater.
      updaterDownloaded_ = true;
      EndInstallRun();
    }
    NoteFileInstalled();
    NextAfterChangedFile();
    return;
  }
  RecordGroup();
  NoteFileInstalled();
  NextGroup();
}

void CUpdatePass::NextAfterChangedFile() {
  {
    if (changedIndex_ < changedCount_) {
      changedIndex_ += 1;
      NextChangedFile();
    } else if (changedIndex_ == changedCount_) {
      EndInstallRun();
      if (updaterDownloaded_ || UpdaterWaiting()) {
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
  // Both keys in one write: each write is synced on its own.
  const bool written =
      platform::WriteIniStringsA(newIniPath, "VERSION", {{"version", recordVersion_}, {"game", kind_}}) &&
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
  // Each file is read once: the list can name thousands of files.
  listed_ = ReadInstallSection("verser.ini", "vers");
  const platform::IniSection installed = ReadInstallSection("vercli.ini", "vers");
  ForEachListedLine(in, [&](std::string_view listed, std::string_view serverVersion) {
    const std::string name(listed);
    if (!IsSafeRelativePath(name) || name.find(',') != std::string::npos) {
      platform::WriteDebugLineUtf8("update: skipping listed file outside the install folder: " +
                                   platform::AnsiToUtf8(name));
      return;
    }
    if (SectionValue(installed, name) != serverVersion) {
      changedCount_ += 1;
      changedFiles_ += name + ",";
      if (EqualsNoCase(name, "update1.exe")) updaterListedLeft_ += 1;
    }
  });
}

void CUpdatePass::NextChangedFile() {
  if (changedFiles_.empty() || changedFiles_.front() == ',') return;
  const std::string entry = TakeFirst(changedFiles_);
  if (EqualsNoCase(entry, "update1.exe")) updaterListedLeft_ -= 1;
  std::string remotePath = entry;
  for (char& c : remotePath) {
    if (c == '\\') c = '/';
  }
  StartDownload({entry, ListedVersion(entry), remotePath, "", entry});
}

CUpdatePass::GroupTarget CUpdatePass::HallGroupTarget(const std::string& entry) {
  const std::size_t underscore = entry.find('_');
  const std::string area = entry.substr(0, underscore);
  const std::string group = underscore == std::string::npos ? std::string() : entry.substr(underscore + 1);
  return {area + "\\" + group + "\\", entry, area + "/" + group + "/" + group + ".gxp", group + ".gxp"};
}

CUpdatePass::GroupTarget CUpdatePass::GameGroupTarget(const std::string& group) const {
  return {"game\\" + gameName_ + "\\" + mode_ + "\\" + group + "\\", gameName_ + "_" + mode_ + "_" + group,
          "game/" + gameName_ + "/" + mode_ + "/" + group + "/" + group + ".gxp", group + ".gxp"};
}

void CUpdatePass::NextHallGroup() {
  if (hallGroups_.empty()) hallGroups_ = kHallGroups;
  const GroupTarget target = HallGroupTarget(TakeFirst(hallGroups_));
  CheckGroup(target.localDir, target.key, target.remotePath, target.localName);
}

void CUpdatePass::NextGameGroup() {
  if (gameGroups_.empty() || gameGroups_.front() == ',') return;
  const GroupTarget target = GameGroupTarget(TakeFirst(gameGroups_));
  CheckGroup(target.localDir, target.key, target.remotePath, target.localName);
}

// Staging files that no download of this pass will take up again: files no
// longer listed, or listed at another version. A platform pass looks through
// the whole install folder but the folders of single games; a game pass
// through its own group folders.
void CUpdatePass::RemoveStaleStagingFiles() {
  const bool platformPass = EqualsNoCase(mode_, "-a");
  std::set<std::string> keep;
  std::vector<GroupTarget> groups;
  if (platformPass) {
    std::string list = changedFiles_;
    while (!list.empty()) {
      const std::string name = TakeFirst(list);
      if (!name.empty()) keep.insert(StagingName(name, ListedVersion(name)));
    }
    std::string entries(kHallGroups);
    while (!entries.empty()) groups.push_back(HallGroupTarget(TakeFirst(entries)));
  } else {
    std::string entries(kGameGroups);
    while (!entries.empty()) groups.push_back(GameGroupTarget(TakeFirst(entries)));
  }
  std::vector<std::string> folders;
  for (const GroupTarget& group : groups) {
    if (!IsSafeRelativePath(group.localDir + group.localName)) continue;
    const std::string installed = ReadIniValue(InstallFile(group.localDir + "game.ini"), "VERSION", "version");
    const std::string serverVersion = ReadInstallIni("ver.lua", "vers", group.key);
    if (CompareVersions(installed, serverVersion))
      keep.insert(StagingName(group.localDir + group.localName, serverVersion));
    folders.push_back(platform::AnsiToUtf8(group.localDir));
  }
  auto gameFolder = [](const std::string& relative) {
    // "game\NAME\": a single game's folders, not a platform group's.
    if (relative.size() < 6 || !EqualsNoCase(relative.substr(0, 5), "game\\")) return false;
    const std::string rest = relative.substr(5);
    if (std::count(rest.begin(), rest.end(), '\\') != 1) return false;
    const std::string name = rest.substr(0, rest.size() - 1);
    return !EqualsNoCase(name, "script") && !EqualsNoCase(name, "image") && !EqualsNoCase(name, "ui");
  };
  const std::filesystem::path root = platform::NativePathAnsi(GetInstallDir());
  const std::vector<std::string> removed = platformPass ? RemoveStaleStaging(root, {""}, true, keep, gameFolder)
                                                        : RemoveStaleStaging(root, folders, false, keep);
  for (const std::string& entry : removed) platform::WriteDebugLineUtf8("update: removed stale staging file " + entry);
}

void CUpdatePass::CheckGroup(const std::string& localDir, const std::string& key, const std::string& remotePath,
                             const std::string& localName) {
  if (!IsSafeRelativePath(localDir + localName)) {
    platform::WriteDebugLineUtf8("update: skipping group outside the install folder: " +
                                 platform::AnsiToUtf8(localDir));
    NextGroup();
    return;
  }
  const std::string installed = ReadIniValue(InstallFile(localDir + "game.ini"), "VERSION", "version");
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

// A new updater that an earlier pass fetched and recorded, whose replacement
// did not happen (that pass was stopped before its end): it is run now.
// Never by the new updater itself, which is still to take its place.
bool CUpdatePass::UpdaterWaiting() const {
  if (EqualsNoCase(platform::ProgramFile().filename().string(), "update1.exe")) return false;
  std::string error;
  const std::optional<platform::SafeFolder> root = OpenFolderOf("update1.exe", false, &error);
  if (!root || !root->IsRegularFile(root->EntryName("update1.exe"))) return false;
  return !ReadInstallIni("vercli.ini", "vers", "update1.exe").empty();
}

// The pass cannot install anything; the client is started as it is.
void CUpdatePass::ReportUnwritableFolder(const std::string& folder, const std::string& why) {
  platform::WriteDebugLineUtf8("update: the install folder " + platform::AnsiToUtf8(folder) + " cannot be written (" +
                               why + "); nothing is updated");
  statusText_ = Narrow("无法写入安装文件夹");
  currentFile_.clear();
  host_.InvalidateProgressBand();
  if (!failureShown_) {
    failureShown_ = true;
    const std::u16string text =
        platform::Utf8ToWide("无法写入安装文件夹 " + platform::AnsiToUtf8(folder) + "，无法更新。请检查文件夹的权限！");
    platform::ShowMessageBox(0, text, u"确定", platform::MB_OK_BUTTON);
  }
  FinishPass();
}

void CUpdatePass::FinishPass() {
  EndInstallRun();
  DropAhead();
  finished_ = 1;
  host_.PostCancel();
}

void CUpdatePass::FinishForReplacement(const std::string& path) {
  EndInstallRun();
  DropAhead();
  pendingReplacement_ = path;
  finished_ = 1;
  mode_.clear();
  host_.PostCancel();
}

}  // namespace update
