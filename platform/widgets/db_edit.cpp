#include "platform/widgets/db_edit.h"

#include <QApplication>
#include <QKeyEvent>
#include <algorithm>
#include <vector>

#include "platform/data/field.h"
#include "platform/widgets/qt_text.h"

namespace kx::widgets {

namespace {

// Whether each position of a mask in Qt's input-mask syntax takes input (false: a literal
// such as the decimal comma). Case switches take no position; a backslash makes the next
// character a literal.
std::vector<bool> InputPositions(const QString& mask) {
  static const QString inputs = QStringLiteral("AaNnXx90DdHhBb#");
  std::vector<bool> positions;
  for (qsizetype i = 0; i < mask.size(); ++i) {
    const QChar c = mask[i];
    if (c == u'>' || c == u'<' || c == u'!') continue;
    if (c == u'\\') {
      ++i;
      positions.push_back(false);
      continue;
    }
    positions.push_back(inputs.contains(c));
  }
  return positions;
}

}  // namespace

TMaskEdit::TMaskEdit(QWidget* parent) : QLineEdit(parent) {
  connect(this, &QLineEdit::inputRejected, this, [] { QApplication::beep(); });
}

void TMaskEdit::SetEditMask(const QString& mask) {
  FEditMask = mask;
  setInputMask(mask.isEmpty() ? QString() : mask + QStringLiteral("; "));
}

QString TMaskEdit::EditText() const {
  // With a space as the blank, the shown text is every position of the mask.
  return FEditMask.isEmpty() ? text() : displayText();
}

int TMaskEdit::EndOfInput() const {
  const std::vector<bool> positions = InputPositions(FEditMask);
  const QString shown = displayText();
  int first = -1;
  int end = -1;
  for (size_t i = 0; i < positions.size() && i < static_cast<size_t>(shown.size()); ++i) {
    if (!positions[i]) continue;
    if (first < 0) first = static_cast<int>(i);
    if (shown[static_cast<qsizetype>(i)] != u' ') end = static_cast<int>(i) + 1;
  }
  return end >= 0 ? end : std::max(first, 0);
}

void TMaskEdit::mouseReleaseEvent(QMouseEvent* event) {
  QLineEdit::mouseReleaseEvent(event);
  if (FEditMask.isEmpty() || hasSelectedText()) return;
  const int end = EndOfInput();
  if (cursorPosition() > end) setCursorPosition(end);
}

TDBEdit::TDBEdit(QWidget* parent)
    : TMaskEdit(parent),
      FBinding([this](data::TField* field) { Show(field); },
               [this](data::TField& field) { field.SetText(ToU16(EditText())); }) {
  connect(this, &QLineEdit::textEdited, this, [this] { FBinding.UserChanged(); });
}

void TDBEdit::SetReadOnly(bool readOnly) {
  FBinding.SetReadOnly(readOnly);
  setReadOnly(readOnly);
}

void TDBEdit::Show(data::TField* field) {
  if (field == nullptr) {
    clear();
    return;
  }
  // The text to edit while the input has the focus, the text to show otherwise.
  setText(ToQString(hasFocus() ? field->Text() : field->DisplayText()));
  if (hasFocus()) selectAll();
}

void TDBEdit::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && FBinding.Revert()) {
    selectAll();
    event->accept();
    return;
  }
  TMaskEdit::keyPressEvent(event);
}

void TDBEdit::focusInEvent(QFocusEvent* event) {
  if (!FBinding.Modified()) FBinding.Refresh();
  TMaskEdit::focusInEvent(event);
}

void TDBEdit::focusOutEvent(QFocusEvent* event) {
  TMaskEdit::focusOutEvent(event);
  if (FBinding.FocusLeft(*this, event->reason()) && !FBinding.Modified()) FBinding.Refresh();
}

}  // namespace kx::widgets
