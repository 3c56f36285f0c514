#include "app/backup/backup_windows.h"

#include "app/backup/database_restore.h"
#include "app/backup/form122.h"
#include "app/backup/form123.h"
#include "app/backup/form124.h"
#include "app/windows/form_controls.h"
#include "platform/os/file.h"
#include "platform/widgets/error_report.h"

namespace kx {

using form_controls::ShowModal;

void ConnectBackupWindows(TForm144& form, TDataModule2& data) {
  widgets::RunReportingErrors([&data] {
    TDatabaseRestore::RecoverInterrupted(os::NativePath(data.VdbDatabase1.Location()));
  });
  // Each window is made when it is asked for and lives while it is shown.
  form.Actions.Backup = [&form, &data] { ShowModal<TForm122>(data, &form); };
  form.Actions.Restore = [&form, &data] { ShowModal<TForm123>(data, &form); };
  form.Actions.BackupLog = [&form, &data] { ShowModal<TForm124>(data, &form); };
}

}  // namespace kx
