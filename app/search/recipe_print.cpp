#include "app/search/recipe_print.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QPrintPreviewWidget>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QToolBar>
#include <utility>

#include "app/search/filter_condition.h"
#include "app/sheet/recipe_sheet_source.h"
#include "platform/data/data_errors.h"
#include "platform/widgets/hint.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/qt_text.h"

namespace kx {

using namespace Qt::StringLiterals;

namespace {

// What tbl_Recept filtered by before printing.
struct TFilterState {
  std::u16string filter;
  bool filtered;
  data::TFilterOptions options;
};

// Puts back the condition, the flag and the options of tbl_Recept and goes to the first
// recipe. An earlier condition that was refused when filtering was switched on is only
// stored again, never passed while the flag is on.
void RestoreFilter(dataset::TVdbTable& recipes, const TFilterState& state) {
  recipes.SetFilterOptions(state.options);
  if (!state.filtered) recipes.SetFiltered(false);
  recipes.SetFilter(state.filter);
  recipes.First();
}

}  // namespace

void PrintCurrentRecipe(TDataModule2& dataModule, const TSheetPreviewer& preview) {
  dataset::TVdbTable& recipes = dataModule.tbl_Recept;
  const TFilterState state{recipes.Filter(), recipes.Filtered(), recipes.FilterOptions()};
  const std::u16string name = recipes.FieldByName(u"NEV").AsString();
  try {
    // The whole name: a trailing "*" would otherwise compare only the beginning.
    recipes.SetFilterOptions(state.options | data::foNoPartialCompare);
    recipes.SetFilter(u"NEV = " + QuotedText(widgets::ToQString(name)));
    recipes.SetFiltered(true);
    report::TRecipeSheet sheet = RecipeSheetOf(recipes, dataModule.tbl_Recept_hv);
    sheet.title = widgets::ToQString(name);
    preview(sheet);
  } catch (...) {
    try {
      RestoreFilter(recipes, state);
    } catch (const data::EDatabaseError&) {
      // the first failure is the one reported
    }
    throw;
  }
  RestoreFilter(recipes, state);
}

TSheetPreview::TSheetPreview(report::TRecipeSheet sheet, report::TSheetPrintInfo info,
                             QWidget* parent)
    : QPrintPreviewDialog(&FPrinter, parent), FSheet(std::move(sheet)), FInfo(std::move(info)) {
  setObjectName(u"SheetPreview"_s);
  setWindowTitle(u"Nyomtatási kép: "_s + FSheet.title);
  FPrinter.setDocName(FSheet.title);
  // Large enough for a readable page and the whole toolbar, within the screen.
  QSize size(900, 1000);
  if (const QScreen* const shown = screen()) {
    size = size.boundedTo(shown->availableGeometry().size() * 0.9);
  }
  resize(size);
  connect(this, &QPrintPreviewDialog::paintRequested, this,
          [this](QPrinter* printer) { Paint(*printer); });

  ChoosePdfPath = [this] {
    QString fileName = FSheet.name.isEmpty() ? u"receptlap"_s : FSheet.name;
    fileName.replace(u'/', u'-');  // a name is no path
    const QString suggested = QDir::current().filePath(fileName + u".pdf"_s);
    return QFileDialog::getSaveFileName(this, u"A recept lapjának mentése PDF állományba:"_s,
                                        suggested, u"PDF állomány (*.pdf)"_s);
  };
  SavePdfAction = new QAction(style()->standardIcon(QStyle::SP_DialogSaveButton), u"PDF"_s, this);
  SavePdfAction->setObjectName(u"SavePdfAction"_s);
  widgets::ApplyHint(*SavePdfAction, u"PDF|A lap mentése PDF állományba !"_s);
  connect(SavePdfAction, &QAction::triggered, this, [this] { SavePdf(); });
  // First in the toolbar, so that a narrow window does not hide it among the overflow.
  if (auto* const toolbar = findChild<QToolBar*>();
      toolbar != nullptr && !toolbar->actions().isEmpty()) {
    QAction* const first = toolbar->actions().first();
    toolbar->insertAction(first, SavePdfAction);
    toolbar->insertSeparator(first);
  } else {
    addAction(SavePdfAction);
  }
}

int TSheetPreview::PageCount() const {
  const auto* const preview = findChild<QPrintPreviewWidget*>();
  return preview == nullptr ? 0 : preview->pageCount();
}

void TSheetPreview::showEvent(QShowEvent* event) {
  QPrintPreviewDialog::showEvent(event);
  if (event->spontaneous()) return;
  if (auto* const preview = findChild<QPrintPreviewWidget*>()) preview->fitInView();
}

void TSheetPreview::Paint(QPrinter& printer) {
  try {
    report::PaintRecipeSheet(printer, FSheet, FInfo);
  } catch (const report::EReportError& error) {
    widgets::MessageBoxes().ShowError(widgets::ToQString(error.Message()));
  }
}

void TSheetPreview::SavePdf() {
  const QString path = ChoosePdfPath();
  if (path.isEmpty()) return;
  try {
    report::WriteRecipeSheetPdf(path, FSheet, FInfo);
  } catch (const report::EReportError& error) {
    widgets::MessageBoxes().Show(
        u"PDF mentése:"_s, u"A PDF állomány nem írható: "_s + widgets::ToQString(error.Message()));
  }
}

void ShowSheetPreview(const report::TRecipeSheet& sheet, QWidget* parent) {
  TSheetPreview preview(sheet, SheetPrintInfo(), parent);
  preview.exec();
}

}  // namespace kx
