/*
 * Sets the application's window icon from the PNG files in a folder's res/Icon, falling back to
 * the desktop theme's icon of the same name.
 */
#include "platform/program_icon.h"

#include <QDir>
#include <QGuiApplication>
#include <QIcon>

#include "platform/program_folder.h"

namespace platform {

namespace {
constexpr const char* kIconName = "hallclient";
}

bool UseProgramIcon(const std::filesystem::path& folder) {
  const QDir dir(QString::fromStdString((folder / "res" / "Icon").string()));
  QIcon icon;
  for (const QString& file : dir.entryList({QString(kIconName) + "-*.png"}, QDir::Files, QDir::Name)) {
    // All files feed one icon, from which Qt picks a fitting size.
    icon.addFile(dir.filePath(file));
  }
  if (icon.isNull()) icon = QIcon::fromTheme(kIconName);
  if (icon.isNull()) return false;
  QGuiApplication::setWindowIcon(icon);
  return true;
}

bool UseProgramIcon() { return UseProgramIcon(std::filesystem::path(ProgramFolderUtf8())); }

}  // namespace platform
