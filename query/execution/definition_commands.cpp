/*
 * Runs the definition-language commands against the catalog. Set-up only refuses index forms the
 * engine cannot handle. Execute finds or opens the named table at run time and does its work
 * inside Run, where the Require helpers turn a negative catalog or table result into an exception.
 * Failures map to a call-layer result (-1, -14, -16, -60), while the session's last error keeps
 * the cause, which is sometimes replaced by 88 or 36 for a missing table or index.
 */
#include "query/execution/definition_commands.h"

#include <string>
#include <utility>

#include "engine/catalog/catalog.h"
#include "engine/catalog/services.h"
#include "engine/relation/base_table.h"
#include "query/execution/definition_requests.h"
#include "query/execution/table_alteration.h"
#include "query/syntax/sql_definition_commands.h"
#include "storage/errors/engine_error.h"

namespace vdb {

namespace {

// Results of the call layer.
constexpr int kCannotOpenTable = -1;
// Negative constants are the results Execute answers. The positive ones are error numbers set as
// the last error or compared negated, as with TryOpenTable's -37 for a missing file.
constexpr int kCannotCreateTable = -14;
constexpr int kIndexDoesNotExist = -16;
constexpr int kCannotExecute = -60;

constexpr int kNotSupported = 187;
constexpr int kTableNotFound = 88;
constexpr int kFileNotFound = 37;
constexpr int kIndexNotFound = 36;

// Raises the catalog's last error for a failed call.
void Require(TVdbCatalog& catalog, int result) {
  if (result < 0) throw catalog.Services().CreateLastErrorExc();
}

// Raises a table's error for a failed call.
void Require(TVdbBaseTable& table, int result) {
  // The table keeps its own message, so the positive code is rebuilt from the negated result and
  // paired with that message.
  if (result < 0) throw EVdbEngine(-result, table.LastErrorMessage());
}

}  // namespace

// ---- all definition commands ----

void TVdbDdlCommand::GetTouchedRelations(TVdbTouchedRelations& touched) const {
  // Only a table already open (slot above 0) is listed as managed. A table opened later by Execute
  // is not.
  TVdbCommand::GetTouchedRelations(touched);
  if (const int rltnIdx = FCatalog.FindRltnIdx(SqlCommand().TableName()); rltnIdx > 0) {
    touched.Managed.push_back(rltnIdx);
  }
}

TVdbBaseTable* TVdbDdlCommand::OpenStoredTable() {
  const std::u16string& name = SqlCommand().TableName();
  const int rltnIdx = FCatalog.TryOpenTable(name, {}, rrAll, true);
  // A missing file is reported as 88 with the table's name, not as error 37.
  if (rltnIdx == -kFileNotFound) FCatalog.Services().SetLastError(kTableNotFound, {name});
  if (rltnIdx < 0) return nullptr;
  TVdbBaseTable* table = FCatalog.GetBaseTable(rltnIdx);
  // A relation that is open but is not a stored table also gives 88.
  if (table == nullptr) FCatalog.Services().SetLastError(kTableNotFound, {name});
  return table;
}

void TVdbDdlCommand::Refuse(std::u16string_view what) {
  // Refuse is called during set-up inside Run, so the exception becomes error 187 and the phase's
  // negative result.
  VdbRaise(kNotSupported, {what});
}

// ---- CREATE ----

void TVdbCreateCommand::OpenTables() {
  // Indexes are added to and removed from open tables by the engine's NewIndex and
  // DeleteIndex, which are not there yet.
  if (SqlCommand().Kind() == sckCreateIndex) Refuse(u"CREATE INDEX");
  if (SqlCommand().Kind() == sckCreateFulltextIndex) Refuse(u"CREATE FULLTEXTINDEX");
}

int TVdbCreateCommand::Execute() {
  // The cast relies on set-up having already refused the index kinds of CREATE.
  const auto& command = static_cast<const TVdbSqlCreateTableCommand&>(SqlCommand());
  // The check is made before anything runs, so a failure never deletes a table that existed before
  // this command.
  const bool existed = FCatalog.ExistsTable(command.TableName());
  const int result = Run([&] {
    TVdbTableCreation creation = VdbSqlTableCreation(command);
    // Any nonzero relation slot counts as an open table.
    creation.IsTableOpen = [this](std::u16string_view name) {
      return FCatalog.FindRltnIdx(name) != 0;
    };
    TVdbLastError errors;
    std::unique_ptr<TVdbTableDefinition> definition;
    // A failed definition carries its own code and message out through Run.
    if (VdbDefineTable(creation, FCatalog.Services().ExpressionFactory(), errors, definition) < 0) {
      throw EVdbEngine(errors.Code(), errors.Message());
    }
    Require(FCatalog, FCatalog.CreateTable(*definition, command.Key(), command.SecurityLevel()));
    Require(FCatalog, FCatalog.OpenTable(definition->GetFileName(), command.Key(), rrAll, true));
  });
  // Success answers 0, not the opened slot.
  if (result >= 0) return 0;
  if (!existed) RemoveCreatedTable(command.Key());
  return kCannotCreateTable;
}

// The last error is saved before DeleteTable, which may set its own, and restored afterwards so
// the caller still sees why CREATE failed. A table that was never written is left alone.
void TVdbCreateCommand::RemoveCreatedTable(std::u16string_view key) {
  const std::u16string& name = SqlCommand().TableName();
  if (!FCatalog.ExistsTable(name)) return;
  const EVdbEngine cause = FCatalog.Services().CreateLastErrorExc();
  FCatalog.DeleteTable(name, key);
  FCatalog.Services().SetLastError(cause);
}

// ---- ALTER TABLE ----

int TVdbAlterTableCommand::Execute() {
  const auto& command = static_cast<const TVdbSqlAlterTableCommand&>(SqlCommand());
  TVdbBaseTable* table = OpenStoredTable();
  if (table == nullptr) return kCannotOpenTable;
  const TVdbSqlTableOptions& options = command.Options();
  // Without ENCRYPTION the table keeps its method and key.
  const TVdbEncryptionMethod method =
      options.FEncryptionGiven ? options.FEncryptionMethod : temDefault;
  int altered = 0;
  const int result = Run([&] {
    TVdbTableAlteration alteration = VdbTableAlteration(*table, command);
    // altered keeps the catalog's result. Run only reports whether anything raised.
    altered = FCatalog.AlterTable(command.TableName(), alteration.Creation, alteration.ColumnMap,
                                  {}, options.FKey, method);
  });
  return result < 0 ? kCannotExecute : altered;
}

// ---- DROP ----

void TVdbDropCommand::OpenTables() {
  // See TVdbCreateCommand::OpenTables.
  const auto& command = static_cast<const TVdbSqlDropCommand&>(SqlCommand());
  // An empty index name means DROP TABLE, which is allowed.
  if (command.IndexName().empty()) return;
  Refuse(command.IsFulltext() ? u"DROP FULLTEXTINDEX" : u"DROP INDEX");
}

int TVdbDropCommand::Execute() {
  const std::u16string& name = SqlCommand().TableName();
  // A relation that is open but is not a stored table is refused here. A table that is not open
  // goes straight to DeleteTable.
  if (const int rltnIdx = FCatalog.FindRltnIdx(name);
      rltnIdx > 0 && FCatalog.GetBaseTable(rltnIdx) == nullptr) {
    FCatalog.Services().SetLastError(kTableNotFound, {name});
    return kCannotOpenTable;
  }
  const int result = FCatalog.DeleteTable(name);
  // DeleteTable's missing-file result becomes -1, like the not-a-table case above.
  if (result == -kFileNotFound) return kCannotOpenTable;
  return result < 0 ? kCannotExecute : result;
}

// ---- UPDATE INDEX ----

void TVdbUpdateIndexCommand::OpenTables() {
  if (static_cast<const TVdbSqlUpdateIndexCommand&>(SqlCommand()).IsFulltext()) {
    Refuse(u"UPDATE FULLTEXTINDEX");
  }
}

int TVdbUpdateIndexCommand::Execute() {
  const auto& command = static_cast<const TVdbSqlUpdateIndexCommand&>(SqlCommand());
  TVdbBaseTable* table = OpenStoredTable();
  if (table == nullptr) return kCannotOpenTable;
  // With "*", indexes are rebuilt in position order. The first failed rebuild stops the loop, and
  // the indexes before it stay rebuilt.
  if (command.IndexName() == u"*") {
    const int result = Run([&] {
      for (int i = 0; i < table->IndexCount(); ++i) Require(*table, table->RebuildIndex(i));
    });
    return result < 0 ? kCannotExecute : 0;
  }
  // A negative position means the table has no index of that name.
  const int position = table->FindIndex(command.IndexName());
  if (position < 0) {
    FCatalog.Services().SetLastError(kIndexNotFound, {command.IndexName()});
    return kIndexDoesNotExist;
  }
  const int result = Run([&] { Require(*table, table->RebuildIndex(position)); });
  return result < 0 ? kCannotExecute : 0;
}

}  // namespace vdb
