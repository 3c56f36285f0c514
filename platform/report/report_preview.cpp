/*
 * A report's print preview. The printer lives in a private base listed before QPrintPreviewDialog,
 * so it is constructed before the dialog receives its address. Each paint request from the preview
 * goes to PaintReport, and errors are shown in a message box instead of leaving the slot. A PDF
 * action placed first in the preview's toolbar asks for a path and writes the report there.
 */
#include "platform/report/report_preview.h"

#include <QAction>
#include <QDir>
#include <QPrintPreviewWidget>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QToolBar>

#include "platform/widgets/file_dialog.h"
#include "platform/widgets/hint.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/qt_text.h"

namespace kx::report {

using namespace Qt::StringLiterals;

TReportPreview::TReportPreview(const TReport& report, const QString& pdfName,
                               const QString& saveTitle, QWidget* parent)
    : QPrintPreviewDialog(&FPrinter, parent),
      FReport(report),
      FPdfName(pdfName),
      FSaveTitle(saveTitle) {
  setObjectName(u"ReportPreview"_s);
  setWindowTitle(u"Nyomtatási kép: "_s + FReport.Title());
  FPrinter.setDocName(FReport.Title());
  // Large enough for a readable page and the whole toolbar, within the screen.
  QSize size(900, 1000);
  if (const QScreen* const shown = screen()) {
    size = size.boundedTo(shown->availableGeometry().size() * 0.9);
  }
  resize(size);
  // The preview asks for painting whenever it refreshes, for example after a page set-up change,
  // so the report is painted anew each time.
  connect(this, &QPrintPreviewDialog::paintRequested, this,
          [this](QPrinter* printer) { Paint(*printer); });

  SavePdfAction = new QAction(style()->standardIcon(QStyle::SP_DialogSaveButton), u"PDF"_s, this);
  SavePdfAction->setObjectName(u"SavePdfAction"_s);
  widgets::ApplyHint(*SavePdfAction, u"PDF|A lap mentése PDF állományba !"_s);
  connect(SavePdfAction, &QAction::triggered, this, [this] { SavePdf(); });
  // First in the toolbar, so that a narrow window does not hide it among the overflow.
  if (auto* const toolbar = findChild<QToolBar*>();
      toolbar != nullptr && !toolbar->actions().isEmpty()) {
    QAction* const first = toolbar->actions().first();
    toolbar->insertAction(first, SavePdfAction);
    // The separator also goes before the old first action, giving the order PDF, separator, the
    // preview's own actions.
    toolbar->insertSeparator(first);
  } else {
    addAction(SavePdfAction);
  }
}

int TReportPreview::PageCount() const {
  const auto* const preview = findChild<QPrintPreviewWidget*>();
  // Without a preview widget the count is 0.
  return preview == nullptr ? 0 : preview->pageCount();
}

QString TReportPreview::SuggestedPdfPath() const {
  QString fileName = FPdfName;
  // "Recept 3/2" becomes "Recept 3-2.pdf" in the working directory instead of a file in a
  // subdirectory.
  fileName.replace(u'/', u'-');  // a name is no path
  return QDir::current().filePath(fileName + u".pdf"_s);
}

void TReportPreview::showEvent(QShowEvent* event) {
  QPrintPreviewDialog::showEvent(event);
  // Spontaneous show events come from the window system, such as a restored window, so the user's
  // zoom is reset to fit only when the program itself shows the dialog.
  if (event->spontaneous()) return;
  if (auto* const preview = findChild<QPrintPreviewWidget*>()) preview->fitInView();
}

void TReportPreview::Paint(QPrinter& printer) {
  try {
    PaintReport(printer, FReport);
  } catch (const EReportError& error) {
    widgets::MessageBoxes().ShowError(widgets::ToQString(error.Message()));
  }
}

void TReportPreview::SavePdf() {
  const QString path = widgets::FileDialogs().GetSaveFileName(
      this, FSaveTitle, u"PDF állomány|*.pdf"_s, SuggestedPdfPath());
  // An empty path means the dialog was cancelled.
  if (path.isEmpty()) return;
  try {
    WriteReportPdf(path, FReport);
  } catch (const EReportError& error) {
    widgets::MessageBoxes().Show(
        u"PDF mentése:"_s, u"A PDF állomány nem írható: "_s + widgets::ToQString(error.Message()));
  }
}

}  // namespace kx::report
