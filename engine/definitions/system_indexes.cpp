/*
 * Derives the indexes a table needs from its definition: candidate keys, the record-id and display
 * indexes, link indexes and foreign-key indexes, in that order. TBuilder holds one resolver over
 * the table's columns. Each Add resolves and checks a specification, appends an entry to the
 * shared TVdbSystemIndexes and answers its position. Positions stored in PrimaryIndex,
 * RecordIdIndex and DisplayIndex stay valid because later entries are only appended. The first
 * error ends the whole run with its negated code; a foreign key whose index already exists is the
 * one case that is skipped.
 */
#include "engine/definitions/system_indexes.h"

#include "engine/definitions/index_resolver.h"
#include "platform/os/format.h"
#include "storage/fs/table_file_names.h"

namespace vdb {

namespace {

// Link indexes are named by their ordinal, 1 through this number.
constexpr int kMaxLinkIndexes = 9;

class TBuilder {
 public:
  TBuilder(const TVdbTableDefinition& table, TVdbExpressionFactory* factory, TVdbErrorSink& errors,
           TVdbSystemIndexes& indexes)
      : FTable(table), FResolver(table.Columns(), factory), FErrors(errors), FIndexes(indexes) {}

  // Resolves specification into a new entry; answers its position, or the negated error.
  int Add(TVdbSystemIndexRole role, std::u16string name, std::u16string_view specification,
          bool unique, int source, std::u16string legacyExtension = {}) {
    auto def = std::make_unique<TVdbSortDef>(std::move(name));
    // Both calls answer 0 or a negated error code, which Add passes on unchanged.
    int result = FResolver.CalcIndexDefinition(specification, unique, *def, FErrors);
    if (result == 0) result = FResolver.CheckIndexDefinition(*def, FErrors);
    if (result != 0) return result;
    // A foreign key whose definition an earlier entry or a user index already has gets no entry;
    // -kSkipped tells the caller this apart from an error.
    if (role == sirForeignKey && IsKnown(*def)) return -kSkipped;
    TVdbSystemIndex index;
    index.Role = role;
    index.IsPrimary = role == sirPrimaryKey;
    index.Source = source;
    // Only below level 4 is an index its own file named with this extension.
    index.LegacyExtension = FTable.GetLevel() < 4 ? std::move(legacyExtension) : std::u16string();
    index.Definition = std::move(def);
    FIndexes.Indexes.push_back(std::move(index));
    return static_cast<int>(FIndexes.Indexes.size()) - 1;
  }

  static constexpr int kSkipped = 100000;

 private:
  // Equals is asked without reversal, so an index that would have to be read backwards does not
  // count as the same; the reverse result is ignored.
  bool IsKnown(const TVdbSortDef& def) const {
    bool reverse = false;
    for (const TVdbSystemIndex& index : FIndexes.Indexes) {
      if (index.Definition->Equals(def, false, reverse)) return true;
    }
    const TVdbNamedDefs<TVdbSortDef>& user = FTable.Indexes();
    for (int i = 0; i < user.Count(); ++i) {
      if (user[i].Equals(def, false, reverse)) return true;
    }
    return false;
  }

  const TVdbTableDefinition& FTable;
  const TVdbIndexResolver FResolver;
  TVdbErrorSink& FErrors;
  TVdbSystemIndexes& FIndexes;
};

// The braced form names any column, whether or not its name reads as a plain identifier.
std::u16string ColumnSpec(const TVdbColumnDef& column) {
  return u"${" + column.GetName() + u"}";
}

}  // namespace

int VdbCalcSystemIndexes(const TVdbTableDefinition& table, TVdbExpressionFactory* factory,
                         TVdbErrorSink& errors, TVdbSystemIndexes& indexes) {
  // Earlier contents and positions are dropped; a failed run leaves the entries made before the
  // error.
  indexes = TVdbSystemIndexes{};
  TBuilder builder(table, factory, errors, indexes);
  const TVdbColumnDefs& columns = table.Columns();

  const TVdbNamedDefs<TVdbCandidateKeyDef>& keys = table.KeyDefs();
  for (int i = 0; i < keys.Count(); ++i) {
    const TVdbCandidateKeyDef& key = keys[i];
    std::u16string name = key.GetName();
    // The default number is the key's position among all keys plus one, so an unnamed third key is
    // "sys_Unique3" even when the first two are named.
    if (name.empty()) {
      name = key.IsPrimary() ? std::u16string(kSysIndexPrimary)
                             : kx::Format(u"%s%d", {kSysUniquePrefix, i + 1});
    }
    const int position = builder.Add(key.IsPrimary() ? sirPrimaryKey : sirUniqueKey,
                                     std::move(name), key.GetKeySpec(), true, i);
    if (position < 0) return position;
    // Only the first primary key is recorded as PrimaryIndex.
    if (key.IsPrimary() && indexes.PrimaryIndex < 0) indexes.PrimaryIndex = position;
  }

  const int recordIdColumn = table.GetRecordIdColumn();
  if (recordIdColumn >= 0) {
    // The column at GetRecordIdColumn is read as a TVdbRecordIdColumnDef for its display index
    // specification.
    const auto& recordId = static_cast<const TVdbRecordIdColumnDef&>(columns.At(recordIdColumn));
    indexes.RecordIdIndex =
        builder.Add(sirRecordId, std::u16string(kSysIndexRecordId), ColumnSpec(recordId), true,
                    recordIdColumn, std::u16string(kLegacyRecordIdIndexExt));
    if (indexes.RecordIdIndex < 0) return indexes.RecordIdIndex;
    if (!recordId.GetIndexSpec().empty()) {
      indexes.DisplayIndex =
          builder.Add(sirDisplay, std::u16string(kSysIndexId), recordId.GetIndexSpec(),
                      table.GetUniqueIds(), recordIdColumn, std::u16string(kLegacyIdIndexExt));
      if (indexes.DisplayIndex < 0) return indexes.DisplayIndex;
    } else {
      // Without its own specification the display order reuses an existing entry: the primary
      // index when there is one, else "sys_Inr". No index is added.
      indexes.DisplayIndex =
          indexes.PrimaryIndex >= 0 ? indexes.PrimaryIndex : indexes.RecordIdIndex;
    }
  }

  int links = 0;
  // links counts only Link columns that get an index, so the names run 1, 2, 3 regardless of
  // column positions; once nine exist the later columns are not examined.
  for (int i = 0; i < columns.Count() && links < kMaxLinkIndexes; ++i) {
    const TVdbColumnDef& column = columns.At(i);
    if (column.GetColumnType() != dtLink || (column.GetOptions() & coNoLinkIndex) != 0) continue;
    ++links;
    const int position = builder.Add(sirLink, SysLinkIndexName(links), ColumnSpec(column), false, i,
                                     LegacyLinkIndexExt(links));
    if (position < 0) return position;
  }

  const TVdbNamedDefs<TVdbForeignKeyDef>& foreignKeys = table.ForeignKeyDefs();
  for (int i = 0; i < foreignKeys.Count(); ++i) {
    const TVdbForeignKeyDef& key = foreignKeys[i];
    const std::u16string keyName =
        key.GetName().empty() ? kx::Format(u"FK%d", {i + 1}) : key.GetName();
    // The name gets the prefix either way; e.g. an unnamed second foreign key becomes the prefix +
    // "FK2".
    const int position = builder.Add(sirForeignKey, std::u16string(kSysForeignKeyPrefix) + keyName,
                                     VdbColumnNamesSpec(key.GetColumnNames()), false, i);
    // A skipped foreign key continues the loop; any other negative value ends the run.
    if (position < 0 && position != -TBuilder::kSkipped) return position;
  }
  return 0;
}

}  // namespace vdb
