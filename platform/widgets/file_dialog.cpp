/*
 * Routes the program's file dialogs through one replaceable service and turns its bar-separated
 * filters into QFileDialog's form. FileDialogs answers the service set by SetFileDialogService,
 * else a function-local static Qt service made on first use; that service converts the filter
 * before each QFileDialog call.
 */
#include "platform/widgets/file_dialog.h"

#include <QFileDialog>
#include <QStringList>

namespace kx::widgets {

namespace {

TQtFileDialogService& QtService() {
  static TQtFileDialogService service;
  return service;
}

TFileDialogService* current = nullptr;

}  // namespace

QString QtFileDialogFilter(const QString& filter) {
  const QStringList parts = filter.split(u'|');
  QStringList filters;
  // Steps two parts at a time: "ZIP|*.zip|Minden|*" splits into four parts, so i takes 0 and 2. An
  // empty filter splits into one empty part and yields an empty text.
  for (qsizetype i = 0; i < parts.size(); i += 2) {
    if (i + 1 < parts.size()) {
      filters << parts[i] + QStringLiteral(" (") + parts[i + 1] + u')';
    } else {
      filters << parts[i];
    }
  }
  return filters.join(QStringLiteral(";;"));
}

QString TQtFileDialogService::GetSaveFileName(QWidget* parent, const QString& title,
                                              const QString& filter, const QString& suggested) {
  return QFileDialog::getSaveFileName(parent, title, suggested, QtFileDialogFilter(filter));
}

QString TQtFileDialogService::GetOpenFileName(QWidget* parent, const QString& title,
                                              const QString& filter) {
  return QFileDialog::getOpenFileName(parent, title, QString(), QtFileDialogFilter(filter));
}

TFileDialogService& FileDialogs() {
  // A null current means no other service was set, or it was reset with nullptr.
  return current != nullptr ? *current : QtService();
}

TFileDialogService* SetFileDialogService(TFileDialogService* service) {
  TFileDialogService* const previous = current;
  current = service;
  return previous;
}

}  // namespace kx::widgets
