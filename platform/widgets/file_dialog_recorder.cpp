#include "platform/widgets/file_dialog_recorder.h"

namespace kx::widgets {

QString TRecordingFileDialogService::GetSaveFileName(QWidget*, const QString& title,
                                                     const QString& filter) {
  return Answer(fdkSave, title, filter);
}

QString TRecordingFileDialogService::GetOpenFileName(QWidget*, const QString& title,
                                                     const QString& filter) {
  return Answer(fdkOpen, title, filter);
}

void TRecordingFileDialogService::QueueAnswers(std::initializer_list<QString> fileNames) {
  FAnswers.insert(FAnswers.end(), fileNames);
}

QString TRecordingFileDialogService::Answer(TFileDialogKind kind, const QString& title,
                                            const QString& filter) {
  FDialogs.push_back({kind, title, filter});
  if (FAnswers.empty()) return {};
  QString answer = FAnswers.front();
  FAnswers.pop_front();
  return answer;
}

}  // namespace kx::widgets
