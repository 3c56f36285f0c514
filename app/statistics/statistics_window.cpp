/*
 * Runs the shared statistics dialog. The constructor builds the controls and makes the button
 * accept the dialog. A show by the program centres the window and runs the query, and a hide by
 * the program closes the query.
 */
#include "app/statistics/statistics_window.h"

#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

#include "app/windows/form_controls.h"
#include "platform/widgets/error_report.h"

namespace kx {

TStatisticsWindow::TStatisticsWindow(const TStatisticsDesign& design, QWidget* parent)
    : QDialog(parent) {
  CreateControls(design);
  connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
}

void TStatisticsWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A spontaneous show comes from the window system, and it leaves the open query and the window's
  // position as they are.
  if (event->spontaneous()) return;
  form_controls::CenterOnScreen(*this);
  FormShow();
}

void TStatisticsWindow::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  if (!event->spontaneous()) Query1.Close();
}

void TStatisticsWindow::FormShow() {
  widgets::RunReportingErrors([this] {
    Query1.Open();
    Label2->setText(QString::number(Query1.RecordCount()));
  });
}

}  // namespace kx
