#pragma once

#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QString>

#include "platform/report/report.h"

class QAction;

namespace kx::report {

// The printer a preview draws on, made before the dialog that uses it.
class TPreviewPrinter {
 protected:
  QPrinter FPrinter{QPrinter::HighResolution};
};

// The print preview of a report: its pages on A4 portrait as they will be printed, zoomed to
// fit the page, with the toolbar of the preview (zoom, pages, page set-up, print) and, first
// in it, a button "PDF" that saves the report as a PDF file. The file is asked for through
// the file-dialog service ("PDF állomány|*.pdf"), starting with pdfName in the working
// directory; a file that cannot be written shows "A PDF állomány nem írható: " and the
// reason ("PDF mentése:"). The report is borrowed and must outlive the preview.
class TReportPreview : private TPreviewPrinter, public QPrintPreviewDialog {
 public:
  // saveTitle is the title of the file dialog; a "/" in pdfName becomes "-".
  TReportPreview(const TReport& report, const QString& pdfName, const QString& saveTitle,
                 QWidget* parent = nullptr);

  QAction* SavePdfAction = nullptr;

  // The number of pages the preview shows.
  int PageCount() const;
  // The file the save dialog starts with: pdfName with ".pdf" in the working directory.
  QString SuggestedPdfPath() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Paint(QPrinter& printer);
  void SavePdf();

  const TReport& FReport;
  const QString FPdfName;
  const QString FSaveTitle;
};

}  // namespace kx::report
