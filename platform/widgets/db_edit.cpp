#include "platform/widgets/db_edit.h"

#include <QKeyEvent>

#include "platform/data/field.h"
#include "platform/widgets/qt_text.h"

namespace kx::widgets {

TMaskEdit::TMaskEdit(QWidget* parent) : QLineEdit(parent) {}

void TMaskEdit::SetEditMask(const QString& mask) {
  FEditMask = mask;
  setInputMask(mask.isEmpty() ? QString() : mask + QStringLiteral("; "));
}

QString TMaskEdit::EditText() const {
  // With a space as the blank, the shown text is every position of the mask.
  return FEditMask.isEmpty() ? text() : displayText();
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
