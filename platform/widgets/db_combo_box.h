#pragma once

#include <QComboBox>
#include <QString>
#include <functional>

#include "platform/widgets/field_binding.h"

namespace kx::data {
class TDataSet;
}

namespace kx::widgets {

// A combo box that can be made read-only: it shows its value and takes the focus, but its
// list does not open and neither keys nor the wheel change the choice.
class TReadOnlyComboBox : public QComboBox {
 public:
  explicit TReadOnlyComboBox(QWidget* parent = nullptr) : QComboBox(parent) {}

  void SetReadOnly(bool readOnly);
  bool ReadOnly() const { return FReadOnly; }

  void showPopup() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  bool FReadOnly = false;
};

// Calls visit for every record of dataSet, from its first to its last in the dataset's
// order (an index's order for a table), with the record current, while the dataset's
// controls are disabled; afterwards the dataset stands on the record it stood on. Reads
// nothing from a closed dataset, nor from one in edit or insert state (moving would post
// its record), and answers false then. Raises what moving or visit raises; the controls
// are enabled again in any case.
bool ReadEveryRecord(data::TDataSet& dataSet, const std::function<void()>& visit);

// Replaces the items of box with the text of field fieldName of every record of dataSet,
// read by ReadEveryRecord, keeping the box's text. When ReadEveryRecord reads nothing the
// items stay as they were and the answer is false. Raises what reading raises
// (EDatabaseError: no such field).
bool FillItems(QComboBox& box, data::TDataSet& dataSet, const QString& fieldName);

// A combo box bound to a field of a data source (a unit of quantity, a difficulty level).
// Its items are given by the window (addItems, or FillItems from a lookup table). It shows
// the field's value of the current record: an editable box as its text, a box that is not
// editable as the item of that text (none when no item has it). Typing or choosing an item
// puts the dataset into edit state as TDBEdit does, and the text is written into the field
// when the dataset posts or the box loses the focus. Escape drops the change.
class TDBComboBox : public TReadOnlyComboBox {
 public:
  // Editable: text may be typed as well as chosen.
  explicit TDBComboBox(QWidget* parent = nullptr);

  // Whether text may be typed; use this rather than setEditable, so that typing is
  // followed.
  void SetEditable(bool editable);

  // The data source is borrowed and may go first.
  void SetDataSource(data::TDataSource* source) { FBinding.SetDataSource(source); }
  data::TDataSource* DataSource() const { return FBinding.DataSource(); }
  void SetDataField(const QString& name) { FBinding.SetDataField(name); }
  QString DataField() const { return FBinding.DataField(); }
  data::TField* Field() const { return FBinding.Field(); }
  void SetReadOnly(bool readOnly);
  bool Modified() const { return FBinding.Modified(); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void Show(data::TField* field);

  TFieldBinding FBinding;
};

}  // namespace kx::widgets
