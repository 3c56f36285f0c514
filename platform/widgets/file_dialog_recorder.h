#pragma once

#include <QString>
#include <deque>
#include <vector>

#include "platform/widgets/file_dialog.h"

namespace kx::widgets {

// The kind of file dialog a window asked for.
enum TFileDialogKind { fdkSave, fdkOpen };

// One dialog as it was asked for.
struct TRecordedFileDialog {
  TFileDialogKind kind;
  QString title;
  QString filter;
  QString suggested = {};  // the name a save dialog starts with

  bool operator==(const TRecordedFileDialog&) const = default;
};

// A file-dialog service for tests: it shows nothing, records every dialog and answers
// each from a queue of file names (an empty name is a cancelled dialog), then as a
// cancelled dialog. It takes the place of the current service while it exists.
class TRecordingFileDialogService : public TFileDialogService {
 public:
  TRecordingFileDialogService() : FScope(*this) {}

  QString GetSaveFileName(QWidget* parent, const QString& title, const QString& filter,
                          const QString& suggested) override;
  QString GetOpenFileName(QWidget* parent, const QString& title, const QString& filter) override;

  // The answers of the next dialogs, in order.
  void QueueAnswers(std::initializer_list<QString> fileNames);

  const std::vector<TRecordedFileDialog>& Dialogs() const { return FDialogs; }

 private:
  QString Answer(TRecordedFileDialog dialog);

  std::vector<TRecordedFileDialog> FDialogs;
  std::deque<QString> FAnswers;
  TScopedFileDialogService FScope;
};

}  // namespace kx::widgets
