#pragma once

#include <QString>
#include <memory>

#include "platform/widgets/db_combo_box.h"

namespace kx::widgets {

// A drop-down list of the records of a lookup table (the food types, the characteristic
// ingredients): its items are the list field's texts of every record of the list source's
// dataset, in that dataset's order, each standing for the key field's text of its record.
// The list field is the key field unless set otherwise. The user chooses from the list;
// nothing can be typed.
//
// Unbound (no data source), it is a choice the window reads with KeyValue or currentText
// and sets with SetKeyValue. Bound to a field of a data source, it shows the item whose
// key equals the field's value in the current record (no item when none does) and
// follows every move; choosing an item puts the dataset into edit state as TDBEdit does,
// and the key is written into the field when the dataset posts or the box loses the
// focus. A read-only box only shows.
//
// The list follows its dataset: whenever that dataset's records or fields change, the
// items are read again (at once when the box is to show a value or open its list, else
// as soon as the event loop runs) — through FillItems' rules: from its first record to
// its last, controls disabled, left on its record, and not while it is being edited. The
// items are the only copy of the lookup table the box keeps.
class TDBLookupComboBox : public TReadOnlyComboBox {
 public:
  explicit TDBLookupComboBox(QWidget* parent = nullptr);
  ~TDBLookupComboBox() override;

  // The data source and field the choice is written to; optional.
  void SetDataSource(data::TDataSource* source) { FBinding.SetDataSource(source); }
  data::TDataSource* DataSource() const { return FBinding.DataSource(); }
  void SetDataField(const QString& name) { FBinding.SetDataField(name); }
  QString DataField() const { return FBinding.DataField(); }
  data::TField* Field() const { return FBinding.Field(); }
  void SetReadOnly(bool readOnly);
  bool Modified() const { return FBinding.Modified(); }

  // The data source of the lookup table (borrowed; it may go first), the field whose
  // values the choice stands for, and the field shown (empty: the key field).
  void SetListSource(data::TDataSource* source);
  data::TDataSource* ListSource() const;
  void SetKeyField(const QString& name);
  QString KeyField() const { return FKeyField; }
  void SetListField(const QString& name);
  QString ListField() const { return FListField.isEmpty() ? FKeyField : FListField; }

  // The key of the chosen item; empty when none is chosen.
  QString KeyValue() const;
  // Chooses the item of that key (none when no item has it); a bound box writes nothing.
  void SetKeyValue(const QString& key);

  // Reads the items again now when the list dataset changed since they were read.
  void UpdateList();

  void showPopup() override;

 protected:
  void focusOutEvent(QFocusEvent* event) override;

 private:
  class TListLink;

  void Show(data::TField* field);
  void ListChanged();
  void ReadList();

  TFieldBinding FBinding;
  std::unique_ptr<TListLink> FListLink;
  QString FKeyField;
  QString FListField;
  bool FListStale = true;
  bool FReading = false;
  bool FUpdateQueued = false;
};

}  // namespace kx::widgets
