#pragma once

#include "app/backup/archive_window.h"
#include "app/backup/database_restore.h"
#include "platform/widgets/wait_cursor.h"

namespace kx {

// The restore window " Mentett adatállományok visszaállítása:": the archive to restore
// from (asked with an open dialog "Tömörítvény kiválasztása:", "ZIP állomány|*.zip"; a
// file that does not exist, or a cancelled dialog, shows "A megadott állomány nem
// található !!!").
//
// "Indul" closes the data module's tables and database and, holding the tables in
// exclusive use, checks the whole archive, extracts it beside the database and replaces
// the database's files in v_prdir with it (TDatabaseRestore); then opens everything
// again. When the restored tables do not open, the database's own files are put back.
// Whatever fails, the database's files are as they were. It says how it went and appends
// a record to the log: "Adatállományok visszaállítva !" into the restored log, or "Hiba
// történt adatvisszaállítás közben !!!" into the database's own.
class TForm123 : public TArchiveWindow {
 public:
  // The data module is borrowed and must outlive the window.
  explicit TForm123(TDataModule2& data, QWidget* parent = nullptr);

  // The rename used while the files are replaced (TDatabaseRestore::RenameFile); tests
  // put failures in its place.
  TDatabaseRestore::TRenameFile RenameFile;

 protected:
  std::optional<QString> AskForArchive() override;
  void Run() override;

 private:
  // Restores the files while the data module is closed, and opens it again; false (with
  // the message shown, the hourglass gone first) when the database keeps its own files.
  bool RestoreFiles(const QString& archive, widgets::TWaitCursor& wait);
  // Opens the data module; when the restored tables do not open, puts the database's own
  // files back and opens it again. False when the files were put back.
  bool OpenRestored(TDatabaseRestore& restore);
};

}  // namespace kx
