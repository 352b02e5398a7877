// A prepared installation in a temporary folder: the program folder points
// at it, the current folder is it, and it holds a test skin ("login.gxp"
// with Lua chunks compiled by luac5.1, bitmaps drawn with Qt), ini files
// and, when asked, stores.
#pragma once
#include <filesystem>
#include <map>
#include <string>

#include "support/temp_folder.h"

class QWidget;

namespace testsupport {

// Lua sources of the test skin by archive entry name (UTF-8 text; written
// to the chunk in the ANSI code page).
std::map<std::string, std::string> DefaultScripts(int loginPort);

class InstallFolder {
 public:
  InstallFolder();
  ~InstallFolder();
  InstallFolder(const InstallFolder&) = delete;
  InstallFolder& operator=(const InstallFolder&) = delete;

  const std::filesystem::path& Path() const { return folder_.Path(); }
  // Draws the skin bitmaps into skin/ (missing ones can be deleted after).
  void WriteBitmaps();
  // Compiles the scripts with luac5.1 and packs them into login.gxp.
  // A script whose text starts with "!raw:" is stored as the bytes after it.
  void WriteArchive(const std::map<std::string, std::string>& scripts);
  void WriteFile(const std::string& name, const std::string& text);
  // The default skin and archive for a login server on `loginPort`.
  void WriteDefaultSkin(int loginPort);

 private:
  ProgramFolder folder_;
  std::filesystem::path previousCwd_;
};

// Compiles Lua source to a 5.1 chunk with luac5.1; empty on failure.
std::string CompileLua(const std::string& source);
// Where screenshots go: <build>/screenshots (created).
std::filesystem::path ScreenshotFolder();
// Saves the widget as <build>/screenshots/<name>.png, with what lies outside
// its window shape (mask) shown as a grey desktop behind it.
bool SaveScreenshot(QWidget* widget, const std::string& name);

}  // namespace testsupport
