// The table component: opening its table, its order and indexes, and emptying it.
#include "dataset/components/vdb_table.h"

#include "dataset/calls/status.h"
#include "dataset/components/velmora_errors.h"
#include "platform/locale/text_case.h"

namespace kx::dataset {
namespace {

// Strips at most one trailing ".ind" or ".vdbi", comparing upper-cased, so "JALAPA.vdbi" and
// "JALAPA.VDBI" both become "JALAPA"; other names come back unchanged.
std::u16string WithoutIndexExtension(std::u16string name) {
  for (const std::u16string_view extension :
       {std::u16string_view(u".ind"), std::u16string_view(u".vdbi")}) {
    // The name must be strictly longer than the extension, so the substring stays in range and a
    // bare ".ind" is not cut down to an empty name.
    if (name.size() > extension.size() &&
        locale::ToUpper(std::u16string_view(name).substr(name.size() - extension.size())) ==
            locale::ToUpper(extension)) {
      name.resize(name.size() - extension.size());
      // Only the first matching extension is removed: "X.vdbi.ind" becomes "X.vdbi".
      break;
    }
  }
  return name;
}

}  // namespace

TVdbTable::TVdbTable() {
  // The master link reports through these two callbacks: a changed master re-links the cursor, and
  // a disabled one drops the link.
  FMasterLink.OnMasterChange = [this] { MasterChanged(); };
  FMasterLink.OnMasterDisable = [this] { MasterDisabled(); };
}

TVdbTable::~TVdbTable() {
  // Closing here releases the cursor while the table's own members still exist.
  Close();
}

void TVdbTable::SetTableName(std::u16string name) {
  // The table name can change only while the table is closed; the read-only and exclusive setters
  // below follow the same rule.
  CheckInactive();
  FTableName = std::move(name);
}

void TVdbTable::SetReadOnly(bool value) {
  CheckInactive();
  FReadOnly = value;
}

void TVdbTable::SetExclusive(bool value) {
  CheckInactive();
  FExclusive = value;
}

// ---- Opening ---------------------------------------------------------------------------------

int32_t TVdbTable::OpenCursorHandle() {
  TVdbDatabase& database = *Database();
  // An empty table name is refused before the engine is asked, and the message names the
  // component.
  if (FTableName.empty()) data::DatabaseErrorFmt(msg::kNoTableName, {Name()});
  const bool force = FOpenMode == tomForce;
  // The first attempt asks for every access right, with the exclusivity and flush mode of the
  // component.
  int relation = database.OpenRelation(
      FTableName, FPassword, force, database.AccessWord(kAllAccessRights, FExclusive, FFlushMode));
  // The retry asks for no rights, and happens only for the cannot-open status. A table that is
  // read-only, or whose database is, gets no retry: its first failure is final.
  if (relation == vdb::vsCannotOpenTable && !FReadOnly && !database.ReadOnly()) {
    // A table that cannot be written opens for reading.
    relation = database.OpenRelation(FTableName, FPassword, force,
                                     database.AccessWord(0, FExclusive, FFlushMode));
  }
  // Relation numbers below 1 are engine statuses, whether they come from the first attempt or from
  // the retry.
  if (relation < 1) RaiseStatus(Format(msg::kOpeningTable, {FTableName}), relation);
  // The relation handle is kept for the table-info, index and link calls that follow.
  FRltnHdl = static_cast<int16_t>(relation);
  const std::u16string cursorName =
      Name().empty() ? std::u16string(u"VCLTable_") : u"VCLTable_For_" + FTableName;
  const int32_t handle = vdb::VdbTableCreate(database.Handle(), FRltnHdl, cursorName);
  // A handle of zero or below is a status, not a cursor.
  if (handle <= 0) RaiseStatus(Format(msg::kOpeningVelmoraTable, {FTableName}), handle);
  return handle;
}

void TVdbTable::AfterCursorOpened() {
  vdb::TVdbTableInfo info;
  Check(Format(msg::kOpeningVelmoraTable, {FTableName}),
        vdb::VdbRltnGetTableInfo(SessionHdl(), FRltnHdl, info));
  FCollation = info.Collation;
  FEncryptionMethod = info.EncryptionMethod;
  FCapacity = info.Capacity;
  // A component set read-only cannot modify, even when its relation was opened with every right;
  // EmptyTable relies on this.
  if (FReadOnly) SetCanModify(false);
  // Zero means a key buffer fixes all key fields, so counts left from an earlier opening are
  // dropped.
  FKeyFieldCounts = {};
  // The index list is reread before the order is chosen and the master is linked, and both of
  // those steps use the active index.
  RefreshIndexDefs();
  SelectIndexOfCursor();
  if (FMasterLink.Active()) LinkToMaster();
}

void TVdbTable::SelectIndexOfCursor() {
  // A field list takes precedence over an index name, though the setters clear one whenever the
  // other is set.
  if (!FIndexFieldNames.empty()) {
    SwitchSortOrder(FIndexFieldNames);
  } else if (!FIndexName.empty()) {
    SwitchIndex(FIndexName);
  }
}

// ---- Indexes ---------------------------------------------------------------------------------

void TVdbTable::RefreshIndexDefs() {
  // Clearing first means a failure part-way through leaves only the descriptors read so far.
  FIndexDefs.clear();
  const int16_t session = SessionHdl();
  const int count = Check(Format(msg::kOpeningVelmoraTable, {FTableName}),
                          vdb::VdbRltnGetNumIndexes(session, FRltnHdl));
  for (int i = 0; i < count; ++i) {
    // Each index number from 0 to count-1 fills a fresh descriptor appended to the list, so the
    // list keeps the engine's order.
    Check(Format(msg::kOpeningVelmoraTable, {FTableName}),
          vdb::VdbRltnGetIndexDesc(session, FRltnHdl, i, FIndexDefs.emplace_back()));
  }
}

// Opens only the relation, through OpenDatabase, with no cursor and no read-only retry;
// GetIndexNames uses it while the table is closed.
int16_t TVdbTable::RelationForIndexes() {
  TVdbDatabase& database = OpenDatabase();
  if (FTableName.empty()) data::DatabaseErrorFmt(msg::kNoTableName, {Name()});
  const int relation =
      database.OpenRelation(FTableName, FPassword, FOpenMode == tomForce,
                            database.AccessWord(kAllAccessRights, FExclusive, FFlushMode));
  if (relation < 1) RaiseStatus(Format(msg::kOpeningTable, {FTableName}), relation);
  FRltnHdl = static_cast<int16_t>(relation);
  return FRltnHdl;
}

void TVdbTable::GetIndexNames(std::vector<std::u16string>& list) {
  list.clear();
  // A closed table opens its database only long enough to read the index descriptors, which then
  // stay in FIndexDefs. An open table answers from the list read when it opened.
  if (!Active()) {
    try {
      RelationForIndexes();
      RefreshIndexDefs();
    } catch (...) {
      // The database is released on failure too, before the error goes on.
      ReleaseDatabase();
      throw;
    }
    ReleaseDatabase();
  }
  for (const vdb::TVdbIndexDesc& desc : FIndexDefs) list.push_back(desc.Name);
}

void TVdbTable::SwitchIndex(const std::u16string& name) {
  // The extension is stripped before the engine sees the name, so "JALAPA.vdbi" selects "JALAPA".
  const int result = vdb::VdbTableSetIndex(Handle(), WithoutIndexExtension(name), false);
  if (result == vdb::vsIndexDoesNotExist) {
    // The missing-index status gets the plain message with the component prefix, as in
    // "tbl_Recept: The index NINCS does not exist".
    data::DatabaseErrorFmt(msg::kIndexDoesNotExist, {name}, this);
  }
  // Any other negative status is raised with the same text plus the status.
  if (result < 0) RaiseStatus(Format(msg::kIndexDoesNotExist, {name}), result);
}

void TVdbTable::SwitchSortOrder(const std::u16string& names) {
  // A list such as "NEV;JALAPA" is turned into the engine's field-list specification.
  const int result = vdb::VdbTableSetSortOrder(Handle(), vdb::VdbFieldListSpecification(names));
  if (result == vdb::vsIndexDoesNotExist) {
    data::DatabaseErrorFmt(msg::kIndexDoesNotExist, {names}, this);
  }
  if (result < 0) RaiseStatus(Format(msg::kIndexDoesNotExist, {names}), result);
}

void TVdbTable::SetIndexName(std::u16string name) {
  // Setting the same name returns at once, so bound sources see no data change.
  if (name == FIndexName) return;
  if (!Active()) {
    // While closed, the name is only stored; it is checked when AfterCursorOpened selects it.
    FIndexFieldNames.clear();
    FIndexName = std::move(name);
    return;
  }
  CheckBrowseMode();
  // The order changes around the record shown.
  UpdateCursorPos();
  // The engine switch comes before the name is stored, so a failing switch leaves IndexName
  // unchanged.
  SwitchIndex(name.empty() ? std::u16string() : name);
  FIndexFieldNames.clear();
  FIndexName = std::move(name);
  // Resync(0) rebuilds the buffers around the cursor position saved above, so the shown record
  // stays current in the new order.
  Resync(0);
}

void TVdbTable::SetIndexFieldNames(std::u16string names) {
  if (names == FIndexFieldNames) return;
  if (!Active()) {
    FIndexName.clear();
    FIndexFieldNames = std::move(names);
    return;
  }
  CheckBrowseMode();
  UpdateCursorPos();
  if (names.empty()) {
    // An empty field list goes through SwitchIndex with an empty name.
    SwitchIndex({});
  } else {
    SwitchSortOrder(names);
  }
  FIndexName.clear();
  FIndexFieldNames = std::move(names);
  Resync(0);
}

std::u16string TVdbTable::ActiveIndexName() const {
  // IndexName wins, and is returned without its extension.
  if (!FIndexName.empty()) return WithoutIndexExtension(FIndexName);
  if (FIndexFieldNames.empty() || !Active()) return {};
  std::u16string realName;
  // The engine resolves which index serves the field list. Any failure yields an empty name rather
  // than an error.
  if (vdb::VdbRltnGetRealIndexName(SessionHdl(), FRltnHdl, FIndexFieldNames, realName) < 0) {
    return {};
  }
  return realName;
}

// Finds the descriptor of the active index by case-insensitive name, falling back to the engine's
// real name. It then maps its 1-based column numbers to fields: ColumnNos {1} gives the field of
// FieldDefs()[0].
std::vector<data::TField*> TVdbTable::IndexKeyFields() const {
  const std::u16string name = ActiveIndexName();
  if (name.empty()) data::DatabaseError(msg::kNeedsActiveIndex, this);
  const vdb::TVdbIndexDesc* found = nullptr;
  auto find = [&](std::u16string_view indexName) {
    for (const vdb::TVdbIndexDesc& desc : FIndexDefs) {
      if (locale::ToUpper(desc.Name) == locale::ToUpper(indexName)) return &desc;
    }
    return static_cast<const vdb::TVdbIndexDesc*>(nullptr);
  };
  found = find(name);
  if (found == nullptr) {
    std::u16string realName;
    if (vdb::VdbRltnGetRealIndexName(SessionHdl(), FRltnHdl, name, realName) >= 0) {
      found = find(realName);
    }
  }
  if (found == nullptr) data::DatabaseErrorFmt(msg::kIndexDoesNotExist, {name}, this);
  std::vector<data::TField*> fields;
  for (const int columnNo : found->ColumnNos) {
    // Column numbers outside 1..Count raise the same error as a missing index.
    if (columnNo < 1 || columnNo > FieldDefs().Count()) {
      data::DatabaseErrorFmt(msg::kIndexDoesNotExist, {name}, this);
    }
    fields.push_back(&FieldByName(FieldDefs()[columnNo - 1].Name()));
  }
  return fields;
}

// ---- Emptying --------------------------------------------------------------------------------

void TVdbTable::EmptyTable() {
  // A closed table is opened for the emptying and closed again, whether the emptying succeeds or
  // fails.
  const bool wasClosed = !Active();
  if (wasClosed) Open();
  try {
    CheckBrowseMode();
    // A table opened read-only is not emptied either.
    const int result = GetCanModify() ? vdb::VdbTableEmpty(Handle()) : vdb::vsTableReadOnly;
    if (result < 0) RaiseStatus(Format(msg::kEmptyingTable, {FTableName}), result);
    // The buffers still hold deleted records, so they are cleared before moving to the first
    // record.
    ClearBuffers();
    First();
  } catch (...) {
    if (wasClosed) Close();
    throw;
  }
  if (wasClosed) Close();
}

}  // namespace kx::dataset
