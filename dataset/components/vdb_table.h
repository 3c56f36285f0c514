#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/calls/engine_calls.h"
#include "dataset/components/vdb_database.h"
#include "dataset/components/vdb_dataset.h"
#include "platform/data/master_data_link.h"

namespace kx::dataset {

enum TVdbOpenMode : uint8_t { tomDefault, tomForce };

// The dataset component over one table of the database: it opens the table by name
// (TableName) in the database its DatabaseName names, keeps a cursor on it, and adds to
// the common dataset the operations that choose the order (IndexName, IndexFieldNames),
// search by index key (SetKey, GotoKey, FindKey, FindNearest, ...), restrict to a key
// range, follow a master dataset (MasterSource, MasterFields) and empty the table.
//
// Key searches, ranges and the master link need the database's session; every engine
// error is raised with its context ("Searching record by key", "Setting range", "Linking
// to master table", ...). A failed search leaves the current record as it was. Used by one
// thread.
class TVdbTable : public TVdbDataSet {
 public:
  TVdbTable();
  ~TVdbTable() override;

  // ---- Table ----
  const std::u16string& TableName() const { return FTableName; }
  // Refused while open.
  void SetTableName(std::u16string name);
  const std::u16string& Password() const { return FPassword; }
  void SetPassword(std::u16string password) { FPassword = std::move(password); }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value);
  bool Exclusive() const { return FExclusive; }
  void SetExclusive(bool value);
  TVdbFlushMode FlushMode() const { return FFlushMode; }
  void SetFlushMode(TVdbFlushMode mode) { FFlushMode = mode; }
  TVdbOpenMode OpenMode() const { return FOpenMode; }
  void SetOpenMode(TVdbOpenMode mode) { FOpenMode = mode; }
  // Read when the table opens.
  const std::u16string& Collation() const { return FCollation; }
  uint8_t EncryptionMethod() const { return FEncryptionMethod; }
  int32_t Capacity() const { return FCapacity; }
  int16_t RelationHandle() const { return FRltnHdl; }

  // ---- Order ----
  const std::u16string& IndexName() const { return FIndexName; }
  // Selects the index (an extension ".ind" or ".vdbi" is ignored): the current record stays
  // current, only the order changes. The same name changes nothing. "The index %s does not
  // exist" for an unknown one. Clears IndexFieldNames.
  void SetIndexName(std::u16string name);
  const std::u16string& IndexFieldNames() const { return FIndexFieldNames; }
  // The order of an index over these fields (separated by ";"); clears IndexName.
  void SetIndexFieldNames(std::u16string names);
  // The table's indexes as they were when it opened (or last asked).
  const std::vector<vdb::TVdbIndexDesc>& IndexDefs() const { return FIndexDefs; }
  // The names of the table's indexes (the table need not be open).
  void GetIndexNames(std::vector<std::u16string>& list);

  // ---- Key search ----
  // Key editing on the lookup key buffer (SetKey clears it first); Post ends it, Cancel
  // drops what was typed.
  void SetKey();
  void EditKey();
  // Exact search for the lookup key in the active index ("GotoKey needs an active index"):
  // true with the record found current, false with the position as it was.
  bool GotoKey();
  // The first record whose key is not below the lookup key (a leading part of a text finds
  // the first record starting with it or following it); the last record when none is.
  void GotoNearest();
  // Fills the lookup key with the values in the order of the active index's fields
  // ("Active index has only %d fields" for too many), then searches exactly in as many
  // key fields as values are given.
  bool FindKey(const std::vector<data::TFieldValue>& keyValues);
  void FindNearest(const std::vector<data::TFieldValue>& keyValues);

  // ---- Ranges on the active index ----
  void SetRangeStart();
  void SetRangeEnd();
  void EditRangeStart();
  void EditRangeEnd();
  // Restricts the records to the keys between the range buffers and goes to the first.
  void ApplyRange();
  void SetRange(const std::vector<data::TFieldValue>& startValues,
                const std::vector<data::TFieldValue>& endValues);
  // Drops the range; the current record stays current.
  void CancelRange();

  // ---- Master link ----
  data::TDataSource* MasterSource() const { return FMasterLink.DataSource(); }
  // "Circular datalinks are not allowed" when the master takes its values from this table.
  void SetMasterSource(data::TDataSource* source);
  const std::u16string& MasterFields() const { return FMasterLink.FieldNames(); }
  void SetMasterFields(std::u16string names);
  const std::u16string& DetailFields() const { return FDetailFields; }
  void SetDetailFields(std::u16string names);
  data::TDataSource* GetDataSource() const override { return FMasterLink.DataSource(); }
  // The link text to a master table ("$Recept_hv[$NEV]=$Recept[$NEV]"), as it is built now.
  std::u16string MasterLinkText() const;

  // ---- Emptying ----
  // Deletes every record; a closed table is opened for it and closed again.
  void EmptyTable();

 protected:
  int32_t OpenCursorHandle() override;
  void AfterCursorOpened() override;
  void StartAppend() override;
  // Takes over what other programs changed; when the record shown was deleted meanwhile,
  // the record after it in the active order becomes current (the last one when none
  // follows), not whatever record took the deleted one's number.
  void InternalRefresh() override;

 private:
  // The name of the index the search uses: IndexName without extension, or the index that
  // serves IndexFieldNames; empty without either.
  std::u16string ActiveIndexName() const;
  // The fields of the active index's key ("This operation requires an active index.").
  std::vector<data::TField*> IndexKeyFields() const;
  // Fills a key buffer with values for the leading key fields.
  void SetKeyFields(TKeyIndex index, const std::vector<data::TFieldValue>& values);
  // The key search itself; true with the cursor on the record found.
  bool LocateKey(const std::u16string& indexName, int levels, bool exact,
                 std::u16string_view context);
  void SelectIndexOfCursor();
  // Puts the cursor on the record that follows the deleted record of the active buffer.
  void FollowDeletedRecord();
  void SwitchIndex(const std::u16string& name);
  void SwitchSortOrder(const std::u16string& names);
  void RefreshIndexDefs();
  int16_t RelationForIndexes();

  // Master.
  TVdbTable* MasterTable() const;
  std::vector<std::u16string> DetailFieldNames() const;
  void LinkToMaster();
  void LinkToMasterTable(TVdbTable& master);
  void FilterByMaster();
  void MasterChanged();
  void MasterDisabled();

  std::u16string FTableName;
  uint8_t FEncryptionMethod = 0;
  std::u16string FPassword;
  int16_t FRltnHdl = 0;
  bool FReadOnly = false;
  bool FExclusive = false;
  std::u16string FIndexName;
  std::u16string FIndexFieldNames;
  std::vector<vdb::TVdbIndexDesc> FIndexDefs;
  data::TMasterDataLink FMasterLink{*this};
  std::u16string FDetailFields;
  std::u16string FCollation;
  int32_t FCapacity = 10000000;
  TVdbFlushMode FFlushMode = tfmDefault;
  TVdbOpenMode FOpenMode = tomDefault;
  // How many key fields each key buffer's values fix (0: all).
  std::array<int, 3> FKeyFieldCounts = {};
};

}  // namespace kx::dataset
