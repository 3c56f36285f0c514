/*
 * Fills a combo box from a lookup dataset and binds the chosen key to a field. FBinding shows the
 * bound field through Show and writes KeyValue back as text. TListLink reports list dataset
 * changes to ListChanged, which marks the items stale and queues at most one zero-delay update.
 * Items are read again only by ReadList, reached through UpdateList when a value is shown, the
 * popup opens or the queued update runs. FReading blocks reentry while ReadList moves the list
 * dataset.
 */
#include "platform/widgets/db_lookup_combo_box.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QStringList>
#include <QTimer>
#include <vector>

#include "platform/data/data_link.h"
#include "platform/data/dataset.h"
#include "platform/widgets/error_report.h"
#include "platform/widgets/qt_text.h"

namespace kx::widgets {

// Tells the box when the lookup table's records or fields changed. Moving through them
// changes nothing the box shows.
class TDBLookupComboBox::TListLink : public data::TDataLink {
 public:
  explicit TListLink(TDBLookupComboBox& box) : FBox(box) {}

 protected:
  void ActiveChanged() override { FBox.ListChanged(); }
  void DataSetChanged() override { FBox.ListChanged(); }
  // Scrolling only moves the list dataset's current record, and the items do not depend on it.
  void DataSetScrolled(int) override {}
  void LayoutChanged() override { FBox.ListChanged(); }
  void RecordChanged(data::TField*) override { FBox.ListChanged(); }

 private:
  TDBLookupComboBox& FBox;
};

// The first callback shows the field's value; the second writes the chosen key as the field's
// text.
TDBLookupComboBox::TDBLookupComboBox(QWidget* parent)
    : TReadOnlyComboBox(parent),
      FBinding([this](data::TField* field) { Show(field); },
               [this](data::TField& field) { field.SetText(ToU16(KeyValue())); }),
      FListLink(std::make_unique<TListLink>(*this)) {
  setEditable(false);
  // Qt emits activated only for a user's choice, not for setCurrentIndex, so showing values never
  // marks the binding modified.
  connect(this, &QComboBox::activated, this, [this] {
    if (FBinding.DataSource() != nullptr) FBinding.UserChanged();  // unbound: a free choice
  });
}

TDBLookupComboBox::~TDBLookupComboBox() = default;

void TDBLookupComboBox::SetReadOnly(bool readOnly) {
  FBinding.SetReadOnly(readOnly);
  TReadOnlyComboBox::SetReadOnly(readOnly);
}

void TDBLookupComboBox::SetListSource(data::TDataSource* source) {
  FListLink->SetDataSource(source);
  ListChanged();
}

data::TDataSource* TDBLookupComboBox::ListSource() const {
  return FListLink->DataSource();
}

void TDBLookupComboBox::SetKeyField(const QString& name) {
  FKeyField = name;
  ListChanged();
}

void TDBLookupComboBox::SetListField(const QString& name) {
  FListField = name;
  ListChanged();
}

QString TDBLookupComboBox::KeyValue() const {
  return currentIndex() < 0 ? QString() : currentData().toString();
}

// A null key clears the choice; an empty non-null key selects an item whose key is empty, if one
// exists.
void TDBLookupComboBox::SetKeyValue(const QString& key) {
  UpdateList();
  setCurrentIndex(key.isNull() ? -1 : findData(key));
}

void TDBLookupComboBox::showPopup() {
  UpdateList();
  TReadOnlyComboBox::showPopup();
}

void TDBLookupComboBox::focusOutEvent(QFocusEvent* event) {
  TReadOnlyComboBox::focusOutEvent(event);
  // While the popup is open, the binding is not told; it is told only when focus leaves the box
  // itself.
  if (view()->isVisible()) return;
  FBinding.FocusLeft(*this, event->reason());
}

void TDBLookupComboBox::Show(data::TField* field) {
  UpdateList();
  // A null field clears the choice; otherwise the box chooses the item whose key equals the
  // field's text, or none.
  setCurrentIndex(field == nullptr || field->IsNull() ? -1 : findData(ToQString(field->Text())));
}

// Notices caused by ReadList's own movement are ignored; otherwise several notices in one
// event-loop turn lead to a single read.
void TDBLookupComboBox::ListChanged() {
  if (FReading) return;
  FListStale = true;
  // Reading moves the list dataset, which must not happen inside one of its notices.
  if (FUpdateQueued) return;
  FUpdateQueued = true;
  QTimer::singleShot(0, this, [this] {
    FUpdateQueued = false;
    UpdateList();
    // After the read, the bound value is shown again unless the user has an unposted choice, which
    // Refresh would overwrite.
    if (FBinding.Field() != nullptr && !FBinding.Modified()) FBinding.Refresh();
  });
}

void TDBLookupComboBox::UpdateList() {
  if (FListStale && !FReading) ReadList();
}

void TDBLookupComboBox::ReadList() {
  data::TDataSet* const dataSet = FListLink->DataSet();
  // The current key is saved before clear(), so the same item is chosen again in the new list if
  // it still exists.
  const QString key = KeyValue();
  FReading = true;
  std::vector<std::pair<QString, QString>> items;  // shown text, key
  bool read = false;
  const bool failed = !RunReportingErrors([&] {
    if (dataSet == nullptr || !FListLink->Active() || FKeyField.isEmpty()) {
      read = true;  // nothing to list
      return;
    }
    const data::TField& keyField = dataSet->FieldByName(ToU16(FKeyField));
    const data::TField& listField = dataSet->FieldByName(ToU16(ListField()));
    // ReadEveryRecord gives false when it does not read, such as while the list is being edited;
    // the items then stay as they were and remain stale.
    read = ReadEveryRecord(*dataSet, [&] {
      items.emplace_back(ToQString(listField.Text()), ToQString(keyField.Text()));
    });
  });
  FReading = false;
  // A list in edit state is read next time; a failure (shown) is not tried again until
  // the list changes.
  if (!read && !failed) return;
  FListStale = false;
  clear();
  for (const auto& [text, itemKey] : items) addItem(text, itemKey);
  // The choice is matched by key, not index, because items may have moved or gone; a missing key
  // leaves no choice.
  setCurrentIndex(key.isEmpty() ? -1 : findData(key));
}

}  // namespace kx::widgets
