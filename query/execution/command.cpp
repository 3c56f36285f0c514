/*
 * Drives the phases of one command and of lists of commands. Each phase runs the command's own
 * hooks inside Run, which turns any exception into the session's last error and a negative result.
 * It then runs the same phase over the sub-commands. A sub-command failure is raised again by
 * RequireSubCommands, so the enclosing Run stops the remaining steps and records it. Lists run a
 * phase over their commands in order and stop at the first negative result. Unprepare takes
 * everything down in reverse order.
 */
#include "query/execution/command.h"

#include "engine/catalog/catalog.h"
#include "engine/catalog/services.h"
#include "engine/cursor/accessor_set.h"
#include "platform/os/text.h"
#include "storage/errors/engine_error.h"

namespace vdb {

// ---- commands ----

TVdbCommand::TVdbCommand(TVdbCatalog& catalog, std::unique_ptr<TVdbSqlCommand> sqlCommand)
    : FCatalog(catalog), FSqlCommand(std::move(sqlCommand)) {}

// In a base destructor, virtual calls reach the base versions, so DoUnprepare here is the empty
// one. A derived class's own state is gone by this point.
TVdbCommand::~TVdbCommand() {
  TVdbCommand::Unprepare();
}

// The list is created on first use. HasSubCommands stays false until a command is added to it.
TVdbCommandList& TVdbCommand::SubCommands() {
  if (!FSubCommands) FSubCommands = std::make_unique<TVdbCommandList>();
  return *FSubCommands;
}

bool TVdbCommand::HasSubCommands() const {
  return FSubCommands && FSubCommands->Count() > 0;
}

// Whatever SetLastError answers becomes the phase result that Run returns.
int TVdbCommand::RecordError(int code, std::u16string message) {
  return FCatalog.Services().SetLastError(EVdbEngine(code, std::move(message)));
}

// A negative result means a sub-command has already set the last error. Raising it aborts the rest
// of this command's phase inside Run.
void TVdbCommand::RequireSubCommands(int result) const {
  if (result < 0) throw FCatalog.Services().CreateLastErrorExc();
}

int TVdbCommand::Split() {
  return Run([&] {
    // The clone is taken before DoSplit, so every change made while preparing touches the copy and
    // leaves the parsed command unchanged.
    FPrepared = FSqlCommand->Clone();
    DoSplit();
    if (HasSubCommands()) RequireSubCommands(FSubCommands->SplitCommands());
  });
}

int TVdbCommand::SetupTables(TVdbSqlVariableList* parameters) {
  FParameters = parameters;
  // The command's own tables come before the sub-commands, whose subqueries may read their
  // columns; the sub-commands' results before the command's names and result, which may
  // read them.
  return Run([&] {
    RenamePlaceholders();
    OpenTables();
    if (HasSubCommands()) RequireSubCommands(FSubCommands->SetupTables(parameters));
    Bind();
    BuildResult();
  });
}

int TVdbCommand::InitExecution() {
  // FIsPrepared is set only after this command and all its sub-commands have planned without
  // failure.
  const int result = Run([&] {
    DoInitExecution();
    if (HasSubCommands()) RequireSubCommands(FSubCommands->InitExecution());
  });
  if (result >= 0) FIsPrepared = true;
  return result;
}

void TVdbCommand::UpdateParameterValues(TVdbSqlVariableList& parameters) {
  if (HasSubCommands()) FSubCommands->UpdateParameterValues(parameters);
}

int TVdbCommand::Execute() {
  // The base command does nothing itself: it answers the sum of its sub-commands' results, or 0
  // without any.
  return HasSubCommands() ? FSubCommands->Execute() : 0;
}

void TVdbCommand::Unprepare() {
  // Sub-commands are unprepared before they are destroyed, and the prepared copy is dropped last.
  // A second call finds nothing left to release.
  FIsPrepared = false;
  DoUnprepare();
  if (FSubCommands) FSubCommands->Unprepare();
  FSubCommands.reset();
  FContext.reset();
  FUsedRelations.clear();
  FPrepared.reset();
}

void TVdbCommand::GetTouchedRelations(TVdbTouchedRelations& touched) const {
  if (HasSubCommands()) FSubCommands->GetTouchedRelations(touched);
}

// ---- command lists ----

TVdbCommandList::TVdbCommandList() = default;

// Reverse order of making.
TVdbCommandList::~TVdbCommandList() {
  // Commands are popped from the back, so they are destroyed in the reverse order of adding.
  Clear();
}

void TVdbCommandList::Add(std::unique_ptr<TVdbCommand> command) {
  FCommands.push_back(std::move(command));
}

void TVdbCommandList::Clear() {
  while (!FCommands.empty()) FCommands.pop_back();
}

// The first negative result is returned, and the commands after it are not split.
int TVdbCommandList::SplitCommands() {
  for (const auto& command : FCommands) {
    if (const int result = command->Split(); result < 0) return result;
  }
  return 0;
}

int TVdbCommandList::SetupTables(TVdbSqlVariableList* parameters) {
  for (const auto& command : FCommands) {
    if (const int result = command->SetupTables(parameters); result < 0) return result;
  }
  return 0;
}

int TVdbCommandList::InitExecution() {
  for (const auto& command : FCommands) {
    if (const int result = command->InitExecution(); result < 0) return result;
  }
  return 0;
}

void TVdbCommandList::UpdateParameterValues(TVdbSqlVariableList& parameters) {
  for (const auto& command : FCommands) command->UpdateParameterValues(parameters);
}

void TVdbCommandList::GetTouchedRelations(TVdbTouchedRelations& touched) const {
  for (const auto& command : FCommands) command->GetTouchedRelations(touched);
}

int TVdbCommandList::Execute() {
  int sum = 0;
  for (const auto& command : FCommands) {
    // Correlated subqueries are skipped here because they run when the command around them asks.
    if (command->IsCorrelatedSubQuery()) continue;
    const int result = command->Execute();
    if (result < 0) return result;
    // With results 2 and 3 this sums to 5. If a later command fails, only its negative code comes
    // back.
    sum += result;
  }
  return sum;
}

void TVdbCommandList::Unprepare() {
  // Commands are unprepared last to first, the reverse of how they were set up.
  for (auto it = FCommands.rbegin(); it != FCommands.rend(); ++it) (*it)->Unprepare();
}

}  // namespace vdb
