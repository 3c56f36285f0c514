/*
 * Binds a QPlainTextEdit to a field through TFieldBinding. The show callback loads the field's
 * text with CR LF and lone CR turned into line feeds, and the store callback writes FieldText
 * back. Typing reports UserChanged to the binding, Escape asks it to revert, and losing the focus
 * hands the reason to FocusLeft.
 */
#include "platform/widgets/db_memo.h"

#include <QKeyEvent>
#include <QRegularExpression>

#include "platform/data/field.h"
#include "platform/widgets/qt_text.h"

namespace kx::widgets {

namespace {

QString ToEditorLines(QString text) {
  // The alternation tries \r\n before \r, so "a\r\nb" becomes "a\nb" with one break, not two.
  static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r"));
  return text.replace(lineEnd, QStringLiteral("\n"));
}

}  // namespace

TDBMemo::TDBMemo(QWidget* parent)
    : QPlainTextEdit(parent),
      FBinding(
          [this](data::TField* field) {
            setPlainText(field == nullptr ? QString() : ToEditorLines(ToQString(field->Text())));
          },
          [this](data::TField& field) { field.SetText(ToU16(FieldText())); }) {
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setTabChangesFocus(true);
  connect(this, &QPlainTextEdit::textChanged, this, [this] { FBinding.UserChanged(); });
}

void TDBMemo::SetReadOnly(bool readOnly) {
  FBinding.SetReadOnly(readOnly);
  setReadOnly(readOnly);
}

QString TDBMemo::FieldText() const {
  return toPlainText().replace(u'\n', QStringLiteral("\r\n"));
}

void TDBMemo::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && FBinding.Revert()) {
    event->accept();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

void TDBMemo::focusOutEvent(QFocusEvent* event) {
  QPlainTextEdit::focusOutEvent(event);
  FBinding.FocusLeft(*this, event->reason());
}

}  // namespace kx::widgets
