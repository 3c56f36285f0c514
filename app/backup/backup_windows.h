#pragma once

#include "app/data_module/data_module2.h"
#include "app/windows/form144.h"

namespace kx {

// Makes the main window's "Mentés készítése", "Mentés visszaállítása" and "Mentési napló"
// open the backup (TForm122), restore (TForm123) and log (TForm124) windows modally over
// it. The window and the data module must outlive the main window's use of the actions.
void ConnectBackupWindows(TForm144& form, TDataModule2& data);

}  // namespace kx
