/*
 * Connects a detail dataset to the named fields of its master. The field list is fetched again
 * whenever the master's active state or the names change. While the detail is open, it hears
 * OnMasterChange when a listed field or the whole master record changes, and OnMasterDisable when
 * the link goes inactive or finds no field.
 */
#include "platform/data/master_data_link.h"

#include <algorithm>

#include "platform/data/data_source.h"

namespace kx::data {

void TMasterDataLink::SetFieldNames(const std::u16string& names) {
  if (names == FFieldNames) return;
  FFieldNames = names;
  ActiveChanged();
}

void TMasterDataLink::SetDataSource(TDataSource* source) {
  // A source that the detail already feeds is refused, since master and detail would then follow
  // each other.
  if (source != nullptr && FDetail.IsLinkedTo(source)) {
    DatabaseError(msg::kCircularDataLink, &FDetail);
  }
  TDataLink::SetDataSource(source);
}

void TMasterDataLink::ActiveChanged() {
  FFields.clear();
  if (Active()) FFields = DataSet()->GetFieldList(FFieldNames);
  if (!FDetail.Active()) return;
  if (Active() && !FFields.empty()) {
    if (OnMasterChange) OnMasterChange();
  } else if (OnMasterDisable) {
    OnMasterDisable();
  }
}

void TMasterDataLink::CheckBrowseMode() {
  if (FDetail.Active()) FDetail.CheckBrowseMode();
}

void TMasterDataLink::RecordChanged(TField* field) {
  // Nothing is signalled while the master's source is in dsSetKey, while the detail is closed, or
  // when no linking field was found.
  if (DataSource()->State() == dsSetKey || !FDetail.Active() || FFields.empty()) return;
  if (field != nullptr && std::find(FFields.begin(), FFields.end(), field) == FFields.end()) return;
  if (OnMasterChange) OnMasterChange();
}

}  // namespace kx::data
