#include "app/backup/backup_windows.h"

#include "app/backup/database_restore.h"
#include "app/backup/form122.h"
#include "app/backup/form123.h"
#include "app/backup/form124.h"
#include "platform/os/file.h"
#include "platform/widgets/error_report.h"

namespace kx {

namespace {

// Shows a window of the kind modally over the main window; it lives while it is shown.
template <typename TWindow>
void ShowModal(TForm144& form, TDataModule2& data) {
  TWindow window(data, &form);
  window.exec();
}

}  // namespace

void ConnectBackupWindows(TForm144& form, TDataModule2& data) {
  widgets::RunReportingErrors([&data] {
    TDatabaseRestore::RecoverInterrupted(os::NativePath(data.VdbDatabase1.Location()));
  });
  form.Actions.Backup = [&form, &data] { ShowModal<TForm122>(form, data); };
  form.Actions.Restore = [&form, &data] { ShowModal<TForm123>(form, data); };
  form.Actions.BackupLog = [&form, &data] { ShowModal<TForm124>(form, data); };
}

}  // namespace kx
