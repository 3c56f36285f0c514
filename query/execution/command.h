#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string_view>
#include <vector>

#include "platform/os/text.h"
#include "query/binding/expression_context.h"
#include "query/syntax/sql_commands.h"
#include "storage/errors/engine_error.h"

namespace vdb {

class TVdbAccessor;
class TVdbAccessorSet;
class TVdbCatalog;
class TVdbCommandList;

// The relations a statement locks for its commands: read, written, and managed (a
// definition command takes care of its table itself).
struct TVdbTouchedRelations {
  std::vector<int> Read;
  std::vector<int> Write;
  std::vector<int> Managed;
};

// The run of one SQL command of a statement.
//
// Phases, in this order: Split (a working copy of the parsed tree is taken, and nested
// queries become sub-commands), SetupTables (sub-commands first, then the command's
// tables, context and bound names, then its result), InitExecution (plans), then Execute
// any number of times, and Unprepare (back to the parsed command). The parsed tree itself
// is never changed, so a command can be prepared again after Unprepare.
//
// Phases answer 0 or a negative engine code with the session's last error set; they do
// not raise. The catalog is borrowed. One thread at a time (the session's).
class TVdbCommand {
 public:
  TVdbCommand(TVdbCatalog& catalog, std::unique_ptr<TVdbSqlCommand> sqlCommand);
  virtual ~TVdbCommand();
  TVdbCommand(const TVdbCommand&) = delete;
  TVdbCommand& operator=(const TVdbCommand&) = delete;

  TVdbCatalog& Catalog() const { return FCatalog; }
  // The command as parsed.
  const TVdbSqlCommand& SqlCommand() const { return *FSqlCommand; }
  // The copy being prepared (from Split until Unprepare), or nullptr.
  TVdbSqlCommand* Prepared() const { return FPrepared.get(); }
  // The accessors of the tables the command reads (from set-up on), or nullptr.
  TVdbAccessorSet* Context() const { return FContext.get(); }
  TVdbCommandList& SubCommands();
  bool HasSubCommands() const;
  // The relation slots the command opened for itself.
  const std::set<int>& UsedRelations() const { return FUsedRelations; }
  // The command a sub-command belongs to, or nullptr.
  TVdbCommand* Parent() const { return FParent; }
  void SetParent(TVdbCommand* parent) { FParent = parent; }
  bool IsPrepared() const { return FIsPrepared; }

  int Split();
  // parameters: the statement's parameter list (borrowed; parameters the command names
  // that are not in it are added).
  int SetupTables(TVdbSqlVariableList* parameters);
  int InitExecution();
  virtual void UpdateParameterValues(TVdbSqlVariableList& parameters);
  virtual int Execute();
  virtual void Unprepare();
  virtual void GetTouchedRelations(TVdbTouchedRelations& touched) const;
  // A subquery that reads columns of the command it is nested in runs on demand, not with
  // the statement's other commands.
  virtual bool IsCorrelatedSubQuery() const { return false; }
  // The column `qualifier.name` (qualifier as its queries write it, or empty) among the
  // command's own tables, for a subquery nested in it: false when it has none.
  virtual bool FindOuterColumn(std::u16string_view /*qualifier*/, std::u16string_view /*name*/,
                               TVdbAccessor*& /*accessor*/, TVdbColumnRef& /*column*/) {
    return false;
  }

 protected:
  virtual void DoSplit() {}
  virtual void RenamePlaceholders() {}
  // Opens the tables and builds the context.
  virtual void OpenTables() {}
  // Attaches the parameters and binds names and types.
  virtual void Bind() {}
  virtual void BuildResult() {}
  virtual void DoInitExecution() {}
  virtual void DoUnprepare() {}
  // Runs op: an engine error becomes the session's last error and its negated code, any
  // other error 52 "Unknown error: %s".
  template <typename Op>
  int Run(Op&& op);
  int RecordError(int code, std::u16string message);
  // The sub-commands' phases, raising the first failure again.
  void RequireSubCommands(int result) const;

  TVdbCatalog& FCatalog;
  const std::unique_ptr<TVdbSqlCommand> FSqlCommand;
  std::unique_ptr<TVdbSqlCommand> FPrepared;
  std::unique_ptr<TVdbCommandList> FSubCommands;
  std::set<int> FUsedRelations;
  std::unique_ptr<TVdbAccessorSet> FContext;
  TVdbSqlVariableList* FParameters = nullptr;
  TVdbCommand* FParent = nullptr;
  bool FIsPrepared = false;
};

// The commands of a statement (or a command's sub-commands) in text order; each phase
// runs over them in order and stops at the first failure.
class TVdbCommandList {
 public:
  TVdbCommandList();
  ~TVdbCommandList();
  TVdbCommandList(const TVdbCommandList&) = delete;
  TVdbCommandList& operator=(const TVdbCommandList&) = delete;

  void Add(std::unique_ptr<TVdbCommand> command);
  int Count() const { return static_cast<int>(FCommands.size()); }
  TVdbCommand& GetCommand(int i) const { return *FCommands[static_cast<size_t>(i)]; }
  void Clear();

  int SplitCommands();
  int SetupTables(TVdbSqlVariableList* parameters);
  int InitExecution();
  void UpdateParameterValues(TVdbSqlVariableList& parameters);
  void GetTouchedRelations(TVdbTouchedRelations& touched) const;
  // Executes every command but correlated subqueries; the sum of their results, or the
  // first failure.
  int Execute();
  void Unprepare();

 private:
  std::vector<std::unique_ptr<TVdbCommand>> FCommands;
};

// A command of the data language: a query or a change of one table's records.
class TVdbDmlCommand : public TVdbCommand {
 public:
  using TVdbCommand::TVdbCommand;
};

template <typename Op>
int TVdbCommand::Run(Op&& op) {
  try {
    op();
    return 0;
  } catch (const EVdbEngine& error) {
    return RecordError(error.Code(), error.Message());
  } catch (const kx::Exception& error) {
    return RecordError(52, VdbEngineMessage(52, {error.Message()}));
  } catch (const std::exception& error) {
    return RecordError(52, VdbEngineMessage(52, {kx::FromUtf8(error.what())}));
  }
}

}  // namespace vdb
