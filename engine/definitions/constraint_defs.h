#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/definitions/calculation.h"
#include "engine/definitions/named_def.h"
#include "engine/definitions/sort_def.h"

namespace vdb {

// Column names joined with "," (the stored form of a key's columns).
std::u16string VdbJoinColumnNames(const std::vector<std::u16string>& names);
// The names of a joined list: split at ",", blanks around each name removed, empty
// names dropped.
std::vector<std::u16string> VdbSplitColumnNames(std::u16string_view text);
// The names as an index specification in the engine's own syntax: "${A},${B}".
std::u16string VdbColumnNamesSpec(const std::vector<std::u16string>& names);

// A primary or unique key. IndexDef is the index that enforces it, once resolved against
// the table (nullptr before).
class TVdbCandidateKeyDef : public TVdbNamedDef {
 public:
  TVdbCandidateKeyDef(std::u16string name, bool isPrimary, std::vector<std::u16string> columnNames)
      : TVdbNamedDef(std::move(name)),
        FIsPrimary(isPrimary),
        FColumnNames(std::move(columnNames)) {}
  TVdbCandidateKeyDef& operator=(const TVdbCandidateKeyDef&) = delete;

  std::unique_ptr<TVdbCandidateKeyDef> Clone() const;

  bool IsPrimary() const { return FIsPrimary; }
  const std::vector<std::u16string>& GetColumnNames() const { return FColumnNames; }
  // "A,B"
  std::u16string GetColumnNamesStr() const { return VdbJoinColumnNames(FColumnNames); }
  // "${A},${B}": the key's index specification.
  std::u16string GetKeySpec() const { return VdbColumnNamesSpec(FColumnNames); }

  const TVdbSortDef* GetIndexDef() const { return FIndexDef.get(); }
  void SetIndexDef(std::unique_ptr<TVdbSortDef> def) { FIndexDef = std::move(def); }

 private:
  TVdbCandidateKeyDef(const TVdbCandidateKeyDef& other);

  bool FIsPrimary;
  std::vector<std::u16string> FColumnNames;
  std::unique_ptr<TVdbSortDef> FIndexDef;
};

// What happens to the rows of a child table when the parent row they refer to is updated
// or deleted. The numbers are stored.
enum TVdbReferentialAction : uint8_t {
  traNone = 0,
  traSetNull = 1,
  traSetDefault = 2,
  traCascade = 3,
};

// What the relation layer resolves for a foreign key when the tables are opened: the
// child table's index over the key columns, the parent's relation slot and the parent's
// index. -1 until then.
struct TVdbForeignKeyResolution {
  int ChildIndexNo = -1;
  int ParentRltnIdx = -1;
  int ParentIndexNo = -1;
};

// A foreign key: child columns that refer to the parent table's columns.
class TVdbForeignKeyDef : public TVdbNamedDef {
 public:
  TVdbForeignKeyDef(std::u16string name, std::vector<std::u16string> columnNames,
                    std::u16string parentTableName, std::vector<std::u16string> parentColumnNames,
                    TVdbReferentialAction updateAction = traNone,
                    TVdbReferentialAction deleteAction = traNone)
      : TVdbNamedDef(std::move(name)),
        FColumnNames(std::move(columnNames)),
        FParentTableName(std::move(parentTableName)),
        FParentColumnNames(std::move(parentColumnNames)),
        FUpdateAction(updateAction),
        FDeleteAction(deleteAction) {}
  TVdbForeignKeyDef& operator=(const TVdbForeignKeyDef&) = delete;

  std::unique_ptr<TVdbForeignKeyDef> Clone() const {
    return std::unique_ptr<TVdbForeignKeyDef>(new TVdbForeignKeyDef(*this));
  }

  const std::vector<std::u16string>& GetColumnNames() const { return FColumnNames; }
  const std::u16string& GetParentTableName() const { return FParentTableName; }
  const std::vector<std::u16string>& GetParentColumnNames() const { return FParentColumnNames; }
  TVdbReferentialAction GetUpdateAction() const { return FUpdateAction; }
  TVdbReferentialAction GetDeleteAction() const { return FDeleteAction; }

  TVdbForeignKeyResolution& Resolution() { return FResolution; }
  const TVdbForeignKeyResolution& Resolution() const { return FResolution; }

 private:
  TVdbForeignKeyDef(const TVdbForeignKeyDef&) = default;

  std::vector<std::u16string> FColumnNames;
  std::u16string FParentTableName;
  std::vector<std::u16string> FParentColumnNames;
  TVdbReferentialAction FUpdateAction;
  TVdbReferentialAction FDeleteAction;
  TVdbForeignKeyResolution FResolution;
};

// A check constraint: a condition every record must meet.
class TVdbCheckDef : public TVdbNamedDef {
 public:
  // condition must not be nullptr.
  TVdbCheckDef(std::u16string name, std::unique_ptr<TVdbCondition> condition)
      : TVdbNamedDef(std::move(name)), FCondition(std::move(condition)) {}
  TVdbCheckDef& operator=(const TVdbCheckDef&) = delete;

  std::unique_ptr<TVdbCheckDef> Clone() const;

  const TVdbCondition& GetCondition() const { return *FCondition; }
  void SetCondition(std::unique_ptr<TVdbCondition> condition) { FCondition = std::move(condition); }

 private:
  std::unique_ptr<TVdbCondition> FCondition;
};

}  // namespace vdb
