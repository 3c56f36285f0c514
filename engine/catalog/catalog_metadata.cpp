// The built-in metadata tables ("sys_UserTables" and the others) of a catalog that keeps no
// catalog tables of its own: scratch tables filled, when opened, with the description of
// the stored tables open in the catalog. And the catalog tables of a managed database.
#include <unistd.h>

#include <array>
#include <functional>
#include <variant>

#include "engine/catalog/catalog.h"
#include "engine/catalog/catalog_run.h"
#include "engine/catalog/services.h"
#include "engine/definitions/field_spec.h"
#include "engine/definitions/table_creation.h"
#include "engine/relation/table_index.h"
#include "platform/os/format.h"
#include "platform/os/paths.h"
#include "platform/os/text.h"

namespace vdb {
namespace {

// Applied instead of rrAll when a metadata table is opened in OpenMetadataTable.
constexpr uint16_t kMetadataRights = 0x0109;  // exclusive use, append, create index
// Length of every text column of a metadata table; longer texts are cut to this many characters
// before they are stored.
constexpr int32_t kNameLength = 255;
constexpr std::u16string_view kUserTables = u"sys_UserTables";
constexpr std::u16string_view kUserColumns = u"sys_UserColumns";

using TValue = std::variant<std::u16string, int32_t>;
using TRow = std::vector<TValue>;

// One column of a metadata table: Text picks a wide-string column of kNameLength characters,
// otherwise a 32-bit integer column, and every column is created nullable.
struct TMetadataColumn {
  const char16_t* Name;
  bool Text;
};

// A metadata table: its columns, and the rows it holds for one described table.
struct TMetadataTable {
  const char16_t* Name;
  std::vector<TMetadataColumn> Columns;
  // Appends zero or more rows for one stored table; each row holds one value per entry of Columns,
  // in the same order, and each value's alternative must match that column's Text flag, because
  // OpenMetadataTable picks the setter by the value and not by the column.
  std::function<void(TVdbBaseTable& table, std::vector<TRow>& rows)> Describe;
};

// Candidate keys are either primary or unique; this text goes into CONSTRAINT_TYPE beside CHECK
// and FOREIGN KEY.
std::u16string KeyType(const TVdbCandidateKeyDef& key) {
  return key.IsPrimary() ? u"PRIMARY KEY" : u"UNIQUE";
}

// Exactly one row per table, in the column order of sys_UserTables: name, level, record count,
// capacity, collation name.
void DescribeTable(TVdbBaseTable& table, std::vector<TRow>& rows) {
  const TVdbTableDefinition& def = table.Definition();
  rows.push_back({table.StdName(), int32_t{table.Level()}, table.RecordCount(), def.GetCapacity(),
                  def.GetCollationName()});
}

// One row per column, numbered from 1 both as the field number given to VdbGetFieldSpec and as
// ORDINAL_POSITION; NULLABLE is 1 when the column carries coNullable, else 0.
void DescribeColumns(TVdbBaseTable& table, std::vector<TRow>& rows) {
  const TVdbColumnDefs& columns = table.ColumnDefs();
  for (int i = 0; i < columns.Count(); ++i) {
    const std::unique_ptr<TVdbColumnDef> column = columns.At(i).Clone();
    const TVdbFieldSpec spec =
        VdbGetFieldSpec(*column, static_cast<uint16_t>(i + 1), table.Level());
    rows.push_back({table.StdName(), spec.Name, int32_t{i + 1}, int32_t{spec.FldType},
                    static_cast<int32_t>(spec.Param),
                    int32_t{(column->GetOptions() & coNullable) != 0 ? 1 : 0}});
  }
}

// Rows come grouped by kind: candidate keys first, then checks, then foreign keys; a table with
// none of them adds no rows.
void DescribeConstraints(TVdbBaseTable& table, std::vector<TRow>& rows) {
  const TVdbTableDefinition& def = table.Definition();
  for (int i = 0; i < def.KeyDefs().Count(); ++i) {
    rows.push_back({table.StdName(), def.KeyDefs()[i].GetName(), KeyType(def.KeyDefs()[i])});
  }
  for (int i = 0; i < def.Checks().Count(); ++i) {
    rows.push_back({table.StdName(), def.Checks()[i].GetName(), std::u16string(u"CHECK")});
  }
  for (int i = 0; i < def.ForeignKeyDefs().Count(); ++i) {
    rows.push_back(
        {table.StdName(), def.ForeignKeyDefs()[i].GetName(), std::u16string(u"FOREIGN KEY")});
  }
}

// One row per column of every candidate key and foreign key, with ORDINAL_POSITION restarting at 1
// for each constraint; checks have no key columns and add nothing. Example: a key K over A and B
// on table T gives (T, K, A, 1) and (T, K, B, 2).
void DescribeKeyColumns(TVdbBaseTable& table, std::vector<TRow>& rows) {
  const TVdbTableDefinition& def = table.Definition();
  auto add = [&](const std::u16string& constraint, const std::vector<std::u16string>& names) {
    for (size_t i = 0; i < names.size(); ++i) {
      rows.push_back({table.StdName(), constraint, names[i], static_cast<int32_t>(i + 1)});
    }
  };
  for (int i = 0; i < def.KeyDefs().Count(); ++i) {
    add(def.KeyDefs()[i].GetName(), def.KeyDefs()[i].GetColumnNames());
  }
  for (int i = 0; i < def.ForeignKeyDefs().Count(); ++i) {
    add(def.ForeignKeyDefs()[i].GetName(), def.ForeignKeyDefs()[i].GetColumnNames());
  }
}

void DescribeChecks(TVdbBaseTable& table, std::vector<TRow>& rows) {
  const TVdbTableDefinition& def = table.Definition();
  for (int i = 0; i < def.Checks().Count(); ++i) {
    rows.push_back(
        {table.StdName(), def.Checks()[i].GetName(), def.Checks()[i].GetCondition().GetSource()});
  }
}

// REFERENCED_COLUMNS joins the parent column names with commas and no spaces, so A and B give
// "A,B"; the update and delete actions are stored as their integer values.
void DescribeReferences(TVdbBaseTable& table, std::vector<TRow>& rows) {
  const TVdbTableDefinition& def = table.Definition();
  for (int i = 0; i < def.ForeignKeyDefs().Count(); ++i) {
    const TVdbForeignKeyDef& key = def.ForeignKeyDefs()[i];
    std::u16string columns;
    for (const std::u16string& name : key.GetParentColumnNames()) {
      columns += (columns.empty() ? u"" : u",") + name;
    }
    rows.push_back({table.StdName(), key.GetName(), key.GetParentTableName(), columns,
                    static_cast<int32_t>(key.GetUpdateAction()),
                    static_cast<int32_t>(key.GetDeleteAction())});
  }
}

// Rebuilds the sort definition of index i from its index file's definition, its name and the table
// level, owned by the caller; both index describers go through it so they read the same
// definition.
std::unique_ptr<TVdbSortDef> SortDefinition(TVdbBaseTable& table, int i) {
  const TVdbTableIndex& index = table.Index(i);
  return TVdbTableIndex::SortDefinition(index.File().IndexDef(), index.Name(), table.Level());
}

// One row per index, IS_UNIQUE as 1 or 0 and SPECIFICATION as the text CalcSpecification derives
// from the sort definition against the table's columns.
void DescribeIndexes(TVdbBaseTable& table, std::vector<TRow>& rows) {
  for (int i = 0; i < table.IndexCount(); ++i) {
    const std::unique_ptr<TVdbSortDef> def = SortDefinition(table, i);
    rows.push_back({table.StdName(), table.Index(i).Name(), int32_t{def->IsUnique() ? 1 : 0},
                    def->CalcSpecification(table.ColumnDefs(), true, false, 0, false)});
  }
}

// One row per sort item of every index; position restarts at 1 for each index because it is
// declared inside the loop and pre-incremented. A column number with no definition shows as "?"
// rather than failing.
void DescribeIndexColumns(TVdbBaseTable& table, std::vector<TRow>& rows) {
  for (int i = 0; i < table.IndexCount(); ++i) {
    const std::unique_ptr<TVdbSortDef> def = SortDefinition(table, i);
    int32_t position = 0;
    for (const TVdbSortItem& item : def->Items()) {
      const TVdbColumnDef* column = table.ColumnDefs().ByNo(item.ColumnNo);
      rows.push_back({table.StdName(), table.Index(i).Name(),
                      column != nullptr ? column->GetName() : std::u16string(u"?"), ++position,
                      int32_t{item.Descending ? 1 : 0}});
    }
  }
}

// Built once, on first call, as a function-local static; its eight entries fix both the names
// recognised as metadata tables and the column layout each is created with.
const std::array<TMetadataTable, 8>& MetadataTables() {
  static const std::array<TMetadataTable, 8> tables = {{
      {u"sys_UserTables",
       {{u"TABLE_NAME", true},
        {u"TABLE_LEVEL", false},
        {u"RECORD_COUNT", false},
        {u"CAPACITY", false},
        {u"COLLATION_NAME", true}},
       DescribeTable},
      {u"sys_UserColumns",
       {{u"TABLE_NAME", true},
        {u"COLUMN_NAME", true},
        {u"ORDINAL_POSITION", false},
        {u"DATA_TYPE", false},
        {u"TYPE_PARAM", false},
        {u"NULLABLE", false}},
       DescribeColumns},
      {u"sys_UserTableConstraints",
       {{u"TABLE_NAME", true}, {u"CONSTRAINT_NAME", true}, {u"CONSTRAINT_TYPE", true}},
       DescribeConstraints},
      {u"sys_UserKeyColumns",
       {{u"TABLE_NAME", true},
        {u"CONSTRAINT_NAME", true},
        {u"COLUMN_NAME", true},
        {u"ORDINAL_POSITION", false}},
       DescribeKeyColumns},
      {u"sys_UserCheckConstraints",
       {{u"TABLE_NAME", true}, {u"CONSTRAINT_NAME", true}, {u"CHECK_CLAUSE", true}},
       DescribeChecks},
      {u"sys_UserReferentialConstraints",
       {{u"TABLE_NAME", true},
        {u"CONSTRAINT_NAME", true},
        {u"REFERENCED_TABLE_NAME", true},
        {u"REFERENCED_COLUMNS", true},
        {u"UPDATE_RULE", false},
        {u"DELETE_RULE", false}},
       DescribeReferences},
      {u"sys_UserIndexes",
       {{u"TABLE_NAME", true},
        {u"INDEX_NAME", true},
        {u"IS_UNIQUE", false},
        {u"SPECIFICATION", true}},
       DescribeIndexes},
      {u"sys_UserIndexColumns",
       {{u"TABLE_NAME", true},
        {u"INDEX_NAME", true},
        {u"COLUMN_NAME", true},
        {u"ORDINAL_POSITION", false},
        {u"IS_DESCENDING", false}},
       DescribeIndexColumns},
  }};
  return tables;
}

// Linear search over the eight entries by kx::SameTextAscii; nullptr when the name is none of
// them.
const TMetadataTable* FindMetadataTable(std::u16string_view name) {
  for (const TMetadataTable& table : MetadataTables()) {
    if (kx::SameTextAscii(name, table.Name)) return &table;
  }
  return nullptr;
}

// True for any name starting with sys_ as kx::SameTextAscii compares it; names shorter than four
// characters never match. Both the catalog tables and the metadata tables fall under it.
bool IsSystemName(std::u16string_view name) {
  return name.size() >= 4 && kx::SameTextAscii(name.substr(0, 4), u"sys_");
}

}  // namespace

// Both sys_UserTables and sys_UserColumns must exist with the same extension, tried as .vdbt then
// .dat; sys_UserTables.vdbt beside sys_UserColumns.dat gives false.
bool TVdbCatalog::HoldsCatalogTables() {
  TkvFileSystem& fs = DataFileSystem();
  for (const std::u16string_view ext : {u".vdbt", u".dat"}) {
    if (fs.FileExists(std::u16string(kUserTables) + std::u16string(ext)) &&
        fs.FileExists(std::u16string(kUserColumns) + std::u16string(ext))) {
      return true;
    }
  }
  return false;
}

// Opens the two catalog tables, marks the catalog managed, then opens every table sys_UserTables
// lists that is not open yet; a failed read throws with that table's own error and ends the whole
// call.
void TVdbCatalog::OpenManagedTables() {
  const std::lock_guard lock(FRelationListSync);
  const int tables = OpenTableLocked(kUserTables, {}, rrAll, false, false);
  OpenTableLocked(kUserColumns, {}, rrAll, false, false);
  FManagementLevel = tmlManaged;
  std::vector<std::u16string> names;
  {
    TVdbBaseTable& list = *FRelations[static_cast<size_t>(tables)].Table;
    // Find gives a 0-based position while column numbers are 1-based; without a TABLE_NAME column
    // the first column is read instead.
    const int found = list.ColumnDefs().Find(u"TABLE_NAME");
    const int columnNo = found >= 0 ? found + 1 : 1;
    std::vector<uint8_t> record(static_cast<size_t>(list.RecordSize()));
    for (int32_t recNo = 1; recNo <= list.RecordCount(); ++recNo) {
      if (list.ReadRecord(recNo, record.data()) < 0) {
        throw EVdbEngine(list.LastError(), list.LastErrorMessage());
      }
      std::u16string name;
      // Records whose name cannot be read as text, or is empty, are skipped.
      if (list.ColumnAccess().GetAsStringW(record.data(), columnNo, name) && !name.empty()) {
        names.push_back(std::move(name));
      }
    }
  }
  // Opening starts only after the whole list is read; a name already open, such as a duplicate
  // entry, is not opened twice.
  for (const std::u16string& name : names) {
    if (FindRltnIdxLocked(name) == 0) OpenTableLocked(name, {}, rrAll, false, false);
  }
}

bool TVdbCatalog::IsMetadataTableName(std::u16string_view name) {
  return FindMetadataTable(name) != nullptr;
}

// Each process and client gets its own directory, e.g. pid 4242 and client handle 3 give
// VdbMeta_4242_3, placed under the private directory when one is set and otherwise left relative.
std::u16string TVdbCatalog::MetadataDirectory() const {
  const std::u16string own =
      kx::Format(u"VdbMeta_%d_%d", {static_cast<int64_t>(getpid()), FClientHdl});
  const std::u16string& dir = FServices.PrivateDir();
  return dir.empty() ? own : kx::IncludeTrailingDelimiter(dir) + own;
}

// name must be one IsMetadataTableName accepts. Each call builds a new scratch table: it gathers
// the rows first, creates the table fresh in MetadataDirectory, opens it as temporary and appends
// the rows.
int TVdbCatalog::OpenMetadataTable(std::u16string_view name) {
  const TMetadataTable& meta = *FindMetadataTable(name);
  // The rows describe the stored tables open now, the metadata tables aside.
  std::vector<TRow> rows;
  // Slots are numbered from 1 up to FSlotCount; empty and closed slots are passed over, and system
  // names keep the catalog and metadata tables out of their own description.
  for (int i = 1; i <= FSlotCount; ++i) {
    TVdbBaseTable* table = FRelations[static_cast<size_t>(i)].Table;
    if (table != nullptr && table->IsOpen() && !IsSystemName(table->StdName())) {
      meta.Describe(*table, rows);
    }
  }
  TkvFileSystem& fs = DataFileSystem();
  const std::u16string dir = MetadataDirectory();
  // The directory is created on first use; failure raises error 141 with its path.
  if (!fs.DirectoryExists(dir) && !fs.CreateDir(dir)) VdbRaise(141, {dir});
  TVdbTableCreation creation;
  creation.StorageName = kx::IncludeTrailingDelimiter(dir) + meta.Name;
  for (const TMetadataColumn& column : meta.Columns) {
    TVdbColumnRequest request;
    request.Name = column.Name;
    request.ColumnType = column.Text ? dtWideString : dtInteger;
    request.MaxLength = column.Text ? kNameLength : 0;
    // Every column is nullable, so a column a row gives no value stays null.
    request.Options = coNullable;
    creation.Columns.push_back(std::move(request));
  }
  const std::unique_ptr<TVdbTableDefinition> definition = VdbDefineTableOrRaise(creation);
  // A metadata table left by a program of the same number that ended without closing it.
  if (fs.FileExists(definition->GetFileName())) fs.DeleteFile(definition->GetFileName());
  CreateTableFiles(*definition, {});
  const int rltnIdx = OpenTableLocked(definition->GetFileName(), {}, kMetadataRights, true, true);
  TSlot& slot = FRelations[static_cast<size_t>(rltnIdx)];
  // Both the slot and the table are marked temporary; once the relation is closed its file no
  // longer exists, as the tests check.
  slot.Temporary = true;
  slot.Table->SetTemporary(true);
  TVdbBaseTable& table = *slot.Table;
  std::vector<uint8_t> record(static_cast<size_t>(table.RecordSize()));
  const TVdbColumnAccess columns = table.ColumnAccess();
  for (const TRow& row : rows) {
    // Each row starts from a freshly initialised record, so values of the previous row never carry
    // over.
    table.InitRecord(record.data(), false);
    for (size_t i = 0; i < row.size(); ++i) {
      const int columnNo = static_cast<int>(i + 1);
      if (const auto* text = std::get_if<std::u16string>(&row[i])) {
        // Texts longer than kNameLength are cut to their first 255 characters, e.g. a
        // 300-character check clause.
        columns.SetWideString(record.data(), columnNo, text->substr(0, kNameLength));
      } else {
        columns.SetInt32(record.data(), columnNo, std::get<int32_t>(row[i]));
      }
    }
    if (table.AppendRecord(record.data(), {}) < 0) {
      throw EVdbEngine(table.LastError(), table.LastErrorMessage());
    }
  }
  return rltnIdx;
}

}  // namespace vdb
