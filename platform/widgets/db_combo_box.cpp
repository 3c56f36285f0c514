/*
 * Provides a combo box that can be made read-only, helpers that load its items from a dataset, and
 * a combo box bound to a field. The read-only box swallows the popup, the wheel and most keys.
 * FillItems collects one field's text over every record through ReadEveryRecord and then restores
 * the box's text. TDBComboBox hands the showing and the writing of its value to a TFieldBinding
 * through two callbacks. User edits and choices, Escape and focus loss are passed on to that
 * binding.
 */
#include "platform/widgets/db_combo_box.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStringList>
#include <QWheelEvent>

#include "platform/data/dataset.h"
#include "platform/widgets/qt_text.h"

namespace kx::widgets {

namespace {

// Keys that leave a read-only box for another control or reach the window.
bool PassesReadOnly(const QKeyEvent& event) {
  // These keys let the focus leave the box, or let a dialog accept or cancel, even when the box is
  // read-only.
  switch (event.key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
      return true;
    default:
      return false;
  }
}

}  // namespace

void TReadOnlyComboBox::SetReadOnly(bool readOnly) {
  FReadOnly = readOnly;
  // An editable box's line edit is made read-only too; a box that is not editable has none.
  if (lineEdit() != nullptr) lineEdit()->setReadOnly(readOnly);
}

void TReadOnlyComboBox::showPopup() {
  if (!FReadOnly) QComboBox::showPopup();
}

void TReadOnlyComboBox::keyPressEvent(QKeyEvent* event) {
  if (FReadOnly && !PassesReadOnly(*event)) {
    // Copying the text stays possible in an editable box.
    if (lineEdit() != nullptr && event->matches(QKeySequence::Copy)) lineEdit()->copy();
    // The key is accepted so it neither changes the choice nor reaches the base class.
    event->accept();
    return;
  }
  QComboBox::keyPressEvent(event);
}

void TReadOnlyComboBox::wheelEvent(QWheelEvent* event) {
  if (FReadOnly) {
    event->accept();
    return;
  }
  QComboBox::wheelEvent(event);
}

bool ReadEveryRecord(data::TDataSet& dataSet, const std::function<void()>& visit) {
  // A dataset in edit or insert state is left alone, and false is answered.
  if (!dataSet.Active() || dataSet.State() != data::dsBrowse) return false;
  // The guard re-enables the controls when it goes out of scope, even if visit throws.
  const data::TControlsDisabled disabled(dataSet);
  const data::TBookmark place = dataSet.GetBookmark();
  for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) visit();
  // The dataset is moved back only when there was a bookmark to return to.
  if (!place.empty()) dataSet.GotoBookmark(place);
  return true;
}

bool FillItems(QComboBox& box, data::TDataSet& dataSet, const QString& fieldName) {
  if (!dataSet.Active()) return false;
  const data::TField& field = dataSet.FieldByName(ToU16(fieldName));
  QStringList items;
  if (!ReadEveryRecord(dataSet, [&] { items << ToQString(field.Text()); })) return false;
  // The text is saved first because clear() wipes it.
  const QString text = box.currentText();
  box.clear();
  box.addItems(items);
  if (box.isEditable()) {
    box.setEditText(text);
  } else {
    // findText answers -1 for text no item has, which leaves no item chosen.
    box.setCurrentIndex(box.findText(text));
  }
  return true;
}

TDBComboBox::TDBComboBox(QWidget* parent)
    : TReadOnlyComboBox(parent),
      FBinding([this](data::TField* field) { Show(field); },
               [this](data::TField& field) { field.SetText(ToU16(currentText())); }) {
  SetEditable(true);
  // Typed text is not added to the item list.
  setInsertPolicy(QComboBox::NoInsert);
  // activated fires on a user's choice, not on changes made in code, so only that marks the field
  // as changed.
  connect(this, &QComboBox::activated, this, [this] { FBinding.UserChanged(); });
}

void TDBComboBox::SetEditable(bool editable) {
  if (editable == isEditable()) return;
  setEditable(editable);
  // Each time the box becomes editable it gets a new line edit.
  if (editable) {
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] { FBinding.UserChanged(); });
    lineEdit()->setReadOnly(ReadOnly());
  }
  // The field's value is shown again in the new mode.
  FBinding.Refresh();
}

void TDBComboBox::SetReadOnly(bool readOnly) {
  FBinding.SetReadOnly(readOnly);
  TReadOnlyComboBox::SetReadOnly(readOnly);
}

void TDBComboBox::Show(data::TField* field) {
  const QString text = field == nullptr ? QString() : ToQString(field->Text());
  // setCurrentIndex(-1) clears an editable box's text, so the text is set again after it.
  setCurrentIndex(findText(text));
  if (isEditable()) setEditText(text);
}

void TDBComboBox::keyPressEvent(QKeyEvent* event) {
  // Escape is used here only when the binding had a change to drop. Otherwise it goes on like any
  // other key.
  if (event->key() == Qt::Key_Escape && FBinding.Revert()) {
    event->accept();
    return;
  }
  TReadOnlyComboBox::keyPressEvent(event);
}

void TDBComboBox::focusOutEvent(QFocusEvent* event) {
  TReadOnlyComboBox::focusOutEvent(event);
  // The list of an open box takes the focus from it; the choice is still to come.
  if (view()->isVisible()) return;
  FBinding.FocusLeft(*this, event->reason());
}

}  // namespace kx::widgets
