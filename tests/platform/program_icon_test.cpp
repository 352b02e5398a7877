/*
 * Writes small one-colour PNG files and checks which of them UseProgramIcon makes the
 * application's window icon. The icon belongs to the whole application, so one test can affect the
 * next.
 */
#include "platform/program_icon.h"

#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QWidget>

#include "platform/program_folder.h"
#include "support/temp_folder.h"
#include "support/qt_app.h"

namespace {

// A failed ASSERT_TRUE returns from this helper only; the calling test is marked as failed but
// runs on.
void WriteIcon(const std::filesystem::path& file, int size, QColor colour) {
  std::filesystem::create_directories(file.parent_path());
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(colour);
  ASSERT_TRUE(image.save(QString::fromStdString(file.string()), "PNG"));
}

TEST(ProgramIcon, EveryWindowShowsTheIconFilesOfTheProgramFolder) {
  testsupport::App();
  testsupport::TempFolder dir;
  WriteIcon(dir / "res/Icon/hallclient-16.png", 16, Qt::red);
  WriteIcon(dir / "res/Icon/hallclient-48.png", 48, Qt::blue);
  WriteIcon(dir / "res/Icon/other-32.png", 32, Qt::green);  // not the program's
  platform::OverrideProgramFolderForTesting(dir.Path());
  ASSERT_TRUE(platform::UseProgramIcon());
  platform::OverrideProgramFolderForTesting({});

  QWidget window;  // a window made later shows it, as the tray takes it from the main window
  const QIcon icon = window.windowIcon();
  EXPECT_EQ(icon.availableSizes(), (QList<QSize>{QSize(16, 16), QSize(48, 48)}));
  // Each size has its own colour, so the middle pixel tells which file was drawn and that neither
  // was scaled from the other.
  EXPECT_EQ(icon.pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::red));
  EXPECT_EQ(icon.pixmap(48, 48).toImage().pixelColor(8, 8), QColor(Qt::blue));
}

TEST(ProgramIcon, AFolderWithoutIconFilesFallsBackToTheIconTheme) {
  testsupport::App();
  testsupport::TempFolder dir;
  // Clears an icon left by an earlier test in this process, or the isNull check below would see
  // that one.
  QGuiApplication::setWindowIcon(QIcon());
  // Only an installed package puts the icon into the theme.
  const bool themed = QIcon::hasThemeIcon("hallclient");
  EXPECT_EQ(platform::UseProgramIcon(dir.Path()), themed);
  EXPECT_EQ(QGuiApplication::windowIcon().isNull(), !themed);
}

}  // namespace
