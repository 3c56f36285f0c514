/*
 * Keeps a query's result as a list of record numbers: each row is FWidth numbers in FRowList, one
 * per accessor slot, 0 where a slot stood on no record. Recalc runs the execution plan under read
 * locks on the slots' tables and collects rows, sorted by key through the catalog's sorter when a
 * sort order is set. Reading a row moves every accessor onto its record and computes the columns
 * from them. SetAccessors must come before SetQueryExecutionPlan, which takes the width and hooks
 * each accessor's deletion callback to RecordDeleted. A set over one table is live: appends, edits
 * and deletions go through to that base table.
 */
#include "query/execution/result_set.h"

#include <algorithm>
#include <cstring>

#include "engine/catalog/catalog.h"
#include "engine/catalog/services.h"
#include "engine/cursor/accessor.h"
#include "engine/cursor/accessor_set.h"
#include "engine/definitions/named_def.h"
#include "engine/relation/base_table.h"
#include "platform/os/text.h"
#include "query/binding/sql_condition.h"
#include "query/execution/query_execution_plan.h"
#include "storage/errors/engine_error.h"

namespace vdb {

namespace {

// Memo, blob and wide memo columns hold a block reference in the record; their bytes are copied,
// never converted.
bool IsLargeColumn(int16_t code) {
  return code == dtMemo || code == dtBlob || code == dtWideMemo;
}

// Copies the value of a column of one record into a column of another, converting it
// when the types differ.
void CopyColumn(const TVdbDataType& fromType, const uint8_t* from, const TVdbDataType& toType,
                uint8_t* to) {
  // The same type object means the same layout, so the bytes are copied; otherwise the value is
  // converted from one type into the other in place.
  if (&fromType == &toType) {
    std::memcpy(to, from, static_cast<size_t>(toType.GetDataSize()));
    return;
  }
  TVdbDataValue source;
  fromType.SetReference(source, const_cast<uint8_t*>(from));
  TVdbDataValue target;
  toType.SetReference(target, to);
  TVdbDataType::Convert(source, target, fromType, toType, false);
}

// Turns the relation's last error into an engine exception, which Run catches.
[[noreturn]] void RaiseRelationError(const TVdbRelation& relation) {
  throw EVdbEngine(relation.LastError(), relation.LastErrorMessage());
}

[[noreturn]] void RaiseCatalogError(TVdbCatalog& catalog) {
  throw catalog.Services().CreateLastErrorExc();
}

}  // namespace

// The rights stay kCreateRights until Recalc sets them from the plan.
TVdbResultSet::TVdbResultSet(TVdbCatalog& catalog, std::u16string name)
    : FCatalog(catalog), FName(std::move(name)) {
  SetRights(kCreateRights);
}

TVdbResultSet::~TVdbResultSet() {
  // Closing detaches the deletion callbacks, which capture this object, from every watched
  // accessor.
  Close();
}

template <typename Op>
int TVdbResultSet::Run(Op&& op) {
  // Every error of op, engine or library, comes back as the result of SetLastError rather than as
  // an exception; a library error is reported under code 52.
  try {
    ClearLastError();
    return op();
  } catch (const EVdbEngine& error) {
    return SetLastError(error.Code(), error.Message());
  } catch (const kx::Exception& error) {
    return SetLastError(52, VdbEngineMessage(52, {error.Message()}));
  }
}

// ---- set-up ----

void TVdbResultSet::SetSchema(TVdbColumnDefs columns, std::vector<TVdbColumnOrigin> origins) {
  // FColumnOrigins is indexed by column position without checks, so origins must hold one entry
  // per column.
  FColumns = std::move(columns);
  FColumnOrigins = std::move(origins);
  FRecordSize = FColumns.GetRecordSize();
  FTableLevel = FColumns.Count() > 0 ? FColumns.At(0).GetDataType()->GetLevel() : 6;
}

void TVdbResultSet::SetAccessors(TVdbAccessorSet& accessors) {
  FAccessors = &accessors;
}

void TVdbResultSet::SetQueryExecutionPlan(std::unique_ptr<TVdbQueryExecutionPlan> plan) {
  // Callbacks of the accessors of an earlier plan are detached first, so they no longer edit this
  // set's rows.
  for (TVdbAccessor* accessor : FWatched) accessor->OnRecordDeleted = nullptr;
  FWatched.clear();
  FQEP = std::move(plan);
  FWidth = FAccessors != nullptr ? FAccessors->RltnIdxVector().size() : 0;
  FReadLockRelations.clear();
  if (FAccessors == nullptr) return;
  const std::vector<int>& slots = FAccessors->RltnIdxVector();
  for (size_t i = 0; i < slots.size(); ++i) {
    TVdbAccessor* accessor = FAccessors->Get(slots[i]);
    if (accessor == nullptr) continue;
    FReadLockRelations.insert(slots[i]);
    // Each callback carries the slot's position i in a row, which is the number RecordDeleted
    // checks in every row.
    accessor->OnRecordDeleted = [this, i](int32_t deleted, int32_t movedFrom, int32_t movedTo) {
      RecordDeleted(i, deleted, movedFrom, movedTo);
    };
    FWatched.push_back(accessor);
  }
}

void TVdbResultSet::SetSortOrder(std::vector<TVdbResultSortItem> items) {
  FSortItems = std::move(items);
}

// Finds the 1-based result column a sort item names, trying in turn: a result column name; set
// name dot column; table alias dot column, matching a result column copied from that base field;
// the name of a base column a data column copies; and a plain column number. Anything else raises
// error 50. For instance "2" over three columns gives 2, while "7" matches nothing and raises.
int TVdbResultSet::ResolveSortColumn(std::u16string_view item) const {
  for (int i = 0; i < FColumns.Count(); ++i) {
    if (VdbSameIdentifier(FColumns.At(i).GetName(), item)) return i + 1;
  }
  const size_t dot = item.rfind(u'.');
  if (dot != std::u16string_view::npos && FAccessors != nullptr) {
    const std::u16string_view table = item.substr(0, dot);
    const std::u16string_view column = item.substr(dot + 1);
    if (VdbSameIdentifier(table, FName)) {
      const int position = FColumns.Find(column);
      if (position >= 0) return position + 1;
    }
    const int rltnIdx = FAccessors->FindRltnIdx(table);
    if (rltnIdx > 0) {
      const TVdbAccessor* accessor = FAccessors->Get(rltnIdx);
      // Find gives -1 for an unknown column, so baseField is 0 and the loop below does not run.
      const int baseField = accessor->Relation().ColumnDefs().Find(column) + 1;
      for (int i = 0; baseField > 0 && i < FColumns.Count(); ++i) {
        const TVdbColumnDef& c = FColumns.At(i);
        if (c.GetBaseRltnIdx() == rltnIdx && c.GetBaseFieldNo() == baseField) return i + 1;
      }
    }
  }
  // A base column's name, for a column that copies it.
  for (int i = 0; i < FColumns.Count() && FAccessors != nullptr; ++i) {
    const TVdbColumnDef& c = FColumns.At(i);
    if (FColumnOrigins[static_cast<size_t>(i)].Kind != qckData || c.GetBaseRltnIdx() <= 0) continue;
    const TVdbAccessor* accessor = FAccessors->Get(c.GetBaseRltnIdx());
    const TVdbColumnDef* base =
        accessor != nullptr ? accessor->Relation().ColumnDefs().ByNo(c.GetBaseFieldNo()) : nullptr;
    if (base != nullptr && VdbSameIdentifier(base->GetName(), item)) return i + 1;
  }
  if (!item.empty() &&
      std::all_of(item.begin(), item.end(), [](char16_t ch) { return ch >= u'0' && ch <= u'9'; })) {
    const std::u16string text(item);
    // At most four digits keeps std::stoi within range; a longer number is not taken as a
    // position.
    if (text.size() <= 4) {
      const int number = std::stoi(kx::ToUtf8(text));
      if (number >= 1 && number <= FColumns.Count()) return number;
    }
  }
  VdbRaise(50, {item});
}

// ---- collecting rows ----

bool TVdbResultSet::IsLive() const {
  // Only a writable set whose plan reads exactly one table is live; every change method below
  // requires it.
  return !ReadOnly() && FQEP != nullptr && FQEP->RltnIdxVector().size() == 1;
}

int TVdbResultSet::PrimaryRltnIdx() const {
  return FQEP != nullptr && !FQEP->RltnIdxVector().empty() ? FQEP->RltnIdxVector().front() : 0;
}

// A slot with no accessor, or one on no record, is entered as 0.
void TVdbResultSet::CurrentEntry(std::vector<int32_t>& entry) const {
  const std::vector<int>& slots = FAccessors->RltnIdxVector();
  entry.resize(slots.size());
  for (size_t i = 0; i < slots.size(); ++i) {
    const TVdbAccessor* accessor = FAccessors->Get(slots[i]);
    entry[i] = accessor != nullptr && accessor->RecordNo() > 0 ? accessor->RecordNo() : 0;
  }
}

void TVdbResultSet::Recalc() {
  if (FQEP == nullptr || FAccessors == nullptr) VdbRaise(52, {u"Result set without a plan"});
  // FUsingRowList is off while rows are collected and comes on only after a complete run.
  FRowList.clear();
  FUsingRowList = false;
  FWidth = FAccessors->RltnIdxVector().size();
  // Read locks on every watched table are held for the whole collection; on any exception they are
  // released and the partial rows dropped before the error goes on.
  if (FCatalog.WaitReadFiles(FReadLockRelations) < 0) RaiseCatalogError(FCatalog);
  try {
    FQEP->Initialize();
    FQEP->Reset();
    if (FSortItems.empty()) {
      CollectUnsorted();
    } else {
      CollectSorted();
    }
  } catch (...) {
    FCatalog.EndReadFiles(FReadLockRelations);
    FRowList.clear();
    throw;
  }
  FCatalog.EndReadFiles(FReadLockRelations);
  // Rights after a run: indexing always, and append, edit and delete only as far as the one base
  // table of a single-table plan grants them.
  uint16_t rights = rrIndex;
  if (FQEP->RltnIdxVector().size() == 1) {
    if (TVdbAccessor* accessor = FAccessors->Get(FQEP->RltnIdxVector().front())) {
      rights |= accessor->Relation().Rights() & (rrAppend | rrEdit | rrDelete);
    }
  }
  SetRights(rights);
  FUsingRowList = true;
  // Accessors are then left at the start in record-number access with no bookmarks, ready for
  // PositionOn.
  for (int rltnIdx : FAccessors->RltnIdxVector()) {
    if (TVdbAccessor* accessor = FAccessors->Get(rltnIdx)) {
      accessor->SetAccess(tatRecordNo);
      accessor->ToBoT();
      accessor->SetBookmarks(TVdbBookmarkList());
    }
  }
  Notify(rcRefreshed, 0);
}

void TVdbResultSet::CollectUnsorted() {
  std::vector<int32_t> entry;
  // FTopCount is checked before each FindNext, so no more rows than the top are taken from the
  // plan.
  while ((FTopCount == kNoTop || RecordCount() < FTopCount) && FQEP->FindNext()) {
    CurrentEntry(entry);
    FRowList.insert(FRowList.end(), entry.begin(), entry.end());
  }
}

// Each row's sort key ends with its place in the list of rows found, so keys never tie;
// only the keys are sorted, and the rows are taken in their order.
void TVdbResultSet::CollectSorted() {
  TVdbSorter& sorter = FCatalog.Services().Sorter();
  const TVdbKeyLayout layout = SortLayout();
  std::vector<int32_t> found;
  std::vector<int32_t> entry;
  std::vector<uint8_t> record(static_cast<size_t>(FRecordSize));
  std::vector<uint8_t> key;
  sorter.InitSort();
  try {
    // count is the 1-based place of the row in found; with FWidth 2 the third row found is place
    // 3, stored at found[4] and found[5].
    int32_t count = 0;
    while (FQEP->FindNext()) {
      CurrentEntry(entry);
      found.insert(found.end(), entry.begin(), entry.end());
      ComputeRow(record.data());
      ++count;
      const int32_t size = BuildSortKey(record.data(), count, key);
      sorter.ToSort({key.data(), static_cast<size_t>(size)});
    }
    sorter.SortStart([&layout](std::span<const uint8_t> a, std::span<const uint8_t> b,
                               TVdbRelation*) { return layout.Compare(a.data(), b.data()) < 0; });
    // The top is applied to rows taken in sorted order, so it keeps the first rows by key, not the
    // first found.
    while (!sorter.SortEmpty() && (FTopCount == kNoTop || RecordCount() < FTopCount)) {
      std::span<const uint8_t> next = sorter.NextFromSort();
      // A key too short to carry its record number, or a sorter failure, raises error 99.
      if (sorter.SortError() || next.size() < 4) VdbRaise(99);
      // The record number in the key is the place given to BuildSortKey, which picks the row's
      // FWidth numbers out of found.
      const auto place = static_cast<size_t>(TVdbKeyLayout::RecordNo(next.data()) - 1);
      FRowList.insert(FRowList.end(), found.begin() + static_cast<ptrdiff_t>(place * FWidth),
                      found.begin() + static_cast<ptrdiff_t>((place + 1) * FWidth));
    }
  } catch (...) {
    // The sorter is always left through ExitSort, also when collecting fails.
    sorter.ExitSort();
    throw;
  }
  sorter.ExitSort();
}

// Unknown sort field numbers raise error 50 here, before any key is built.
TVdbKeyLayout TVdbResultSet::SortLayout() const {
  std::vector<TVdbKeyPart> parts;
  for (const TVdbResultSortItem& item : FSortItems) {
    const TVdbColumnDef* column = FColumns.ByNo(item.FieldNo);
    if (column == nullptr) VdbRaise(50, {item.FieldNo});
    TVdbKeyPart part;
    part.DataType = column->GetDataType();
    part.Descending = item.Descending;
    parts.push_back(part);
  }
  return TVdbKeyLayout(std::move(parts), false);
}

int32_t TVdbResultSet::BuildSortKey(const uint8_t* record, int32_t recNo,
                                    std::vector<uint8_t>& key) const {
  // SortLayout runs first, so every FieldNo read below is known to name a column.
  const TVdbKeyLayout layout = SortLayout();
  std::vector<const uint8_t*> columns;
  for (const TVdbResultSortItem& item : FSortItems) {
    columns.push_back(record + FColumns.ByNo(item.FieldNo)->GetPosition());
  }
  // The key buffer is zeroed at the layout's largest size; the returned count is the part BuildKey
  // filled.
  key.assign(static_cast<size_t>(layout.MaxKeySize()), 0);
  return layout.BuildKey(recNo, columns, key.data());
}

// ---- reading rows ----

int32_t TVdbResultSet::RecordCount() {
  // A set with no slots has no rows.
  return FWidth == 0 ? 0 : static_cast<int32_t>(FRowList.size() / FWidth);
}

std::span<const int32_t> TVdbResultSet::Row(int32_t row) const {
  RequireRow(row);
  // The span points into FRowList and is valid only until the row list next changes.
  return {FRowList.data() + static_cast<size_t>(row - 1) * FWidth, FWidth};
}

void TVdbResultSet::RequireRow(int32_t row) const {
  // Rows are numbered from 1; a bad number raises error 19.
  if (row < 1 || FWidth == 0 || static_cast<size_t>(row) > FRowList.size() / FWidth) VdbRaise(19);
}

void TVdbResultSet::PositionOn(std::span<const int32_t> entry) {
  const std::vector<int>& slots = FAccessors->RltnIdxVector();
  for (size_t i = 0; i < slots.size() && i < entry.size(); ++i) {
    TVdbAccessor* accessor = FAccessors->Get(slots[i]);
    if (accessor == nullptr) continue;
    // A number below 1 leaves the accessor before its first record, so ComputeDataColumn leaves
    // its data columns zero.
    if (entry[i] < 1) {
      accessor->ToBoT();
    } else if (const int32_t result = accessor->GotoRecord(entry[i]); result < 0) {
      // GotoRecord answers a negative error code, which is negated for the exception.
      throw EVdbEngine(-result, accessor->LastErrorMessage());
    }
  }
}

int TVdbResultSet::ReadRecord(int32_t recNo, uint8_t* buffer) {
  return Run([&] {
    RequireRow(recNo);
    PositionOn(Row(recNo));
    ComputeRow(buffer);
    return 0;
  });
}

void TVdbResultSet::ComputeRow(uint8_t* buffer) {
  // The buffer is zeroed first: columns that nothing writes, aggregates here, a data column of a
  // slot on no record and a failed calculation, stay zero.
  if (FRecordSize > 0) std::memset(buffer, 0, static_cast<size_t>(FRecordSize));
  for (int i = 0; i < FColumns.Count(); ++i) {
    switch (FColumnOrigins[static_cast<size_t>(i)].Kind) {
      case qckData:
        ComputeDataColumn(i, buffer);
        break;
      case qckCalculated:
        ComputeCalculatedColumn(i, buffer);
        break;
      case qckAggregate:
        break;
    }
  }
}

// A large value copies the base column's block reference: its text is read from the base
// table's memo or blob file.
void TVdbResultSet::ComputeDataColumn(int position, uint8_t* buffer) {
  const TVdbColumnDef& column = FColumns.At(position);
  TVdbAccessor* accessor = FAccessors->Get(column.GetBaseRltnIdx());
  if (accessor == nullptr || accessor->RecordNo() < 1) return;
  const uint8_t* record = accessor->CurrentRecord();
  const TVdbColumnDef* base = accessor->Relation().ColumnDefs().ByNo(column.GetBaseFieldNo());
  if (record == nullptr || base == nullptr) return;
  const TVdbDataType& type = *column.GetDataType();
  uint8_t* target = buffer + column.GetPosition();
  const uint8_t* source = record + base->GetPosition();
  // Only the shorter of the two sizes is copied, so a narrower result column takes the reference's
  // first bytes.
  if (IsLargeColumn(type.GetColumnType())) {
    std::memcpy(
        target, source,
        static_cast<size_t>(std::min(type.GetDataSize(), base->GetDataType()->GetDataSize())));
    return;
  }
  // Any other value goes through CopyColumn, converted when the result type differs from the base
  // type.
  CopyColumn(*base->GetDataType(), source, type, target);
}

void TVdbResultSet::ComputeCalculatedColumn(int position, uint8_t* buffer) {
  const TVdbColumnDef& column = FColumns.At(position);
  TVdbSqlCalculation& calculation = *FColumnOrigins[static_cast<size_t>(position)].Calculation;
  try {
    TVdbDataValue value;
    calculation.Calculate(value);
    const TVdbDataType& type = *column.GetDataType();
    TVdbDataValue target;
    type.SetReference(target, buffer + column.GetPosition());
    // The computed value is converted into the column's type in the buffer, then handed back to
    // its own type through DoneValue.
    TVdbDataType::Convert(value, target, *calculation.ValueType(), type, true);
    calculation.ValueType()->DoneValue(value);
  } catch (const EVdbEngine& error) {
    // The row is still read; the column stays null and the error is kept.
    SetLastError(error.Code(), error.Message());
  }
}

// Binary search for where a record would sit among rows in sort-key order, as CollectSorted leaves
// them: answers 2 with row on a match, 1 with the row to insert before, 0 with row 1 on an empty
// set. With keys 10, 20, 30 and 25 wanted, middle 2 is less so low becomes 3; middle 3 is greater
// so high becomes 2; the answer is 1 with row 3.
int TVdbResultSet::FindSortInfo(const uint8_t* record, int32_t& row) {
  const int32_t count = RecordCount();
  row = 1;
  if (count == 0) return 0;
  const TVdbKeyLayout layout = SortLayout();
  std::vector<uint8_t> wanted;
  std::vector<uint8_t> probe;
  // Keys are built with record number 0, and a probe counts as a match when Compare reports
  // partsEqual; each probe moves the accessors onto that row and computes it into FScratch.
  BuildSortKey(record, 0, wanted);
  FScratch.resize(static_cast<size_t>(FRecordSize));
  int32_t low = 1;
  int32_t high = count;
  while (low <= high) {
    const int32_t middle = low + (high - low) / 2;
    PositionOn(Row(middle));
    ComputeRow(FScratch.data());
    BuildSortKey(FScratch.data(), 0, probe);
    bool partsEqual = false;
    const int order = layout.Compare(probe.data(), wanted.data(), 0, &partsEqual);
    if (partsEqual) {
      row = middle;
      return 2;
    }
    if (order < 0) {
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  row = low;
  return 1;
}

// ---- following deletions ----

void TVdbResultSet::RecordDeleted(size_t contextPosition, int32_t deletedRecNo, int32_t movedFrom,
                                  int32_t movedTo) {
  // Ignored while ClearDat suspends callbacks, on a set with no slots, or for a position outside a
  // row.
  if (FCallbacksSuspended || FWidth == 0 || contextPosition >= FWidth) return;
  // A deletion drops every row whose number at this slot is the deleted record, then a move
  // renumbers that slot. With FWidth 2, position 1 and rows (5,7),(6,9), deleting 7 and moving 9
  // to 7 leaves one row (6,7).
  if (deletedRecNo > 0) {
    std::vector<int32_t> kept;
    kept.reserve(FRowList.size());
    for (size_t row = 0; row < FRowList.size() / FWidth; ++row) {
      const int32_t* entry = FRowList.data() + row * FWidth;
      if (entry[contextPosition] == deletedRecNo) continue;
      kept.insert(kept.end(), entry, entry + FWidth);
    }
    FRowList.swap(kept);
  }
  if (movedFrom > 0) {
    for (size_t row = 0; row < FRowList.size() / FWidth; ++row) {
      int32_t& number = FRowList[row * FWidth + contextPosition];
      if (number == movedFrom) number = movedTo;
    }
  }
}

// ---- changing through a live set ----

TVdbAccessor& TVdbResultSet::PrimaryAccessor() const {
  TVdbAccessor* accessor = FAccessors != nullptr ? FAccessors->Get(PrimaryRltnIdx()) : nullptr;
  // Error 160 when the primary slot has no accessor.
  if (accessor == nullptr) VdbRaise(160);
  return *accessor;
}

int TVdbResultSet::InitRecord(uint8_t* buffer, bool /*preset*/) {
  // A new row starts zeroed; the base record it becomes is initialised by the base table when it
  // is appended.
  if (FRecordSize > 0) std::memset(buffer, 0, static_cast<size_t>(FRecordSize));
  return 0;
}

void TVdbResultSet::ToBaseRecord(const uint8_t* buffer, uint8_t* baseRecord,
                                 const std::vector<TVdbBlobData>& blobs,
                                 std::vector<TVdbBlobData>& baseBlobs) const {
  // Only data columns copied from the primary slot with a positive size are written; base columns
  // the result lacks keep what baseRecord already holds.
  const int primary = PrimaryRltnIdx();
  const TVdbColumnDefs& baseColumns = PrimaryAccessor().Relation().ColumnDefs();
  for (int i = 0; i < FColumns.Count(); ++i) {
    const TVdbColumnDef& column = FColumns.At(i);
    if (FColumnOrigins[static_cast<size_t>(i)].Kind != qckData ||
        column.GetBaseRltnIdx() != primary || column.GetDataType()->GetDataSize() <= 0) {
      continue;
    }
    const TVdbColumnDef* base = baseColumns.ByNo(column.GetBaseFieldNo());
    if (base == nullptr) continue;
    // Large values are not copied from the buffer; their blobs are renumbered from the 1-based
    // result column to the base field, so result column 3 copying field 5 sends ColumnNo 5.
    if (IsLargeColumn(column.GetDataType()->GetColumnType())) {
      for (const TVdbBlobData& blob : blobs) {
        if (blob.ColumnNo != i + 1) continue;
        TVdbBlobData renumbered = blob;
        renumbered.ColumnNo = static_cast<int16_t>(column.GetBaseFieldNo());
        baseBlobs.push_back(std::move(renumbered));
      }
      continue;
    }
    CopyColumn(*column.GetDataType(), buffer + column.GetPosition(), *base->GetDataType(),
               baseRecord + base->GetPosition());
  }
}

int32_t TVdbResultSet::AppendRecord(uint8_t* buffer, const std::vector<TVdbBlobData>& blobs) {
  return Run([&] {
    // Error 34 unless the set is live with append rights.
    if (!IsLive() || (Rights() & rrAppend) == 0) VdbRaise(34);
    TVdbBaseTable& base = PrimaryAccessor().Relation();
    std::vector<uint8_t> record(static_cast<size_t>(base.RecordSize()));
    // The base record is initialised by the base table before the row's columns are written over
    // it.
    if (base.InitRecord(record.data(), true) < 0) RaiseRelationError(base);
    std::vector<TVdbBlobData> baseBlobs;
    ToBaseRecord(buffer, record.data(), blobs, baseBlobs);
    const int32_t recNo = base.AppendRecord(record.data(), baseBlobs);
    if (recNo < 0) return SetLastError(base.LastError(), base.LastErrorMessage());
    // The new row is the appended record number alone, and its number is the new count, so the
    // caller gets the last row.
    FRowList.push_back(recNo);
    const int32_t row = RecordCount();
    Notify(rcInserted, row);
    return row;
  });
}

int TVdbResultSet::ReplaceRecord(uint8_t* buffer, const uint8_t* /*origBuffer*/,
                                 const std::vector<TVdbBlobData>& blobs, int32_t recNo) {
  return Run([&] {
    if (!IsLive() || (Rights() & rrEdit) == 0) VdbRaise(160);
    RequireRow(recNo);
    TVdbBaseTable& base = PrimaryAccessor().Relation();
    // The row's first number is the base record number of the primary table.
    const int32_t baseRecNo = Row(recNo)[0];
    std::vector<uint8_t> stored(static_cast<size_t>(base.RecordSize()));
    // The stored record is read first: it is the original handed to ReplaceRecord and the base the
    // changed columns are written over.
    if (base.ReadRecord(baseRecNo, stored.data()) < 0) RaiseRelationError(base);
    std::vector<uint8_t> record = stored;
    std::vector<TVdbBlobData> baseBlobs;
    ToBaseRecord(buffer, record.data(), blobs, baseBlobs);
    const int result = base.ReplaceRecord(record.data(), stored.data(), baseBlobs, baseRecNo);
    if (result < 0) return SetLastError(base.LastError(), base.LastErrorMessage());
    Notify(rcChanged, recNo);
    return 0;
  });
}

int TVdbResultSet::DeleteRecord(const uint8_t* /*buffer*/, int32_t recNo) {
  return Run([&] {
    if (!IsLive() || (Rights() & rrDelete) == 0) VdbRaise(160);
    RequireRow(recNo);
    TVdbBaseTable& base = PrimaryAccessor().Relation();
    const int32_t baseRecNo = Row(recNo)[0];
    std::vector<uint8_t> stored(static_cast<size_t>(base.RecordSize()));
    if (base.ReadRecord(baseRecNo, stored.data()) < 0) RaiseRelationError(base);
    const int32_t before = RecordCount();
    const int result = base.DeleteRecord(stored.data(), baseRecNo);
    if (result < 0) return SetLastError(base.LastError(), base.LastErrorMessage());
    // The context accessor heard of the deletion and took the row out; a set whose
    // accessor did not (notifications off) takes it out here.
    if (RecordCount() == before) {
      // Rows of a live set are taken to hold one number, so the row is the single number at recNo
      // - 1.
      FRowList.erase(FRowList.begin() + static_cast<ptrdiff_t>(recNo - 1),
                     FRowList.begin() + static_cast<ptrdiff_t>(recNo));
    }
    Notify(rcDeleted, recNo);
    return 0;
  });
}

int32_t TVdbResultSet::ClearDat() {
  return Run([&]() -> int32_t {
    // An empty set answers 0 without checking liveness or rights.
    if (RecordCount() == 0) return 0;
    if (!IsLive() || (Rights() & rrDelete) == 0) VdbRaise(160);
    TVdbBaseTable& base = PrimaryAccessor().Relation();
    // Record numbers are sorted highest first and duplicates removed, so each base record is
    // deleted once.
    std::vector<int32_t> numbers(FRowList.begin(), FRowList.end());
    std::sort(numbers.begin(), numbers.end(), std::greater<>());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    std::vector<uint8_t> stored(static_cast<size_t>(base.RecordSize()));
    // Callbacks are suspended so RecordDeleted does not rewrite FRowList during the loop; the list
    // is cleared afterwards anyway.
    FCallbacksSuspended = true;
    int32_t deleted = 0;
    int firstError = 0;
    for (const int32_t number : numbers) {
      int result = base.ReadRecord(number, stored.data());
      if (result >= 0) result = base.DeleteRecord(stored.data(), number);
      // The first failure stops the loop; records deleted before it stay deleted.
      if (result < 0) {
        if (firstError == 0) firstError = SetLastError(base.LastError(), base.LastErrorMessage());
        break;
      }
      ++deleted;
    }
    FCallbacksSuspended = false;
    FRowList.clear();
    Notify(rcCleared, 0);
    // A failure is answered even after some deletions: the caller's transaction decides
    // about those.
    return firstError < 0 ? firstError : deleted;
  });
}

void TVdbResultSet::Close() {
  // Only callbacks and rows are dropped; schema, plan and accessors are kept.
  for (TVdbAccessor* accessor : FWatched) accessor->OnRecordDeleted = nullptr;
  FWatched.clear();
  FRowList.clear();
  FUsingRowList = false;
}

// ---- large values and locks ----

TVdbBaseTable* TVdbResultSet::BaseTableOf(int columnNo, int& baseFieldNo) const {
  const TVdbColumnDef* column = FColumns.ByNo(columnNo);
  // nullptr unless columnNo names a data column of a slot with an accessor; ByNo is checked before
  // the origin is indexed, so columnNo - 1 is in range there.
  if (column == nullptr || FAccessors == nullptr ||
      FColumnOrigins[static_cast<size_t>(columnNo - 1)].Kind != qckData) {
    return nullptr;
  }
  TVdbAccessor* accessor = FAccessors->Get(column->GetBaseRltnIdx());
  // baseFieldNo is set only when the column passes the checks above.
  baseFieldNo = column->GetBaseFieldNo();
  return accessor != nullptr ? &accessor->Relation() : nullptr;
}

// Reads a large value of column columnNo of a row read into buffer through the base table
// it comes from: a record of that table holding only the column's block reference.
template <typename Value>
int TVdbResultSet::ReadLargeValue(const uint8_t* buffer, int columnNo, Value& value,
                                  int (TVdbBaseTable::*read)(const uint8_t*, int, Value&)) {
  // value is cleared first, so a column with no base table answers 0 with an empty value.
  value.clear();
  int baseFieldNo = 0;
  TVdbBaseTable* base = BaseTableOf(columnNo, baseFieldNo);
  const TVdbColumnDef* baseColumn =
      base != nullptr ? base->ColumnDefs().ByNo(baseFieldNo) : nullptr;
  if (baseColumn == nullptr) return 0;
  const TVdbColumnDef& column = *FColumns.ByNo(columnNo);
  // The zeroed base record carries only the column's bytes, the shorter of the two sizes, at the
  // base column's position.
  std::vector<uint8_t> record(static_cast<size_t>(base->RecordSize()), 0);
  std::memcpy(record.data() + baseColumn->GetPosition(), buffer + column.GetPosition(),
              static_cast<size_t>(std::min(column.GetDataType()->GetDataSize(),
                                           baseColumn->GetDataType()->GetDataSize())));
  // The read goes through the given member of the base table: ReadMemo, ReadBlob or ReadWideMemo.
  return (base->*read)(record.data(), baseFieldNo, value);
}

int TVdbResultSet::ReadMemo(const uint8_t* buffer, int columnNo, std::u16string& text) {
  return ReadLargeValue(buffer, columnNo, text, &TVdbBaseTable::ReadMemo);
}

int TVdbResultSet::ReadBlob(const uint8_t* buffer, int columnNo, std::string& data) {
  return ReadLargeValue(buffer, columnNo, data, &TVdbBaseTable::ReadBlob);
}

int TVdbResultSet::ReadWideMemo(const uint8_t* buffer, int columnNo, std::u16string& text) {
  return ReadLargeValue(buffer, columnNo, text, &TVdbBaseTable::ReadWideMemo);
}

int TVdbResultSet::BeginRead(bool /*wait*/) {
  // Takes the same read locks Recalc takes on the slots' tables; each call is paired with EndRead.
  return FCatalog.WaitReadFiles(FReadLockRelations);
}

void TVdbResultSet::EndRead() {
  FCatalog.EndReadFiles(FReadLockRelations);
}

void TVdbResultSet::WaitRead() {
  // WaitRead raises the catalog's last error instead of answering it.
  if (BeginRead(true) < 0) RaiseCatalogError(FCatalog);
}

}  // namespace vdb
