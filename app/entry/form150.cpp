/*
 * Shows the main window's current recipe so it can be deleted. When the window is shown, it fills
 * in the recipe and ingredient counts. The delete button asks first, deletes through the store,
 * updates this window's counter and the main window's, reports the deletion and closes. Errors are
 * routed through RunReportingErrors, so they end up in an error box and do not escape to Qt.
 */
#include "app/entry/form150.h"

#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

#include "app/schema/recipe_schema.h"
#include "app/windows/form144.h"
#include "platform/widgets/enter_focus.h"
#include "platform/widgets/error_report.h"
#include "platform/widgets/message_box.h"

namespace kx {

using namespace Qt::StringLiterals;

TForm150::TForm150(TDataModule2& data, TForm144& mainWindow, QWidget* parent)
    : QDialog(parent), FData(data), FMainWindow(mainWindow), FStore(data) {
  CreateControls();
  connect(BitBtn1, &QPushButton::clicked, this, [this] { close(); });
  connect(BitBtn2, &QPushButton::clicked, this,
          [this] { widgets::RunReportingErrors([this] { BitBtn2Click(); }); });
  widgets::InstallEnterMovesFocus(*this);
}

void TForm150::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous show events come from the window system, for example on restore, and do not
  // refresh the counts; only a show() call from the program does.
  if (event->spontaneous()) return;
  widgets::RunReportingErrors([this] {
    ShowCounter(false);
    Label14->setText(QString::number(FData.tbl_Recept_hv.RecordCount()));
  });
}

void TForm150::ShowCounter(bool mainWindowToo) {
  Label2->setText(QString::number(FData.tbl_Recept.RecordCount()));
  if (mainWindowToo) FMainWindow.RefreshCounter();
}

void TForm150::BitBtn2Click() {
  if (!widgets::MessageBoxes().Ask(entry_msg::kWarning, entry_msg::kDeleteQuestion)) return;
  // If DeleteRecipe throws, the counter update, the message and close() are all skipped, so the
  // window stays open with its old counts.
  FStore.DeleteRecipe();
  ShowCounter(true);
  widgets::MessageBoxes().Show(entry_msg::kWarning, entry_msg::kDeleted);
  close();
}

}  // namespace kx
