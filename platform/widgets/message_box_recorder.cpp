/*
 * Implements the test double: each box is appended to the record, errors with an empty caption.
 * Ask takes its answer from the front of the queue, and once the queue is empty from
 * FDefaultAnswer.
 */
#include "platform/widgets/message_box_recorder.h"

#include <ostream>

namespace kx::widgets {

// The kind prints as its enum's number.
void PrintTo(const TRecordedMessage& message, std::ostream* out) {
  *out << "{" << message.kind << ", \"" << message.caption.toStdString() << "\", \""
       << message.text.toStdString() << "\"}";
}

void TRecordingMessageBoxService::Show(const QString& caption, const QString& text) {
  FMessages.push_back({mkShow, caption, text});
}

bool TRecordingMessageBoxService::Ask(const QString& caption, const QString& text) {
  FMessages.push_back({mkAsk, caption, text});
  if (FAnswers.empty()) return FDefaultAnswer;
  const bool answer = FAnswers.front();
  FAnswers.pop_front();
  return answer;
}

void TRecordingMessageBoxService::ShowError(const QString& text) {
  FMessages.push_back({mkError, QString(), text});
}

void TRecordingMessageBoxService::QueueAnswers(std::initializer_list<bool> answers) {
  FAnswers.insert(FAnswers.end(), answers);
}

}  // namespace kx::widgets
