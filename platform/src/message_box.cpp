/*
 * Shows a modal question or notice with Qt and turns the pressed button into the platform's ID_
 * value. ShowMessageBox first rules out the runs that must not show anything: an unattended one
 * logs the text and gets the agreeing answer, a stopping one gets the declining answer. Otherwise
 * RunBox runs on the application's thread, and a caller on another thread blocks until it returns.
 */
#include "platform/message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/codepage.h"
#include "platform/debug_output.h"
#include "platform/termination.h"

namespace platform {
namespace {

// The low four bits of `buttons` choose the button set, so other flags are masked off before
// comparing. OK/Cancel falls to ID_OK.
int DefaultAnswer(int buttons) { return (buttons & 0xF) == MB_YESNO_BUTTONS ? ID_YES : ID_OK; }

QString ToQString(std::u16string_view text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

int RunBox(std::u16string_view text, std::u16string_view caption, int buttons) {
  QMessageBox box(QMessageBox::NoIcon, ToQString(caption), ToQString(text), QMessageBox::NoButton,
                  QApplication::activeWindow());
  switch (buttons & 0xF) {
    case MB_OKCANCEL_BUTTONS:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      box.setDefaultButton(QMessageBox::Ok);
      box.setEscapeButton(QMessageBox::Cancel);
      break;
    case MB_YESNO_BUTTONS:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      box.setDefaultButton(QMessageBox::Yes);
      // No escape button is set here: Qt takes the only button with the No role, so Escape answers
      // ID_NO.
      break;
    default:
      box.setStandardButtons(QMessageBox::Ok);
      box.setEscapeButton(QMessageBox::Ok);
      break;
  }
  switch (box.exec()) {
    case QMessageBox::Cancel:
      return ID_CANCEL;
    case QMessageBox::Yes:
      return ID_YES;
    case QMessageBox::No:
      return ID_NO;
    case QMessageBox::Ok:
      return ID_OK;
    default:
      return (buttons & 0xF) == MB_OK_BUTTON ? ID_OK : (buttons & 0xF) == MB_YESNO_BUTTONS ? ID_NO : ID_CANCEL;
  }
}

}  // namespace

bool IsUnattended() {
  const char* value = std::getenv("GX_UNATTENDED");
  return value && std::strcmp(value, "1") == 0;
}

void LogUnattendedBox(std::u16string_view caption, std::u16string_view text) {
  std::u16string line = u"message box: ";
  line += caption;
  line += u" | ";
  line += text;
  WriteDebugLine(line);
}

// Without a QApplication there is nothing to show the box on, so it behaves
// as in an unattended run rather than failing.
int ShowMessageBox(WindowHandle /*owner*/, std::u16string_view text, std::u16string_view caption, int buttons) {
  // The cast also gives null for a plain QCoreApplication, which cannot show widgets.
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (IsUnattended() || !app) {
    LogUnattendedBox(caption, text);
    return DefaultAnswer(buttons);
  }
  // A run that is stopping shows no more boxes: the cancel answer.
  if (ModalDialogsRefused())
    return (buttons & 0xF) == MB_YESNO_BUTTONS ? ID_NO : (buttons & 0xF) == MB_OK_BUTTON ? ID_OK : ID_CANCEL;
  if (QThread::currentThread() == app->thread()) return RunBox(text, caption, buttons);
  // The lambda may capture locals by reference because the blocking call keeps this frame alive
  // until it has run. ID_CANCEL stands if the call could not be delivered.
  int answer = ID_CANCEL;
  QMetaObject::invokeMethod(
      app, [&] { answer = RunBox(text, caption, buttons); }, Qt::BlockingQueuedConnection);
  return answer;
}

}  // namespace platform
