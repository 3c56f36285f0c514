#pragma once

#include "app/data_module/data_module2.h"
#include "app/windows/form144.h"

namespace kx {

// Makes the main window's "Mentés készítése", "Mentés visszaállítása" and "Mentési napló"
// open the backup (TForm122), restore (TForm123) and log (TForm124) windows modally over
// it. The window and the data module must outlive the main window's use of the actions.
//
// Called before the database is opened: first puts the database's own files back where a
// restore was cut off by a crash or a kill (TDatabaseRestore::RecoverInterrupted); a file
// that cannot be put back is reported in the default error box.
void ConnectBackupWindows(TForm144& form, TDataModule2& data);

}  // namespace kx
