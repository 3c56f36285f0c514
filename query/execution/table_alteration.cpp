/*
 * Works out the rebuilt definition an ALTER TABLE statement asks of a stored table. TAlteration
 * starts from copies of the table's columns, each taking its own values, and applies the column
 * actions in statement order. It then records in FNames the final names of the old columns and in
 * FKept which old columns survive. Constraints, user indexes and the record ids' display index are
 * carried over through those two, so Make must run its steps in the order shown.
 * VdbTableAlteration builds one TAlteration per call and returns its result.
 */
#include "query/execution/table_alteration.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "engine/definitions/index_resolver.h"
#include "engine/relation/base_table.h"
#include "engine/relation/table_index.h"
#include "query/execution/definition_requests.h"
#include "storage/errors/engine_error.h"
#include "storage/fs/table_file_names.h"

namespace vdb {

namespace {

// Error codes raised through VdbRaise: 14 when a column action names no column of the table at
// that point, 50 when DROP CONSTRAINT names no constraint.
constexpr int kNotADataField = 14;
constexpr int kUnknownIdentifier = 50;

// A column of the rebuilt table.
struct TAlteredColumn {
  // The definition the new column is created with; its Name is the column's final name.
  TVdbColumnRequest Request;
  // The old column whose values it takes (from 1); 0 for a new column.
  int OldNo = 0;
  // The type a MODIFY gave it, which its old values must convert to; nullptr when its type
  // stays.
  const TVdbDataType* NewType = nullptr;
};

// Holds the state of one alteration; Make moves each column request out of FColumns, so it is
// meant to run once per object.
class TAlteration {
 public:
  TAlteration(const TVdbBaseTable& table, const TVdbSqlAlterTableCommand& command)
      : FTable(table), FCommand(command), FNames(table.ColumnDefs().Clone()) {}

  TVdbTableAlteration Make() {
    TVdbTableAlteration alteration;
    TVdbTableCreation& creation = alteration.Creation;
    const TVdbSqlTableOptions& options = FCommand.Options();
    const TVdbTableDefinition& definition = FTable.Definition();
    // A statement value below 1 keeps the table's own: FLevel 0 keeps FTable.Level().
    creation.Level = options.FLevel >= 1 ? options.FLevel : FTable.Level();
    creation.Capacity = options.FCapacity >= 1 ? options.FCapacity : definition.GetCapacity();
    // An empty language keeps the table's collation.
    creation.CollationName =
        options.FLanguage.empty() ? definition.GetCollationName() : options.FLanguage;
    // Starts as the table's setting; ApplyColumnActions can only turn it on, never off.
    creation.UniqueIds = definition.GetUniqueIds();

    TakeColumns();
    ApplyColumnActions(creation.UniqueIds);
    NameKeptColumns();
    // ValuesFrom and RenameInDisplayIndex read the column before its Request is moved into the
    // creation, so they must come first in the loop.
    for (TAlteredColumn& column : FColumns) {
      alteration.ColumnMap.push_back(ValuesFrom(column));
      RenameInDisplayIndex(column);
      creation.Columns.push_back(std::move(column.Request));
    }
    // Both rely on FNames and FKept, which NameKeptColumns has just filled.
    TakeConstraints(creation);
    TakeUserIndexes(creation);
    return alteration;
  }

 private:
  void TakeColumns() {
    const TVdbColumnDefs& columns = FTable.ColumnDefs();
    for (int i = 0; i < columns.Count(); ++i) {
      // Old column i (from 0) becomes number i + 1, takes its own values and keeps its type.
      FColumns.push_back({VdbTableColumnRequest(columns.At(i)), i + 1, nullptr});
    }
  }

  // Searches the columns as the statement has left them so far: a column added earlier is found,
  // and one renamed earlier only under its new name.
  std::vector<TAlteredColumn>::iterator Find(std::u16string_view name) {
    const auto found = std::ranges::find_if(
        FColumns, [&](const TAlteredColumn& c) { return VdbSameIdentifier(c.Request.Name, name); });
    // Raising here means callers never get end(), so erase and dereference are always given a real
    // element.
    if (found == FColumns.end()) VdbRaise(kNotADataField, {name});
    return found;
  }

  void ApplyColumnActions(bool& uniqueIds) {
    for (int i = 0; i < FCommand.ColumnActionCount(); ++i) {
      const TVdbSqlColumnDefinition* definition = FCommand.ColumnDefinition(i);
      // For an auto-increment column the may-be-null flag holds UNIQUE.
      if (definition != nullptr && definition->SqlType() == sqlAutoInc && definition->MayBeNull()) {
        uniqueIds = true;
      }
      switch (FCommand.ColumnAction(i)) {
        case sacAdd:
          // An added column has OldNo 0, so it starts without values.
          FColumns.push_back({VdbSqlColumnRequest(*definition), 0, nullptr});
          break;
        case sacModify: {
          const auto column = Find(FCommand.ColumnName(i));
          // MODIFY keeps the current name, which may come from an earlier RENAME, and keeps OldNo,
          // so the column still takes its old values if they convert.
          std::u16string name = std::move(column->Request.Name);
          column->Request = VdbSqlColumnRequest(*definition);
          column->Request.Name = std::move(name);
          // Recorded so ValuesFrom can check that the old values convert to the new type.
          column->NewType = SqlTypeDataType(definition->ColumnType(), definition->MayBeNull());
          break;
        }
        case sacRename:
          Find(FCommand.ColumnName(i))->Request.Name = FCommand.NewColumnName(i);
          // Only after a rename can a display index name a column differently, so
          // RenameInDisplayIndex checks this flag.
          FRenamed = true;
          break;
        case sacDrop:
          // A dropped old column's slot in FKept stays false because NameKeptColumns runs only
          // after all actions.
          FColumns.erase(Find(FCommand.ColumnName(i)));
          break;
      }
    }
  }

  // FNames: the old columns under the names they end up with; FKept: which stay.
  void NameKeptColumns() {
    // FNames is a clone of the old definitions, so slot OldNo - 1 is the old column with that
    // number.
    FKept.assign(static_cast<size_t>(FNames.Count()), false);
    for (const TAlteredColumn& column : FColumns) {
      if (column.OldNo == 0) continue;
      FNames.At(column.OldNo - 1).SetName(column.Request.Name);
      FKept[static_cast<size_t>(column.OldNo - 1)] = true;
    }
  }

  // Returns the old column number to copy from, or 0: a new column gives 0, an untouched one its
  // OldNo, and a modified old column 3 gives 3 only when its old type converts to the new one,
  // else 0 and it starts empty.
  int ValuesFrom(const TAlteredColumn& column) const {
    if (column.OldNo == 0 || column.NewType == nullptr) return column.OldNo;
    const TVdbDataType& oldType = *FTable.ColumnDefs().ByNo(column.OldNo)->GetDataType();
    return TVdbDataType::CanConvert(oldType, *column.NewType, true) ? column.OldNo : 0;
  }

  // Whether every column the index is made of stays.
  bool KeepsColumns(const TVdbSortDef& index) const {
    // Item numbers outside 1..old column count count as not kept, which also keeps the FKept index
    // in range.
    return std::ranges::all_of(index.Items(), [&](const TVdbSortItem& item) {
      return item.ColumnNo >= 1 && item.ColumnNo <= FNames.Count() &&
             FKept[static_cast<size_t>(item.ColumnNo - 1)];
    });
  }

  // The name an old column ends up with; a name that is not an old column's, or the name
  // of a column that goes, as it is.
  std::u16string NewName(const std::u16string& oldName) const {
    // Find gives a position from 0, negative when no old column has the name.
    const int position = FTable.ColumnDefs().Find(oldName);
    // With "A" renamed to "B" and "C" dropped, "A" gives "B", "C" gives "C" and an unknown name
    // comes back unchanged.
    if (position < 0 || !FKept[static_cast<size_t>(position)]) return oldName;
    return FNames.At(position).GetName();
  }

  std::vector<std::u16string> NewNames(const std::vector<std::u16string>& oldNames) const {
    std::vector<std::u16string> names;
    for (const std::u16string& name : oldNames) names.push_back(NewName(name));
    return names;
  }

  // The record ids' display index of an old RecordId column names columns by their old
  // names; a specification that does not resolve stays for the new table to judge.
  void RenameInDisplayIndex(TAlteredColumn& column) const {
    // A reference, so a rewrite lands directly in the new column's request.
    std::u16string& specification = column.Request.IndexSpec;
    // Only a renamed statement, an old auto-increment column that MODIFY left alone, and a
    // non-empty specification need the rewrite.
    if (!FRenamed || column.OldNo == 0 || column.NewType != nullptr ||
        column.Request.ColumnType != dtAutoInc || specification.empty()) {
      return;
    }
    // Resolved against the old columns, since the specification still uses old names.
    const TVdbIndexResolver resolver(FTable.ColumnDefs(), FTable.ExpressionFactory());
    TVdbSortDef index;
    TVdbLastError errors;
    // A negative result means the specification does not resolve; the errors are discarded and the
    // text is kept as it is.
    if (resolver.CalcIndexDefinition(specification, false, index, errors) < 0) return;
    // A calculated index, or one over a dropped column, is left as written; otherwise it is
    // rewritten from FNames under the new names.
    if (!index.IsCalculated() && KeepsColumns(index)) {
      specification = index.CalcSpecification(FNames, true, false, 1, false);
    }
  }

  // Whether DROP CONSTRAINT names it; each name must name a constraint of the table.
  bool IsDropped(const TVdbNamedDef& constraint) const {
    return std::ranges::any_of(FCommand.DeletedConstraintNames(), [&](const std::u16string& name) {
      return VdbSameIdentifier(name, constraint.GetName());
    });
  }

  void RequireDroppedConstraintsExist() const {
    const TVdbTableDefinition& definition = FTable.Definition();
    // A name passes when any one of the keys, checks or foreign keys carries it.
    for (const std::u16string& name : FCommand.DeletedConstraintNames()) {
      if (definition.KeyDefs().FindByName(name) < 0 && definition.Checks().FindByName(name) < 0 &&
          definition.ForeignKeyDefs().FindByName(name) < 0) {
        VdbRaise(kUnknownIdentifier, {name});
      }
    }
  }

  void TakeConstraints(TVdbTableCreation& creation) const {
    // Runs before anything is copied, so an unknown name raises before the creation gains any
    // constraint.
    RequireDroppedConstraintsExist();
    const TVdbTableDefinition& definition = FTable.Definition();
    for (int i = 0; i < definition.KeyDefs().Count(); ++i) {
      const TVdbCandidateKeyDef& key = definition.KeyDefs()[i];
      if (IsDropped(key)) continue;
      // Key columns are mapped to their new names; the primary flag and key name stay.
      creation.CandidateKeys.push_back(std::make_unique<TVdbCandidateKeyDef>(
          key.GetName(), key.IsPrimary(), NewNames(key.GetColumnNames())));
    }
    for (int i = 0; i < definition.Checks().Count(); ++i) {
      if (!IsDropped(definition.Checks()[i])) {
        // Checks are cloned as they are, with no name mapping done here.
        creation.Checks.push_back(definition.Checks()[i].Clone());
      }
    }
    for (int i = 0; i < definition.ForeignKeyDefs().Count(); ++i) {
      const TVdbForeignKeyDef& key = definition.ForeignKeyDefs()[i];
      if (IsDropped(key)) continue;
      // The child columns are mapped to new names; the parent table, its columns and the actions
      // stay as they were.
      creation.ForeignKeys.push_back(std::make_unique<TVdbForeignKeyDef>(
          key.GetName(), NewNames(key.GetColumnNames()), key.GetParentTableName(),
          key.GetParentColumnNames(), key.GetUpdateAction(), key.GetDeleteAction()));
    }
    // Constraints the statement adds come after the kept ones, cloned from the statement.
    const TVdbSqlConstraints& added = FCommand.Constraints();
    for (const auto& key : added.FCandidateKeys) creation.CandidateKeys.push_back(key->Clone());
    for (const auto& key : added.FForeignKeys) creation.ForeignKeys.push_back(key->Clone());
    for (const auto& check : added.FCheckConstraints) {
      creation.Checks.push_back(VdbSqlCheckDef(*check));
    }
  }

  // An index over a column that goes goes with it. The index of a named key is the key's.
  void TakeUserIndexes(TVdbTableCreation& creation) const {
    for (int i = 0; i < FTable.IndexCount(); ++i) {
      const TVdbTableIndex& index = FTable.Index(i);
      // Only user indexes count, and those named like a candidate key are skipped because
      // TakeConstraints already brings the key, which brings its index.
      if (index.File().Kind() != tikUser ||
          FTable.Definition().KeyDefs().FindByName(index.Name()) >= 0) {
        continue;
      }
      const std::unique_ptr<TVdbSortDef> definition =
          TVdbTableIndex::SortDefinition(index.File().IndexDef(), index.Name(), FTable.Level());
      // A calculated index is kept whatever columns it uses; a plain one goes when any of its
      // columns is dropped.
      if (!definition->IsCalculated() && !KeepsColumns(*definition)) continue;
      // The specification is rebuilt from FNames so renamed columns appear under their new names;
      // uniqueness stays.
      creation.Indexes.push_back({index.Name(),
                                  definition->CalcSpecification(FNames, true, false, 1, false),
                                  definition->IsUnique()});
    }
  }

  const TVdbBaseTable& FTable;
  const TVdbSqlAlterTableCommand& FCommand;
  // The new table's columns in order, built by TakeColumns and ApplyColumnActions.
  std::vector<TAlteredColumn> FColumns;
  // The old columns in old order, renamed by NameKeptColumns to their final names.
  TVdbColumnDefs FNames;
  // Indexed by old column number minus 1; true when that old column survives.
  std::vector<bool> FKept;
  // Set by any RENAME; RenameInDisplayIndex does nothing while it is false.
  bool FRenamed = false;
};

}  // namespace

TVdbTableAlteration VdbTableAlteration(const TVdbBaseTable& table,
                                       const TVdbSqlAlterTableCommand& command) {
  // A fresh TAlteration per call, so no state carries over between statements.
  return TAlteration(table, command).Make();
}

}  // namespace vdb
