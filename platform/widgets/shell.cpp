/*
 * Carries out desktop requests through Qt and decides which service Shell() answers: the one set
 * through SetShellService while it is set, otherwise a Qt service created on first use.
 * SetShellService hands back what it replaced, so callers that restore in reverse order get the
 * earlier service back.
 */
#include "platform/widgets/shell.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace kx::widgets {

namespace {

TQtShellService& QtService() {
  static TQtShellService service;
  return service;
}

// nullptr stands for the Qt service, which is why SetShellService can answer nullptr for it.
TShellService* current = nullptr;

}  // namespace

bool TQtShellService::OpenDocument(const QString& path) {
  // The desktop's opener is started detached and would not report a missing file.
  const QFileInfo file(path);
  if (!file.isFile()) return false;
  return QDesktopServices::openUrl(QUrl::fromLocalFile(file.absoluteFilePath()));
}

bool TQtShellService::OpenAddress(const QString& address) {
  // Blanks at either end are cut first; fromUserInput then turns a bare host name into an http
  // address.
  const QUrl url = QUrl::fromUserInput(address.trimmed());
  return url.isValid() && QDesktopServices::openUrl(url);
}

bool TQtShellService::ComposeMail(const QString& address) {
  QUrl url;
  url.setScheme(QStringLiteral("mailto"));
  url.setPath(address.trimmed());
  return url.isValid() && QDesktopServices::openUrl(url);
}

bool TQtShellService::StartProgram(const QString& program, const QStringList& arguments,
                                   const QString& workingDirectory) {
  return QProcess::startDetached(program, arguments, workingDirectory);
}

TShellService& Shell() {
  // The Qt service is built only when it is first needed here.
  return current != nullptr ? *current : QtService();
}

TShellService* SetShellService(TShellService* service) {
  TShellService* const previous = current;
  current = service;
  return previous;
}

}  // namespace kx::widgets
