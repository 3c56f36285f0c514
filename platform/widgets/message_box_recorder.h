#pragma once

#include <QString>
#include <deque>
#include <iosfwd>
#include <vector>

#include "platform/widgets/message_box.h"

namespace kx::widgets {

// The kind of box a window asked for.
enum TMessageKind { mkShow, mkAsk, mkError };

// One box as it was asked for.
struct TRecordedMessage {
  TMessageKind kind;
  QString caption;
  QString text;

  bool operator==(const TRecordedMessage&) const = default;
};

// How a failing test shows a box: {kind, "caption", "text"}.
void PrintTo(const TRecordedMessage& message, std::ostream* out);

// A message-box service for tests: it shows nothing, records every box and answers the
// questions from a queue of answers, then with the default answer. It takes the place of
// the current service while it exists.
class TRecordingMessageBoxService : public TMessageBoxService {
 public:
  TRecordingMessageBoxService() : FScope(*this) {}

  void Show(const QString& caption, const QString& text) override;
  bool Ask(const QString& caption, const QString& text) override;
  void ShowError(const QString& text) override;

  // The answers of the next questions, in order (true for Yes).
  void QueueAnswers(std::initializer_list<bool> answers);
  // The answer once the queue is used up; Yes unless set otherwise.
  void SetDefaultAnswer(bool yes) { FDefaultAnswer = yes; }

  const std::vector<TRecordedMessage>& Messages() const { return FMessages; }
  void Clear() { FMessages.clear(); }

 private:
  std::vector<TRecordedMessage> FMessages;
  std::deque<bool> FAnswers;
  bool FDefaultAnswer = true;
  TScopedMessageBoxService FScope;
};

}  // namespace kx::widgets
