#pragma once

#include <QLineEdit>
#include <QString>

#include "platform/widgets/field_binding.h"

namespace kx::widgets {

// A one-line input with an optional edit mask, for fixed-form input such as a quantity of
// three digits, a decimal comma and two digits.
//
// A click into a masked input never leaves the cursor behind what has been typed: a click
// past it puts the cursor just after it, so that a click into an empty input puts the
// cursor at its first position and the digits typed then go in. A key that is refused (by
// the mask: a letter, a digit with no free position left after the cursor; or past the
// length limit) beeps.
class TMaskEdit : public QLineEdit {
 public:
  explicit TMaskEdit(QWidget* parent = nullptr);

  // The mask in Qt's input-mask syntax without the blank part ("000,00": optional digits
  // and a literal comma); every unfilled position is shown and read as a space. An empty
  // mask lets any text in.
  void SetEditMask(const QString& mask);
  QString EditMask() const { return FEditMask; }
  // What the input holds: with a mask, every position of it, unfilled ones as spaces and
  // the literals in place (an untouched "000,00" reads "   ,  "); without one, the text.
  QString EditText() const;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // The position just after the last filled position of the mask; without one, the first
  // position that takes input.
  int EndOfInput() const;

  QString FEditMask;
};

// An input bound to a field of a data source (the windows' DBEdit1, DBEdit2, ...). It
// shows the field's value in the current record and follows every move; typing puts the
// dataset into edit state (when the data source's AutoEdit allows and the field can be
// changed; otherwise the keys change nothing), and the text is written into the field
// with SetText when the dataset posts or the input loses the focus. Escape drops what was
// typed. A field the dataset refuses (a text that is no number) is reported in the
// default error box when leaving the input, which then keeps the focus.
//
// The input limit is QLineEdit's maxLength; an edit mask is set with SetEditMask and the
// field receives EditText(). Without a data source, a closed dataset or an unknown field
// the input is empty.
class TDBEdit : public TMaskEdit {
 public:
  explicit TDBEdit(QWidget* parent = nullptr);

  // The data source is borrowed and may go first.
  void SetDataSource(data::TDataSource* source) { FBinding.SetDataSource(source); }
  data::TDataSource* DataSource() const { return FBinding.DataSource(); }
  void SetDataField(const QString& name) { FBinding.SetDataField(name); }
  QString DataField() const { return FBinding.DataField(); }
  data::TField* Field() const { return FBinding.Field(); }
  // A read-only input shows the field and lets nothing be typed.
  void SetReadOnly(bool readOnly);
  bool ReadOnly() const { return FBinding.ReadOnly(); }
  // The text differs from the field.
  bool Modified() const { return FBinding.Modified(); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void Show(data::TField* field);

  TFieldBinding FBinding;
};

}  // namespace kx::widgets
