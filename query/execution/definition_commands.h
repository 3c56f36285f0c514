#pragma once

#include <string_view>

#include "query/execution/command.h"

namespace vdb {

class TVdbBaseTable;

// A command of the definition language: it creates, restructures or removes a table, or
// rebuilds its indexes.
//
// The command finds its table when it runs, not when it is prepared, and takes care of the
// table itself: the statement takes no locks on it (GetTouchedRelations names it as
// managed). Execute answers the catalog's or the table's non-negative result, or a negative
// code with the session's last error holding the cause; it does not raise. A command the
// engine cannot run yet fails its preparation with 187.
class TVdbDdlCommand : public TVdbCommand {
 public:
  using TVdbCommand::TVdbCommand;

  void GetTouchedRelations(TVdbTouchedRelations& touched) const override;

 protected:
  // The stored table the command names: the open one, else opened now. nullptr when it
  // cannot be opened (the last error holds why: 88 "Table not found" for a table that does
  // not exist or a relation that is no stored table).
  TVdbBaseTable* OpenStoredTable();
  // Refuses the command at set-up with 187, naming what is not supported.
  [[noreturn]] static void Refuse(std::u16string_view what);
};

// CREATE TABLE: the table is defined from the statement (capacity 1000000 unless given),
// its files are written with the statement's encryption method and password, and it is
// opened in the catalog. Any failure answers -14, and a table the command began to write
// leaves no file behind. CREATE [UNIQUE] INDEX and CREATE FULLTEXTINDEX are refused.
class TVdbCreateCommand final : public TVdbDdlCommand {
 public:
  using TVdbDdlCommand::TVdbDdlCommand;

  int Execute() override;

 protected:
  void OpenTables() override;

 private:
  // Removes what a failed CREATE TABLE wrote, keeping the failure as the last error.
  void RemoveCreatedTable(std::u16string_view key);
};

// ALTER TABLE: the open stored table is rebuilt with its columns as the statement's
// actions leave them (ADD, MODIFY, RENAME, DROP in statement order), its keys, checks and
// foreign keys without those dropped and with those added, its user indexes, and its
// level, capacity and collation unless the statement gives others. Its encryption method
// and key stay unless the statement gives ENCRYPTION. Every record is carried over; a
// column keeps its values where its old type converts to its new one. Answers -1 for a
// table that cannot be opened, -60 with error 14 for a column the table does not have
// (50 for an unknown constraint), else the catalog's result; the old table stays as it was
// when anything fails.
class TVdbAlterTableCommand final : public TVdbDdlCommand {
 public:
  using TVdbDdlCommand::TVdbDdlCommand;

  int Execute() override;
};

// DROP TABLE: the table's files go, with its relation tables. -1 for a table that does not
// exist or a relation that is no stored table, -60 for any other failure (the table is then
// whole, or gone except for files that could not be deleted). DROP INDEX and DROP
// FULLTEXTINDEX are refused.
class TVdbDropCommand final : public TVdbDdlCommand {
 public:
  using TVdbDdlCommand::TVdbDdlCommand;

  int Execute() override;

 protected:
  void OpenTables() override;
};

// UPDATE INDEX table.name builds that index again from the records, UPDATE INDEX table.*
// every index of the table. -1 for a table that cannot be opened (error 88 when it does not
// exist), 36 and -16 for an index the table does not have, -60 when a rebuild fails. UPDATE
// FULLTEXTINDEX is refused.
class TVdbUpdateIndexCommand final : public TVdbDdlCommand {
 public:
  using TVdbDdlCommand::TVdbDdlCommand;

  int Execute() override;

 protected:
  void OpenTables() override;
};

}  // namespace vdb
