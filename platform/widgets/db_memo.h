#pragma once

#include <QPlainTextEdit>

#include "platform/widgets/field_binding.h"

namespace kx::widgets {

// A multi-line text bound to a field of a data source, usually a memo field (the
// preparation of a recipe). It shows the field's text of the current record and follows
// every move; lines wrap at the width and a vertical scroll bar is always there. Typing
// puts the dataset into edit state as in TDBEdit, and the text is written into the field
// when the dataset posts or the memo loses the focus. Escape drops what was typed.
//
// Lines. The field keeps lines separated by a carriage return and a line feed; the memo
// shows them as lines (a lone carriage return or line feed also ends a line) and writes
// them back separated by carriage return and line feed. Enter starts a new line.
class TDBMemo : public QPlainTextEdit {
 public:
  explicit TDBMemo(QWidget* parent = nullptr);

  // The data source is borrowed and may go first.
  void SetDataSource(data::TDataSource* source) { FBinding.SetDataSource(source); }
  data::TDataSource* DataSource() const { return FBinding.DataSource(); }
  void SetDataField(const QString& name) { FBinding.SetDataField(name); }
  QString DataField() const { return FBinding.DataField(); }
  data::TField* Field() const { return FBinding.Field(); }
  // A read-only memo shows the text, scrolls and selects, and lets nothing be typed.
  void SetReadOnly(bool readOnly);
  bool ReadOnly() const { return FBinding.ReadOnly(); }
  bool Modified() const { return FBinding.Modified(); }

  // The text as the field receives it: lines separated by carriage return and line feed.
  QString FieldText() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  TFieldBinding FBinding;
};

}  // namespace kx::widgets
