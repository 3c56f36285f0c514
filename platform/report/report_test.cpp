/*
 * Tests the paged layout, PDF writing and the report preview through a report of numbered lines.
 * TLinesReport builds a fresh TLayout on each LayOut call and records which pages got a painter,
 * the top of each line and the page it fell on. The tests read that record after each
 * RenderReportPage call, so each assertion describes the latest render only. The PDF test checks
 * that a failed write leaves no file behind. The preview test queues dialog answers that produce a
 * save, a cancel and a failed save, then inspects the recorded dialogs and message boxes.
 */
#include "platform/report/report.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <vector>

#include "platform/report/paged_layout.h"
#include "platform/report/report_preview.h"
#include "platform/testing/temp_dir.h"
#include "platform/widgets/file_dialog_recorder.h"
#include "platform/widgets/message_box_recorder.h"

namespace kx::report {
namespace {

using namespace Qt::StringLiterals;

// A report of numbered lines under a header and above a footer on every page; it records
// the pages it painted and where each line began.
class TLinesReport : public TReport {
 public:
  explicit TLinesReport(int lines) : FLines(lines) {}
  QString Title() const override { return u"Sorok/próba"_s; }
  QString Creator() const override { return u"report_test"_s; }
  int LayOut(QPaintDevice& device, const TPageSource& pages) const override {
    // Cleared on every run so the record holds only the latest render. PageOfLine is cleared at
    // the start of PaintBody instead.
    Painted.clear();
    Tops.clear();
    TLayout layout(device, pages, *this);
    return layout.Run();
  }

  // Mutable because LayOut is const, yet the layout writes its record into the report.
  mutable std::vector<int> Painted;  // page indexes whose painter was handed out
  mutable std::vector<double> Tops;  // mm
  mutable std::vector<int> PageOfLine;

 private:
  class TLayout : public TPagedLayout {
   public:
    TLayout(QPaintDevice& device, const TPageSource& pages, const TLinesReport& report)
        : TPagedLayout(device, pages), FReport(report) {}

   protected:
    void PaintPageHeader() override {
      // Only pages that get a real painter are recorded. Pages that are only measured pass through
      // here with a null painter.
      if (Painter() != nullptr) FReport.Painted.push_back(PageIndex());
      Text(0, Geometry().top, Geometry().contentWidth, FFont, u"Fejléc"_s, Qt::AlignHCenter);
      // The body starts 2 mm below the header line.
      StartBody(Geometry().top + LineHeight(FFont) + 2);
    }
    void PaintBody() override {
      FReport.PageOfLine.clear();
      for (int i = 0; i < FReport.FLines; ++i) {
        // The page break is decided before the line's top and page are recorded, so a line that
        // moves to a new page is recorded at its new place.
        NewPageUnlessRoomFor(LineHeight(FFont));
        FReport.Tops.push_back(FY);
        FReport.PageOfLine.push_back(PageIndex());
        Text(0, FY, Geometry().contentWidth, FFont, u"Sor "_s + QString::number(i + 1));
        FY += LineHeight(FFont);
      }
    }
    void PaintPageFooter() override {
      Rule(Geometry().footerTop, 0, Geometry().contentWidth, 0.3, Qt::SolidLine);
    }

   private:
    const TLinesReport& FReport;
    const QFont FFont = ReportFont(10);
  };

  const int FLines;
};

TEST(PagedLayoutTest, LinesFlowOntoNewPagesWithinTheBody) {
  const TLinesReport one(3);
  EXPECT_FALSE(RenderReportPage(one, 0).isNull());
  EXPECT_TRUE(RenderReportPage(one, 1).isNull());
  // The latest render asked for page 1, which a 3-line report does not have, so no page got a
  // painter and the record is empty.
  EXPECT_EQ(one.Painted, std::vector<int>{});  // only the asked page gets a painter: none

  const TLinesReport many(150);
  const QImage second = RenderReportPage(many, 1);
  ASSERT_FALSE(second.isNull());
  // Every page has the same size whatever it holds.
  EXPECT_EQ(second.size(), RenderReportPage(one, 0).size());
  EXPECT_EQ(many.Painted, std::vector<int>{1});
  const TPageGeometry geometry;
  int pages = 0;
  for (size_t i = 0; i < many.Tops.size(); ++i) {
    // Every line starts above the body's bottom edge of the default geometry.
    EXPECT_LT(many.Tops[i], geometry.bodyBottom) << i;
    // pages ends up as the highest page index plus one, which is the page count.
    pages = std::max(pages, many.PageOfLine[i] + 1);
    if (i > 0 && many.PageOfLine[i] != many.PageOfLine[i - 1]) {
      // A page change shows as a line whose top is above the previous line's top.
      EXPECT_LT(many.Tops[i], many.Tops[i - 1]) << "a new page starts at its top: " << i;
    }
  }
  EXPECT_GE(pages, 2);
  // Index pages is one past the last page, so it renders nothing.
  EXPECT_TRUE(RenderReportPage(many, pages).isNull());
}

TEST(ReportPdfTest, APdfIsWrittenWholeOrNotAtAll) {
  testing::TempDir dir;
  const QString path = QString::fromStdString((dir.Path() / "sorok.pdf").string());
  WriteReportPdf(path, TLinesReport(150));
  QFile written(path);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_TRUE(written.read(5).startsWith("%PDF-"));

  const QString unwritable = QString::fromStdString((dir.Path() / "nincs" / "x.pdf").string());
  EXPECT_THROW(WriteReportPdf(unwritable, TLinesReport(1)), EReportError);
  // The failed write left nothing in the directory; only the earlier PDF is there.
  EXPECT_EQ(QDir(QString::fromStdString(dir.Path().string())).entryList(QDir::Files),
            QStringList{u"sorok.pdf"_s});
}

TEST(ReportPreviewTest, SavesThroughTheFileDialogServiceStartingWithTheSuggestedName) {
  testing::TempDir dir;
  widgets::TRecordingFileDialogService dialogs;
  widgets::TRecordingMessageBoxService boxes;
  const TLinesReport report(5);
  TReportPreview preview(report, u"Sorok/próba"_s, u"Mentés PDF állományba:"_s);
  EXPECT_EQ(preview.windowTitle(), u"Nyomtatási kép: Sorok/próba"_s);

  const QString path = QString::fromStdString((dir.Path() / "lap.pdf").string());
  // The three answers are a path to write, an empty answer for a cancelled dialog, and a path in a
  // directory that does not exist.
  dialogs.QueueAnswers(
      {path, QString(), QString::fromStdString((dir.Path() / "x" / "y.pdf").string())});
  preview.SavePdfAction->trigger();  // written
  preview.SavePdfAction->trigger();  // given up: nothing happens
  preview.SavePdfAction->trigger();  // cannot be written: told
  ASSERT_EQ(dialogs.Dialogs().size(), 3u);
  EXPECT_EQ(dialogs.Dialogs()[0],
            (widgets::TRecordedFileDialog{widgets::fdkSave, u"Mentés PDF állományba:"_s,
                                          u"PDF állomány|*.pdf"_s,
                                          QDir::current().filePath(u"Sorok-próba.pdf"_s)}));
  EXPECT_TRUE(QFile::exists(path));
  // Only the third save, the failed one, shows a message.
  ASSERT_EQ(boxes.Messages().size(), 1u);
  EXPECT_EQ(boxes.Messages()[0].caption, u"PDF mentése:"_s);
  EXPECT_TRUE(boxes.Messages()[0].text.startsWith(u"A PDF állomány nem írható: "_s));
}

}  // namespace
}  // namespace kx::report
