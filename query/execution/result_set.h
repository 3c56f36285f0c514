#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/definitions/column_defs.h"
#include "engine/relation/relation.h"
#include "engine/types/index_key.h"
#include "query/binding/expression_context.h"

namespace vdb {

class TVdbAccessor;
class TVdbAccessorSet;
class TVdbBaseTable;
class TVdbCatalog;
class TVdbQueryExecutionPlan;
class TVdbSqlCalculation;

// Where a result column's value comes from.
enum TCursorColumnKind : uint8_t {
  qckData,        // read from the base column the column definition names
  qckCalculated,  // computed by the origin's calculation
  qckAggregate,   // computed by the grouping step, never by the set itself
};

struct TVdbColumnOrigin {
  TCursorColumnKind Kind = qckData;
  // qckCalculated: compiled over the query's context (owned).
  std::unique_ptr<TVdbSqlCalculation> Calculation;
};

// One item of a result set's sort order: a result column (from 1) and its direction.
struct TVdbResultSortItem {
  int FieldNo = 0;
  bool Descending = false;
};

// A live result: the rows of a query as combinations of base records, one record number per
// relation of the query's context, kept in a row list; no column value is stored. A row's
// values are read from its base records when it is read (ReadRecord), plain columns
// converted to the result column's type, computed columns calculated over the context's
// accessors, which the set moves onto the row's records.
//
// Life: created empty, given its columns (SetSchema), its context (SetAccessors), the
// statement's variables and an execution plan; Recalc collects the rows, in the sort
// order when one is set, at most TopCount of them. Rows are numbered 1..RecordCount().
// While it lives the set follows deletions of base records made through this session (a
// row whose record is deleted goes; a row on a record that the table moved takes the new
// number), for every relation of the row.
//
// A set over exactly one relation that is not read-only is live: appending, replacing and
// deleting rows changes the base table. Its rights after Recalc are those of its base
// relation (none with several), plus creating indexes.
//
// Relation results (0 or negative codes, the message kept as LastErrorMessage); Recalc and
// the other set-up calls raise EVdbEngine. The context, catalog and base relations are
// borrowed and must outlive the set. One thread at a time.
class TVdbResultSet final : public TVdbRelation {
 public:
  static constexpr uint16_t kCreateRights = 0x010F;

  TVdbResultSet(TVdbCatalog& catalog, std::u16string name);
  ~TVdbResultSet() override;

  const std::u16string& Name() const { return FName; }
  std::u16string StdName() const { return FName; }
  int16_t Level() const { return FTableLevel; }
  bool ReadOnly() const { return (Rights() & (rrAppend | rrEdit | rrDelete)) == 0; }

  // ---- Set-up ----

  // Takes the columns (their BaseRltnIdx and BaseFieldNo name the base column of a plain
  // column) and one origin per column.
  void SetSchema(TVdbColumnDefs columns, std::vector<TVdbColumnOrigin> origins);
  // The query's context: one accessor per base relation (borrowed).
  void SetAccessors(TVdbAccessorSet& accessors);
  TVdbAccessorSet* Accessors() const { return FAccessors; }
  // The variables its calculations read: the query's parameters and the outer references
  // of a subquery (borrowed; their values change between executions).
  void SetVariables(TVdbSqlVariableList* variables) { FVariables = variables; }
  TVdbSqlVariableList* Variables() const { return FVariables; }
  // Takes the plan; listens to record deletions on every context accessor and notes the
  // base relations to read-lock.
  void SetQueryExecutionPlan(std::unique_ptr<TVdbQueryExecutionPlan> plan);
  TVdbQueryExecutionPlan* QueryExecutionPlan() const { return FQEP.get(); }
  // The sort order (no items: none).
  void SetSortOrder(std::vector<TVdbResultSortItem> items);
  const std::vector<TVdbResultSortItem>& SortOrder() const { return FSortItems; }
  // Resolves a sort item of an ORDER BY or GROUP BY against the result columns: a column
  // name (a label, or the name of the base column a column copies), t.c (t the set's own
  // name, or a base table: the column that copies t.c), or a column number. Raises 50.
  int ResolveSortColumn(std::u16string_view item) const;
  // At most count rows (TOP 0: none); kNoTop for no limit.
  static constexpr int32_t kNoTop = -1;
  void SetTopCount(int32_t count) { FTopCount = count; }
  int32_t TopCount() const { return FTopCount; }

  // ---- Rows ----

  // Collects the rows anew. Raises EVdbEngine (99 when sorting fails); the set is then
  // empty.
  void Recalc();
  bool IsLive() const;
  // The base record numbers of row (from 1), one per context relation in context order
  // (below 1: no record).
  std::span<const int32_t> Row(int32_t row) const;
  // The context slot of the relation a live set changes.
  int PrimaryRltnIdx() const;
  // Binary search of the sorted rows for the sort key of `record` (a record of this set):
  // 2 when a row with equal sort values exists (row set to it), 1 when not (row set to
  // where it would stand), 0 when the set is empty.
  int FindSortInfo(const uint8_t* record, int32_t& row);

  // ---- TVdbRelation ----

  int32_t RecordCount() override;
  const TVdbColumnDefs& ColumnDefs() const override { return FColumns; }
  int32_t RecordSize() const override { return FRecordSize; }
  int ReadRecord(int32_t recNo, uint8_t* buffer) override;
  int InitRecord(uint8_t* buffer, bool preset) override;
  int32_t AppendRecord(uint8_t* buffer, const std::vector<TVdbBlobData>& blobs) override;
  int ReplaceRecord(uint8_t* buffer, const uint8_t* origBuffer,
                    const std::vector<TVdbBlobData>& blobs, int32_t recNo) override;
  int DeleteRecord(const uint8_t* buffer, int32_t recNo) override;
  // Deletes the base records of every row (a live set), from the highest record number
  // down; answers how many were deleted, or the first error when none could be.
  int32_t ClearDat() override;
  int Flush() override { return 0; }
  void Close() override;

  // Large values of a row read into buffer: read from the base table the column comes
  // from. 0 or an error (169/168 for a column of another type).
  int ReadMemo(const uint8_t* buffer, int columnNo, std::u16string& text);
  int ReadBlob(const uint8_t* buffer, int columnNo, std::string& data);
  int ReadWideMemo(const uint8_t* buffer, int columnNo, std::u16string& text);
  // Read locks on the base relations.
  int BeginRead(bool wait = true);
  void EndRead();
  void WaitRead();

 private:
  template <typename Op>
  int Run(Op&& op);
  size_t Width() const { return FWidth; }
  // Moves every context accessor onto the records of row, then fills buffer with the row's
  // values.
  void PositionOn(std::span<const int32_t> entry);
  void ComputeRow(uint8_t* buffer);
  void ComputeDataColumn(int position, uint8_t* buffer);
  void ComputeCalculatedColumn(int position, uint8_t* buffer);
  // The current combination of the context accessors as a row entry.
  void CurrentEntry(std::vector<int32_t>& entry) const;
  void CollectUnsorted();
  void CollectSorted();
  TVdbKeyLayout SortLayout() const;
  int32_t BuildSortKey(const uint8_t* record, int32_t recNo, std::vector<uint8_t>& key) const;
  void RecordDeleted(size_t contextPosition, int32_t deletedRecNo, int32_t movedFrom,
                     int32_t movedTo);
  void RequireRow(int32_t row) const;
  // The base table and column (from 1) of result column columnNo.
  TVdbBaseTable* BaseTableOf(int columnNo, int& baseFieldNo) const;
  // A record of the live set's base table holding the values of buffer's columns that
  // come from it; large values given in blobs are renumbered to the base columns.
  void ToBaseRecord(const uint8_t* buffer, uint8_t* baseRecord,
                    const std::vector<TVdbBlobData>& blobs,
                    std::vector<TVdbBlobData>& baseBlobs) const;
  TVdbAccessor& PrimaryAccessor() const;
  template <typename Value>
  int ReadLargeValue(const uint8_t* buffer, int columnNo, Value& value,
                     int (TVdbBaseTable::*read)(const uint8_t*, int, Value&));

  TVdbCatalog& FCatalog;
  std::u16string FName;
  int16_t FTableLevel = 6;
  int32_t FTopCount = kNoTop;
  TVdbColumnDefs FColumns;
  int32_t FRecordSize = 0;
  std::vector<TVdbColumnOrigin> FColumnOrigins;
  TVdbAccessorSet* FAccessors = nullptr;
  TVdbSqlVariableList* FVariables = nullptr;
  std::unique_ptr<TVdbQueryExecutionPlan> FQEP;
  std::vector<TVdbResultSortItem> FSortItems;
  bool FUsingRowList = false;
  // The rows one after another, Width() record numbers each.
  std::vector<int32_t> FRowList;
  size_t FWidth = 0;
  std::set<int> FReadLockRelations;
  // Context accessors whose deletion callback this set installed.
  std::vector<TVdbAccessor*> FWatched;
  bool FCallbacksSuspended = false;
  // Scratch of ReadRecord and the sort.
  std::vector<uint8_t> FScratch;
};

}  // namespace vdb
