/*
 * Runs the dataset's open and close sequences and its state changes, and delivers its notices to
 * its data sources, holding them back while controls are disabled. OpenCursor and CloseCursor wrap
 * the component's Internal calls and buffer handling. The buffer count is the largest BufferCount
 * among links of enabled sources, recomputed whenever sources or links change.
 */
#include "platform/data/dataset.h"

#include <algorithm>
#include <set>

#include "platform/data/data_link.h"
#include "platform/data/data_source.h"

namespace kx::data {

TDataSet::TDataSet() = default;

TDataSet::~TDataSet() {
  // The component has closed the dataset; only the data sources still point here.
  for (TDataSource* source : std::vector<TDataSource*>(FDataSources)) {
    source->FDataSet = nullptr;
    source->NotifyLinkStates();
  }
}

void TDataSet::SetActive(bool active) {
  if (active == Active()) return;
  if (active) {
    DoBeforeOpen();
    OpenCursor();
    DataEvent(deUpdateState, 0);
    DoAfterOpen();
    if (!IsEmpty()) DoAfterScroll();
  } else {
    DoBeforeClose();
    // Links hear dsInactive before the buffers they read are freed.
    SetState(dsInactive);
    CloseCursor();
    DoAfterClose();
  }
}

void TDataSet::OpenCursor() {
  try {
    InternalOpen();
    // Set without a notice, so that Active() holds for UpdateBufferCount and for the fetching
    // below; SetActive announces the state once the window is filled.
    FState = dsBrowse;  // announced once the window is filled
    UpdateBufferCount();
    ClearBuffers();
    InternalFirst();
    GetNextRecords();
    FBOF = true;
  } catch (...) {
    // The state goes back first, so the dataset reads as closed while the failure propagates.
    FState = dsInactive;
    try {
      CloseCursor();
    } catch (...) {
      // The failure of the open is the one to report; closing what it left is best effort.
    }
    throw;
  }
}

void TDataSet::CloseCursor() {
  for (TRecordBuffer buffer : FBuffers) FreeRecordBuffer(buffer);
  FBuffers.clear();
  FBufferCount = 0;
  FRecordCount = 0;
  FActiveRecord = 0;
  FCurrentRecord = -1;
  FBOF = FEOF = true;
  FTempBuffer = nullptr;
  InternalClose();
  BindFields(false);
  DestroyDefaultFields();
}

void TDataSet::CheckActive() const {
  if (!Active()) DatabaseError(msg::kDataSetClosed, this);
}

void TDataSet::CheckInactive() const {
  if (Active()) DatabaseError(msg::kDataSetOpen, this);
}

void TDataSet::CheckCanModify() const {
  if (!CanModify()) DatabaseError(msg::kDataSetReadOnly, this);
}

void TDataSet::SetState(TDataSetState state) {
  if (FState == state) return;
  FState = state;
  FModified = false;
  DataEvent(deUpdateState, 0);
}

void TDataSet::DataEvent(TDataEvent event, intptr_t info) {
  if (event == deFieldChange) {
    TField& field = *reinterpret_cast<TField*>(info);
    if (field.FieldKind() == fkData) {
      FModified = true;
      // Calculated fields are recomputed only for changes to data fields while editing or
      // inserting.
      if (FAutoCalcFields && FCalcFieldCount > 0 && (FState == dsEdit || FState == dsInsert)) {
        CalculateFields(ActiveBuffer());
      }
    }
    // The field's OnChange runs even while controls are disabled.
    if (field.OnChange) field.OnChange(field);
  }
  // While controls are disabled only flags are kept; check, update-record and focus notices are
  // dropped and never replayed.
  if (FDisableCount > 0) {
    switch (event) {
      case deUpdateState:
        // Links still learn whether the dataset is open, so that none reads a closed one.
        FPendingState = true;
        for (TDataSource* source : std::vector<TDataSource*>(FDataSources)) {
          source->NotifyLinkStates(true);
        }
        break;
      case deLayoutChange:
        FPendingLayout = true;
        break;
      case deFieldChange:
      case deRecordChange:
      case deDataSetChange:
      case deDataSetScroll:
        FPendingData = true;
        break;
      default:
        break;
    }
    return;
  }
  for (TDataSource* source : std::vector<TDataSource*>(FDataSources)) {
    source->DataEvent(event, info);
  }
}

void TDataSet::DisableControls() {
  // Only the outermost call starts a fresh set of pending flags.
  if (FDisableCount == 0) FPendingState = FPendingLayout = FPendingData = false;
  ++FDisableCount;
}

void TDataSet::EnableControls() {
  // An unmatched call does nothing, and inner calls only lower the count.
  if (FDisableCount == 0 || --FDisableCount > 0) return;
  const bool state = FPendingState, layout = FPendingLayout, data = FPendingData;
  FPendingState = FPendingLayout = FPendingData = false;
  if (state) DataEvent(deUpdateState, 0);
  // A layout notice stands in for the data notice, since a link's LayoutChanged defaults to
  // DataSetChanged; either way links refit their windows with zero shift.
  if (layout) {
    DataEvent(deLayoutChange, 0);
  } else if (data) {
    DataEvent(deDataSetChange, 0);
  }
}

bool TDataSet::IsLinkedTo(const TDataSource* source) const {
  std::set<const TDataSource*> seen;
  // Walks from the source to its dataset, to that dataset's source and on; the set stops a loop
  // that never reaches this dataset.
  while (source != nullptr && seen.insert(source).second) {
    const TDataSet* dataSet = source->DataSet();
    if (dataSet == nullptr) return false;
    if (dataSet == this) return true;
    source = dataSet->GetDataSource();
  }
  return false;
}

void TDataSet::AddDataSource(TDataSource* source) {
  FDataSources.push_back(source);
  UpdateBufferCount();
}

void TDataSet::RemoveDataSource(TDataSource* source) {
  std::erase(FDataSources, source);
  UpdateBufferCount();
}

void TDataSet::UpdateBufferCount() {
  if (!Active()) return;
  // For example, links of 4 and 2 on enabled sources give 4; with no such links the count is 1.
  int count = 1;
  for (const TDataSource* source : FDataSources) {
    if (!source->Enabled()) continue;
    for (const TDataLink* link : source->FLinks) count = std::max(count, link->BufferCount());
  }
  SetBufferCount(count);
}

}  // namespace kx::data
