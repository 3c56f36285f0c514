#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dataset/components/vdb_database.h"
#include "dataset/components/vdb_table.h"
#include "platform/os/exceptions.h"

namespace kx {

// Another program, or another session of this one, has a table of the database open.
class EDatabaseInUse : public Exception {
 public:
  using Exception::Exception;
};

// Exclusive use of the seven tables of the recipe database in a directory, for the time
// its files are copied or replaced: while the object lives no other program can open
// them, and none had them open when it was made. Opening them first writes back a change
// that a failure or a crash left half-done in a table's commit journal, so the files are
// whole when they are copied.
//
// A table that cannot be opened for another reason (its files are missing or damaged)
// is left out: nobody can be using it, and a restore is what mends it.
//
// The object has a database component and table components of its own, apart from the
// data module's, which must be closed while it lives.
class TExclusiveUse {
 public:
  // Raises EDatabaseInUse naming the table that is in use.
  explicit TExclusiveUse(const std::u16string& location);
  ~TExclusiveUse();
  TExclusiveUse(const TExclusiveUse&) = delete;
  TExclusiveUse& operator=(const TExclusiveUse&) = delete;

  // The tables held open (those that could be opened).
  int HeldTableCount() const { return static_cast<int>(FTables.size()); }

 private:
  void Release();

  dataset::TVdbDatabase FDatabase;
  std::vector<std::unique_ptr<dataset::TVdbTable>> FTables;
};

}  // namespace kx
