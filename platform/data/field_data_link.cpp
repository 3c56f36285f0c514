/*
 * Keeps a control's link to one named field of its dataset. UpdateField looks the field up again
 * whenever the name, the active state or the layout changes. Each path that makes the control show
 * the value again clears FModified first. UpdateData writes through OnUpdateData only when the
 * control marked itself modified and a field is bound.
 */
#include "platform/data/field_data_link.h"

namespace kx::data {

void TFieldDataLink::SetFieldName(const std::u16string& name) {
  if (name == FFieldName) return;
  FFieldName = name;
  UpdateField();
}

bool TFieldDataLink::CanModify() const {
  return !ReadOnly() && FField != nullptr && FField->CanModify();
}

void TFieldDataLink::Reset() {
  RecordChanged(nullptr);
}

void TFieldDataLink::UpdateField() {
  // An inactive link or an empty name yields nullptr without asking DataSet() for anything.
  FField = Active() && !FFieldName.empty() ? DataSet()->FindField(FFieldName) : nullptr;
  FModified = false;
  if (OnDataChange) OnDataChange(*this);
}

void TFieldDataLink::ActiveChanged() {
  UpdateField();
  if (OnActiveChange) OnActiveChange(*this);
}

void TFieldDataLink::EditingChanged() {
  if (OnEditingChange) OnEditingChange(*this);
}

void TFieldDataLink::LayoutChanged() {
  UpdateField();
}

void TFieldDataLink::RecordChanged(TField* field) {
  // A null field means the whole record changed; a change to some other field leaves the control's
  // pending input alone.
  if (field != nullptr && field != FField) return;
  FModified = false;
  if (OnDataChange) OnDataChange(*this);
}

void TFieldDataLink::UpdateData() {
  if (!FModified) return;
  // FModified is cleared even when no field is bound, so the pending input is dropped rather than
  // asked for again later.
  if (FField != nullptr && OnUpdateData) OnUpdateData(*this);
  FModified = false;
}

void TFieldDataLink::FocusControl(TField& field) {
  if (&field == FField && OnFocusControl) OnFocusControl(*this);
}

}  // namespace kx::data
