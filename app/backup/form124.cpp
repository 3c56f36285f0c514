/*
 * Shows how many log records there are and closes through BitBtn1, which accepts the dialog. On
 * every program-initiated show, the window is centred and FormShow sets the log table's DAT index
 * and counts its records.
 */
#include "app/backup/form124.h"

#include <QPushButton>
#include <QShowEvent>

#include "app/schema/recipe_schema.h"
#include "app/windows/form_controls.h"
#include "platform/widgets/error_report.h"

namespace kx {

using namespace Qt::StringLiterals;

TForm124::TForm124(TDataModule2& data, QWidget* parent) : QDialog(parent), FData(data) {
  CreateControls();
  connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
}

void TForm124::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous show events come from the window system, such as restoring from minimised, so
  // centring and recounting happen only for the program's own show.
  if (event->spontaneous()) return;
  form_controls::CenterOnScreen(*this);
  FormShow();
}

void TForm124::FormShow() {
  widgets::RunReportingErrors([this] {
    FData.tbl_M_Naplo.SetIndexName(schema::kDAT);
    Label2->setText(QString::number(FData.tbl_M_Naplo.RecordCount()));
  });
}

}  // namespace kx
