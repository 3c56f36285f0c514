/*
 * Restores the database's files from an archive the user picks. AskForArchive accepts only an
 * existing regular file. Run takes the path that Label2 shows, closes the data module and calls
 * RestoreFiles. RestoreFiles holds exclusive use while TDatabaseRestore prepares and replaces the
 * files, then hands over to OpenRestored, which either finishes the restore or rolls it back. Each
 * failure is turned into one warning text, and every handled outcome leaves the data module open
 * before Run reports the result and appends a log record.
 */
#include "app/backup/form123.h"

#include <QFileInfo>
#include <QLabel>

#include "app/backup/archive_operations.h"
#include "app/backup/exclusive_use.h"
#include "platform/data/data_errors.h"
#include "platform/os/file.h"
#include "platform/widgets/error_report.h"
#include "platform/widgets/file_dialog.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/qt_text.h"
#include "platform/widgets/wait_cursor.h"

namespace kx {

using namespace Qt::StringLiterals;

namespace {

// The text chosen for a restore failure of kind rfNotArchive; kUnpackText covers the other restore
// failures, database errors and restored tables that fail to open.
const QString kNotArchiveText = u"Nem elérhető, vagy hibás a megadott fájl !!!"_s;
const QString kUnpackText = u"Hiba az állományok kicsomagolásakor !!!"_s;
const QString kInUseText =
    u"Az adatállományokat egy másik program használja, a visszaállítás most nem végezhető el !!!"_s;
const QString kFailedText = u"Hiba történt adatvisszaállítás közben !!!"_s;

}  // namespace

TForm123::TForm123(TDataModule2& data, QWidget* parent)
    : TArchiveWindow(
          data, parent, u" Mentett adatállományok visszaállítása:"_s, u" Archív állomány "_s,
          u"Visszaállítandó állományokat tartalmazó tömörítvény nevének és típusának megadása !"_s,
          u"Visszaállítási eljárás indítása !"_s, 0) {
  setObjectName(u"Form123"_s);
}

std::optional<QString> TForm123::AskForArchive() {
  const QString name = widgets::FileDialogs().GetOpenFileName(this, u"Tömörítvény kiválasztása:"_s,
                                                              u"ZIP állomány|*.zip"_s);
  // An empty name (cancelled dialog), a missing path or a directory is each refused with the same
  // message.
  if (name.isEmpty() || !QFileInfo(name).isFile()) {
    widgets::MessageBoxes().Show(u"Hiba:"_s, u"A megadott állomány nem található !!!"_s);
    return std::nullopt;
  }
  return name;
}

void TForm123::Run() {
  widgets::RunReportingErrors([this] {
    const QString archive = Label2->text();
    widgets::TWaitCursor wait;
    // The tables are closed before any file is replaced; RestoreFiles reopens the data module on
    // every handled path.
    CloseForArchiving(FData);
    const bool restored = RestoreFiles(archive, wait);
    // The hourglass goes before the message box, and on failure RestoreFiles has already removed
    // it once.
    wait.Restore();
    if (restored) {
      widgets::MessageBoxes().Show(kRunCaption, u"Adatvisszaállítás véget ért !!!"_s);
      // The record is written after the data module is reopened, so it goes into whichever log is
      // now open.
      AppendLogRecord(FData, kRestoreOperation, archive, u"Adatállományok visszaállítva !"_s);
    } else {
      widgets::MessageBoxes().Show(kRunCaption, kFailedText);
      AppendLogRecord(FData, kRestoreOperation, archive, kFailedText);
    }
  });
}

bool TForm123::RestoreFiles(const QString& archive, widgets::TWaitCursor& wait) {
  TDatabaseRestore restore(os::NativePath(widgets::ToU16(v_prdir)),
                           os::NativePath(widgets::ToU16(archive)));
  // Only an assigned RenameFile replaces the restore's own rename; an empty one leaves the
  // default.
  if (RenameFile) restore.RenameFile = RenameFile;
  QString failure;
  try {
    {
      const TExclusiveUse exclusive(widgets::ToU16(v_prdir));
      restore.Prepare();
      restore.Replace();
    }
    // Exception types not caught below propagate out to RunReportingErrors in Run.
    if (OpenRestored(restore)) return true;
    failure = kUnpackText;
  } catch (const ERestoreFailure& error) {
    failure = error.Kind() == rfNotArchive ? kNotArchiveText : kUnpackText;
  } catch (const EDatabaseInUse&) {
    failure = kInUseText;
  } catch (const data::EDatabaseError&) {
    failure = kUnpackText;  // the database's own tables cannot be held while they are replaced
  }
  wait.Restore();
  widgets::MessageBoxes().Show(kWarningCaption, failure);
  // The data module is reopened over the files as they were, so it stays usable after the warning.
  OpenAfterArchiving(FData);
  return false;
}

bool TForm123::OpenRestored(TDatabaseRestore& restore) {
  try {
    OpenAfterArchiving(FData);
    restore.Finish();
    return true;
  } catch (const data::EDatabaseError&) {
    // The tables must be closed again before RollBack puts the database's own files back under
    // them.
    CloseForArchiving(FData);
    restore.RollBack();
    OpenAfterArchiving(FData);
    return false;
  }
}

}  // namespace kx
