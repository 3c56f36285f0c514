#include "app/entry/entry_windows.h"

#include "app/entry/form148.h"
#include "app/entry/form149.h"
#include "app/entry/form150.h"
#include "app/windows/form144.h"

namespace kx {

namespace {

// Each window is made when it is asked for and lives while it is shown.
template <typename TWindow>
void ShowModal(TForm144& mainWindow, TDataModule2& data) {
  TWindow window(data, mainWindow, &mainWindow);
  window.exec();
}

}  // namespace

void ConnectEntryWindows(TForm144& mainWindow, TDataModule2& data) {
  mainWindow.Actions.Entry = [&] { ShowModal<TForm148>(mainWindow, data); };
  mainWindow.Actions.Modification = [&] { ShowModal<TForm149>(mainWindow, data); };
  mainWindow.Actions.Deletion = [&] { ShowModal<TForm150>(mainWindow, data); };
}

}  // namespace kx
