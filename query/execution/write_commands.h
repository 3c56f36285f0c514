#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "query/binding/sql_condition.h"
#include "query/execution/command.h"

namespace vdb {

class TVdbAccessor;
class TVdbQuery;
class TVdbSearchCondition;

// A command that changes the records of one table (INSERT, UPDATE, DELETE).
//
// Set-up opens the target table for writing and reads and changes it through one accessor,
// "WriteCommand_Base". Execution runs the sub-commands first (the rows a query source or a
// WHERE condition names are fixed before anything changes), then the command's own work,
// which is all or nothing: outside a transaction of the caller it runs in a transaction of
// its own that is rolled back when any record fails, so the table is as before and the
// failure is answered; inside the caller's transaction the caller's rollback covers it.
class TVdbWriteCommand : public TVdbDmlCommand {
 public:
  using TVdbDmlCommand::TVdbDmlCommand;
  ~TVdbWriteCommand() override;

  int Execute() override;
  void GetTouchedRelations(TVdbTouchedRelations& touched) const override;
  // A subquery of the command reads the target's current record.
  bool FindOuterColumn(std::u16string_view qualifier, std::u16string_view name,
                       TVdbAccessor*& accessor, TVdbColumnRef& column) override;

 protected:
  void OpenTables() override;
  void DoUnprepare() override;
  // The command's own work: the number of records changed; raises on failure.
  virtual int32_t ExecuteOwn() = 0;

  TVdbAccessor& Target() const { return *FTarget; }
  // The live query "SELECT * FROM target WHERE condition" as a sub-command.
  TVdbQuery& AddRowQuery(const TVdbSearchCondition& condition);
  // The target's record numbers of the rows of a row query.
  static std::vector<int32_t> TargetRecordsOf(const TVdbQuery& rowQuery);
  // A value expression over the target's current record, prepared.
  std::unique_ptr<TVdbSqlCalculation> PrepareCalculation(const TVdbExpression& expression);
  // The target's column number of a column named in the statement (error 50 when none).
  int TargetColumnNo(const TVdbExpression& column) const;
  // Assigns value (of type) to a column of the record being edited, large values
  // included.
  void Assign(int columnNo, const TVdbDataValue& value, const TVdbDataType& type);
  // Raises the target accessor's last error when result is negative.
  int32_t Require(int32_t result) const;

  int FTargetRltnIdx = 0;
  TVdbAccessor* FTarget = nullptr;

 private:
  int32_t RunAtomically();
};

// INSERT INTO t [(columns)] VALUES (values) | query.
class TVdbInsertCommand final : public TVdbWriteCommand {
 public:
  using TVdbWriteCommand::TVdbWriteCommand;
  ~TVdbInsertCommand() override;

 protected:
  void DoSplit() override;
  void Bind() override;
  void DoUnprepare() override;
  int32_t ExecuteOwn() override;

 private:
  int32_t InsertValues();
  int32_t InsertRows();

  TVdbQuery* FSource = nullptr;
  // Target column numbers, with the value computed for each (VALUES) or the source column
  // it takes (a query).
  std::vector<int> FColumnNos;
  std::vector<std::unique_ptr<TVdbSqlCalculation>> FValues;
};

// UPDATE t SET column = expression | (query), ... [WHERE condition].
class TVdbUpdateCommand final : public TVdbWriteCommand {
 public:
  using TVdbWriteCommand::TVdbWriteCommand;
  ~TVdbUpdateCommand() override;

 protected:
  void DoSplit() override;
  void Bind() override;
  void DoUnprepare() override;
  int32_t ExecuteOwn() override;

 private:
  void UpdateRecord(int32_t recNo);

  TVdbQuery* FRows = nullptr;
  struct TItem {
    int ColumnNo = 0;
    std::unique_ptr<TVdbSqlCalculation> Value;
    TVdbQuery* SubQuery = nullptr;
  };
  std::vector<TItem> FItems;
};

// DELETE FROM t [WHERE condition].
class TVdbDeleteCommand final : public TVdbWriteCommand {
 public:
  using TVdbWriteCommand::TVdbWriteCommand;
  ~TVdbDeleteCommand() override;

 protected:
  void DoSplit() override;
  void DoUnprepare() override;
  int32_t ExecuteOwn() override;

 private:
  TVdbQuery* FRows = nullptr;
};

}  // namespace vdb
