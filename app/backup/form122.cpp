/*
 * Implements the backup window on top of TArchiveWindow: the base supplies the archive chooser and
 * the buttons, and this class adds the save dialog, the reset of its progress controls and the run
 * itself. Run closes the data module, lets BackUpDatabase write the database files into the chosen
 * archive while two callbacks update the file label and the progress bar, then reopens the data,
 * shows the outcome and appends a log record.
 */
#include "app/backup/form122.h"

#include <QLabel>
#include <QProgressBar>

#include "app/backup/archive_operations.h"
#include "app/schema/recipe_schema.h"
#include "platform/widgets/error_report.h"
#include "platform/widgets/file_dialog.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/qt_text.h"
#include "platform/widgets/wait_cursor.h"

namespace kx {

using namespace Qt::StringLiterals;

namespace {

// bfAdd shares the fallback text with bfNone; each other kind has its own warning.
QString FailureText(TBackupFailure failure) {
  switch (failure) {
    case bfInUse:
      return u"Az adatállományokat egy másik program használja, a mentés most nem készíthető el !!!"_s;
    case bfCreate:
      return u"Tömörítvény nem hozható létre !!!"_s;
    case bfOpen:
      return u"Tömörítvény nem nyitható meg !!!"_s;
    case bfAdd:
    case bfNone:
      break;
  }
  return u"A tömörítvényhez nem adhatók az állományok !!!"_s;
}

}  // namespace

TForm122::TForm122(TDataModule2& data, QWidget* parent)
    : TArchiveWindow(data, parent, u" Mentés készítése az adatállományokról:"_s,
                     u" Létrehozandó állomány "_s,
                     u"Létrehozandó állomány nevének és típusának megadása !"_s,
                     u"Mentési eljárás indítása !"_s, kProgressHeight) {
  CreateControls();
}

void TForm122::Reset() {
  TArchiveWindow::Reset();
  Label6->setText(u"0%"_s);
  ProgressBar1->setValue(0);
}

std::optional<QString> TForm122::AskForArchive() {
  const QString name = widgets::FileDialogs().GetSaveFileName(
      this, u"Létrehozandó archív állomány:"_s, u"ZIP állomány|*.zip"_s, QString());
  // An empty name means the dialog was cancelled, and no choice is returned.
  if (name.isEmpty()) return std::nullopt;
  return name;
}

void TForm122::Run() {
  // Any exception in the run is reported by RunReportingErrors instead of escaping the button
  // handler.
  widgets::RunReportingErrors([this] {
    const QString archive = Label2->text();
    widgets::TWaitCursor wait;
    CloseForArchiving(FData);
    // repaint() paints at once, so the label and the bar change while BackUpDatabase still has
    // control.
    const auto showFile = [this](std::u16string_view file, int) {
      Label6->setText(widgets::ToQString(file));
      Label6->repaint();
    };
    const auto showCount = [this](std::u16string_view, int count) {
      ProgressBar1->setValue(count);
      ProgressBar1->repaint();
    };
    const TBackupResult result =
        BackUpDatabase(widgets::ToU16(v_prdir), widgets::ToU16(archive), showFile, showCount);
    if (result.failure != bfNone) {
      wait.Restore();
      widgets::MessageBoxes().Show(kWarningCaption, FailureText(result.failure));
    }
    wait.Restore();
    // AppendLogRecord writes through FData, so the data is reopened first, whether or not the
    // backup worked.
    OpenAfterArchiving(FData);
    // result.count is the number of files added, so a run that stops after five files logs "Hiba
    // történt !!! - 5 állomány tömörítve !".
    const QString files = QString::number(result.count) + u" állomány tömörítve !"_s;
    if (result.failure != bfNone) {
      Label6->clear();
      widgets::MessageBoxes().Show(kRunCaption, u"Hiba történt adatmentés közben !!!"_s);
      AppendLogRecord(FData, kBackupOperation, archive, u"Hiba történt !!! - "_s + files);
    } else {
      widgets::MessageBoxes().Show(kRunCaption,
                                   u"Adatmentés véget ért, az archív állomány elkészült !!!"_s);
      AppendLogRecord(FData, kBackupOperation, archive, files);
    }
  });
}

}  // namespace kx
