#include "app/backup/exclusive_use.h"

#include "app/schema/recipe_schema.h"
#include "dataset/components/velmora_errors.h"
#include "platform/os/errors.h"
#include "platform/os/file.h"
#include "platform/os/paths.h"

namespace kx {

namespace {

// Whether the table file of table in location is open elsewhere: the engine's error
// does not tell a file in use from a file it cannot read, the operating system does.
bool IsInUse(const std::u16string& location, std::u16string_view table) {
  const std::u16string path = IncludeTrailingDelimiter(location) + std::u16string(table) + u".vdbt";
  const os::FileHandle file = os::OpenFile(path, os::kAccessRead | os::kShareExclusive);
  if (file != os::kInvalidHandle) {
    os::CloseFile(file);
    return false;
  }
  return os::LastError() == os::kErrorSharingViolation;
}

}  // namespace

TExclusiveUse::TExclusiveUse(const std::u16string& location) {
  FDatabase.SetAutoDatabaseName(true);
  FDatabase.SetLocation(location);
  FDatabase.SetExclusive(true);
  try {
    FDatabase.Open();
    for (const std::u16string_view name : kRecipeTables) {
      auto table = std::make_unique<dataset::TVdbTable>();
      table->SetDatabaseName(FDatabase.DatabaseName());
      table->SetTableName(std::u16string(name));
      table->SetExclusive(true);
      try {
        table->Open();
      } catch (const dataset::EVelmoraError& error) {
        if (IsInUse(location, name)) throw EDatabaseInUse(error.Message());
        continue;
      }
      FTables.push_back(std::move(table));
    }
  } catch (...) {
    Release();
    throw;
  }
}

TExclusiveUse::~TExclusiveUse() {
  // Closing tables that were only opened writes nothing that could fail for want of room;
  // a failure here has nobody left to be reported to.
  try {
    Release();
  } catch (const std::exception&) {
  }
}

void TExclusiveUse::Release() {
  for (auto it = FTables.rbegin(); it != FTables.rend(); ++it) (*it)->Close();
  FTables.clear();
  FDatabase.Close();
}

}  // namespace kx
