#include "query/statements/statement.h"

#include <algorithm>

#include "engine/catalog/catalog.h"
#include "engine/catalog/services.h"
#include "query/parser/sql_parser.h"
#include "storage/errors/engine_error.h"

namespace vdb {

namespace {

constexpr int kSyntaxError = -59;
constexpr int kNotPrepared = -46;
constexpr int kLocked = -47;
constexpr int kCannotExecute = -60;

// A command the statement cannot run yet: its preparation fails with 187.
class TVdbRefusedCommand final : public TVdbCommand {
 public:
  using TVdbCommand::TVdbCommand;
  ~TVdbRefusedCommand() override { Unprepare(); }

 protected:
  void OpenTables() override {
    VdbRaise(187, {SqlCommand().SqlText().substr(0, SqlCommand().SqlText().find(u' '))});
  }
};

}  // namespace

TVdbStatement::TVdbStatement(TVdbCatalog& catalog) : FCatalog(catalog) {}

TVdbStatement::~TVdbStatement() {
  Unprepare();
}

void TVdbStatement::AddSqlCommand(std::unique_ptr<TVdbSqlCommand> command) {
  if (command->Kind() == sckQuery) {
    FCommands.Add(std::make_unique<TVdbQuery>(FCatalog, std::move(command)));
  } else {
    FCommands.Add(std::make_unique<TVdbRefusedCommand>(FCatalog, std::move(command)));
  }
}

int TVdbStatement::SetText(std::u16string_view text) {
  Unprepare();
  FCommands.Clear();
  FLastErrorRow = 0;
  FLastErrorCol = 0;
  TSqlParser parser{std::u16string(text)};
  parser.SetOdbcCompatible(FCompat > 0);
  try {
    for (auto command = parser.ParseFirstStatement(); command;
         command = parser.ParseNextStatement()) {
      command->Optimize();
      AddSqlCommand(std::move(command));
    }
  } catch (const ESqlParser& error) {
    FCommands.Clear();
    FLastErrorRow = error.Row();
    FLastErrorCol = error.Column();
    FCatalog.Services().SetLastError(error);
    return kSyntaxError;
  }
  return 0;
}

int TVdbStatement::Prepare() {
  Unprepare();
  for (int i = 0; i < FCommands.Count(); ++i) {
    if (auto* query = dynamic_cast<TVdbQuery*>(&FCommands.GetCommand(i))) {
      query->SetRequestedCursorType(FRequestedCursorType);
    }
  }
  int result = FCommands.SplitCommands();
  if (result >= 0) result = FCommands.SetupTables(&FParameters);
  if (result >= 0) result = FCommands.InitExecution();
  if (result < 0) {
    FCommands.Unprepare();
    return result;
  }
  FPrepared = true;
  return 0;
}

void TVdbStatement::Unprepare() {
  FCommands.Unprepare();
  FPrepared = false;
}

int TVdbStatement::Execute() {
  if (!FPrepared) return kNotPrepared;
  TVdbTouchedRelations touched;
  FCommands.GetTouchedRelations(touched);
  for (const int managed : touched.Managed) {
    std::erase(touched.Read, managed);
    std::erase(touched.Write, managed);
  }
  if (FCatalog.AcquireWriteLocks(touched.Write) < 0) return kLocked;
  if (FCatalog.AcquireReadLocks(touched.Read) < 0) {
    FCatalog.ReleaseWriteLocks(touched.Write);
    return kLocked;
  }
  FCommands.UpdateParameterValues(FParameters);
  const int result = FCommands.Execute();
  FCatalog.ReleaseReadLocks(touched.Read);
  FCatalog.ReleaseWriteLocks(touched.Write);
  return result < 0 ? kCannotExecute : result;
}

TVdbQuery* TVdbStatement::LastQuery() const {
  for (int i = FCommands.Count() - 1; i >= 0; --i) {
    if (auto* query = dynamic_cast<TVdbQuery*>(&FCommands.GetCommand(i))) return query;
  }
  return nullptr;
}

int TVdbStatement::ResultRltnIdx() const {
  const TVdbQuery* query = LastQuery();
  return query != nullptr ? query->ResultRltnIdx() : 0;
}

uint8_t TVdbStatement::ResultIndexNo() const {
  const TVdbQuery* query = LastQuery();
  return query != nullptr ? query->LiveResultIndexNo() : TVdbQuery::kNoIndex;
}

}  // namespace vdb
