#include "app/entry/entry_windows.h"

#include "app/entry/form148.h"
#include "app/entry/form149.h"
#include "app/entry/form150.h"
#include "app/windows/form144.h"
#include "app/windows/form_controls.h"

namespace kx {

using form_controls::ShowModal;

void ConnectEntryWindows(TForm144& mainWindow, TDataModule2& data) {
  // Each window is made when it is asked for and lives while it is shown.
  mainWindow.Actions.Entry = [&] { ShowModal<TForm148>(data, mainWindow, &mainWindow); };
  mainWindow.Actions.Modification = [&] { ShowModal<TForm149>(data, mainWindow, &mainWindow); };
  mainWindow.Actions.Deletion = [&] { ShowModal<TForm150>(data, mainWindow, &mainWindow); };
}

}  // namespace kx
