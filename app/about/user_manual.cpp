/*
 * Finds the user manual, preferring the working directory's copy to the installed one. The shell
 * service then opens it, and a message box reports a failure.
 */
#include "app/about/user_manual.h"

#include <QDir>
#include <QFileInfo>

#include "platform/widgets/message_box.h"
#include "platform/widgets/shell.h"

namespace kx {

QString ManualPath(const QString& workingDirectory, const QString& programDirectory) {
  const QString local = QDir(workingDirectory).filePath(kManualFileName);
  if (QFileInfo(local).isFile()) return local;
  const QString installed = QDir(programDirectory).filePath(kManualFileName);
  if (QFileInfo(installed).isFile()) return installed;
  // Falling back to the missing local name lets the shell's open fail, so the error box appears.
  return local;
}

void OpenManual(const QString& workingDirectory, const QString& programDirectory) {
  if (!widgets::Shell().OpenDocument(ManualPath(workingDirectory, programDirectory))) {
    widgets::MessageBoxes().Show(kManualErrorCaption, kManualErrorText);
  }
}

}  // namespace kx
