// The table component's key searches and ranges.
#include "dataset/calls/status.h"
#include "dataset/components/vdb_table.h"
#include "dataset/components/velmora_errors.h"

namespace kx::dataset {

void TVdbTable::SetKey() {
  // Starts a fresh lookup key and sets its count to 0, meaning the whole key.
  SetKeyBuffer(kiLookup, true);
  FKeyFieldCounts[kiLookup] = 0;
}

void TVdbTable::EditKey() {
  // Keeps the typed values and their field count; Cancel drops only what was typed afterwards.
  SetKeyBuffer(kiLookup, false);
}

// Raises when more values are given than the key has fields ("Active index has only 1 fields"). It
// then clears the buffer and assigns the values to the leading key fields in key order. A failing
// assignment cancels the key editing before the error goes on.
void TVdbTable::SetKeyFields(TKeyIndex index, const std::vector<data::TFieldValue>& values) {
  const std::vector<data::TField*> fields = IndexKeyFields();
  if (values.size() > fields.size()) {
    data::DatabaseErrorFmt(msg::kIndexFieldCount, {fields.size()}, this);
  }
  SetKeyBuffer(index, true);
  try {
    for (size_t i = 0; i < values.size(); ++i) fields[i]->SetValue(values[i]);
  } catch (...) {
    Cancel();
    throw;
  }
  Post();
  // The count is stored only after Post succeeds: one value on a one-field index gives 1.
  FKeyFieldCounts[index] = static_cast<int>(values.size());
}

bool TVdbTable::LocateKey(const std::u16string& indexName, int levels, bool exact,
                          std::u16string_view context) {
  // FindKey passes the number of values given; GotoKey and GotoNearest pass 0.
  const int32_t found =
      vdb::VdbTableLocateRec2(Handle(), indexName, RecordImage(KeyBuffer(kiLookup)), levels, exact);
  if (found < 0) RaiseStatus(context, found);
  // Zero means no match; returning false lets GotoFound keep the current record.
  if (found == 0) return false;
  CursorOnFoundRecord();
  return true;
}

bool TVdbTable::GotoKey() {
  CheckBrowseMode();
  const std::u16string indexName = ActiveIndexName();
  // An exact search needs an index; without one this message is raised, not IndexKeyFields'
  // message.
  if (indexName.empty()) data::DatabaseError(msg::kGotoKeyNeedsIndex, this);
  return GotoFound([&] { return LocateKey(indexName, 0, true, msg::kSearchingByKey); });
}

void TVdbTable::GotoNearest() {
  CheckBrowseMode();
  const std::u16string indexName = ActiveIndexName();
  GotoFound([&] {
    if (LocateKey(indexName, 0, false, msg::kSearchingNearest)) return true;
    // Every key sorts below the one searched for.
    const int32_t last = vdb::VdbTableLast(Handle());
    // An empty table has no last record either, so the search reports nothing found.
    if (last == vdb::vsRecordDoesNotExist) return false;
    if (last < 0) RaiseStatus(msg::kSearchingNearest, last);
    CursorOnFoundRecord();
    return true;
  });
}

bool TVdbTable::FindKey(const std::vector<data::TFieldValue>& keyValues) {
  CheckBrowseMode();
  const std::u16string indexName = ActiveIndexName();
  // The index is checked before SetKeyFields, so without one FindKey says "GotoKey needs an active
  // index".
  if (indexName.empty()) data::DatabaseError(msg::kGotoKeyNeedsIndex, this);
  SetKeyFields(kiLookup, keyValues);
  const int levels = static_cast<int>(keyValues.size());
  return GotoFound([&] { return LocateKey(indexName, levels, true, msg::kSearchingByKey); });
}

void TVdbTable::FindNearest(const std::vector<data::TFieldValue>& keyValues) {
  CheckBrowseMode();
  // Without an index the error comes from IndexKeyFields inside SetKeyFields ("This operation
  // requires an active index.").
  SetKeyFields(kiLookup, keyValues);
  GotoNearest();
}

// ---- Refreshing ------------------------------------------------------------------------------

void TVdbTable::InternalRefresh() {
  // Taking the changes over renumbers the buffers of moved records and marks those of
  // deleted ones: the cursor then goes to the record shown as it is numbered now.
  TVdbDataSet::InternalRefresh();
  // Nothing is left to position on.
  if (IsEmpty()) return;
  if (ActiveRecordDeleted()) {
    FollowDeletedRecord();
  } else {
    // A record that still exists is found again under the number the refresh gave it.
    InternalSetToRecord(ActiveBuffer());
  }
}

void TVdbTable::FollowDeletedRecord() {
  // The deleted record's image is a key of the active index: a nearest search finds the
  // first record that does not sort before it.
  const std::u16string indexName = ActiveIndexName();
  // Without an active index there is no order to follow, and the cursor stays where the refresh
  // left it.
  if (indexName.empty()) return;
  const int32_t found =
      vdb::VdbTableLocateRec2(Handle(), indexName, RecordImage(ActiveBuffer()), 0, false);
  if (found < 0) RaiseStatus(msg::kSearchingNearest, found);
  // Nothing sorts at or after the deleted key, so the last record becomes current; if no record
  // remains, the cursor is left alone.
  if (found == 0) {
    const int32_t last = vdb::VdbTableLast(Handle());
    if (last == vdb::vsRecordDoesNotExist) return;  // no record left
    if (last < 0) RaiseStatus(msg::kSearchingNearest, last);
  }
  CursorOnFoundRecord();
}

// ---- Ranges ----------------------------------------------------------------------------------

void TVdbTable::SetRangeStart() {
  // Clears the lower bound; its count 0 means all key fields.
  SetKeyBuffer(kiRangeStart, true);
  FKeyFieldCounts[kiRangeStart] = 0;
}

void TVdbTable::SetRangeEnd() {
  // Clears the upper bound the same way.
  SetKeyBuffer(kiRangeEnd, true);
  FKeyFieldCounts[kiRangeEnd] = 0;
}

void TVdbTable::EditRangeStart() {
  SetKeyBuffer(kiRangeStart, false);
}

void TVdbTable::EditRangeEnd() {
  SetKeyBuffer(kiRangeEnd, false);
}

void TVdbTable::ApplyRange() {
  CheckBrowseMode();
  // Both bounds go as record images with their field counts. SetRange({"C"},{"Cz"}) passes counts
  // 1 and 1, which keeps Cigánypecsenye and Cukros kalács.
  const int result = vdb::VdbTableSetRange(
      Handle(), RecordImage(KeyBuffer(kiRangeStart)), RecordImage(KeyBuffer(kiRangeEnd)),
      RecordSize(), FKeyFieldCounts[kiRangeStart], FKeyFieldCounts[kiRangeEnd]);
  if (result < 0) RaiseStatus(msg::kSettingRange, result);
  // Moving to the first record places the cursor inside the new range.
  First();
}

void TVdbTable::SetRange(const std::vector<data::TFieldValue>& startValues,
                         const std::vector<data::TFieldValue>& endValues) {
  CheckBrowseMode();
  SetKeyFields(kiRangeStart, startValues);
  SetKeyFields(kiRangeEnd, endValues);
  ApplyRange();
}

void TVdbTable::CancelRange() {
  CheckBrowseMode();
  // The record number is read before the range is cleared, while it still names the shown record.
  const int32_t current = RecordNo();
  const int result = vdb::VdbTableClearRange(Handle());
  if (result < 0) RaiseStatus(msg::kSettingRange, result);
  // Back to the record shown, when there was one; else the first record.
  if (current > 0 && vdb::VdbTableSetRecNo(Handle(), current) > 0) {
    CursorOnFoundRecord();
    CursorPosChanged();
    Resync(0);
  } else {
    First();
  }
}

}  // namespace kx::dataset
