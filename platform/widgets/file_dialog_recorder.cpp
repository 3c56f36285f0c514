/*
 * Implements the test double's dialogs: each call is recorded with its kind, title, filter and
 * suggested name, the parent is ignored, and Answer replies from the front of the queue.
 */
#include "platform/widgets/file_dialog_recorder.h"

namespace kx::widgets {

QString TRecordingFileDialogService::GetSaveFileName(QWidget*, const QString& title,
                                                     const QString& filter,
                                                     const QString& suggested) {
  return Answer({fdkSave, title, filter, suggested});
}

QString TRecordingFileDialogService::GetOpenFileName(QWidget*, const QString& title,
                                                     const QString& filter) {
  return Answer({fdkOpen, title, filter});
}

void TRecordingFileDialogService::QueueAnswers(std::initializer_list<QString> fileNames) {
  FAnswers.insert(FAnswers.end(), fileNames);
}

QString TRecordingFileDialogService::Answer(TRecordedFileDialog dialog) {
  FDialogs.push_back(std::move(dialog));
  // The dialog is recorded before this check, so it is kept even when an empty queue answers with
  // an empty text, a cancel.
  if (FAnswers.empty()) return {};
  QString answer = FAnswers.front();
  FAnswers.pop_front();
  return answer;
}

}  // namespace kx::widgets
