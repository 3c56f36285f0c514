/*
 * Runs the import window. Choosing a file enables "Indul" and "Próba", and both call Run. Run
 * reads the file, imports it with the options the controls hold at that moment, and writes the
 * report into the memo. A file the reader refuses (EExchangeInput) becomes the memo text and a
 * "Figyelem:" box; other exceptions are left to RunReportingErrors. Only a real import that stored
 * at least one recipe refreshes the data module's tables and calls OnImported.
 */
#include "app/exchange_windows/form151.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QToolButton>
#include <filesystem>
#include <optional>

#include "app/exchange/exchange_errors.h"
#include "app/exchange/recipe_file.h"
#include "app/windows/form_controls.h"
#include "platform/widgets/enter_focus.h"
#include "platform/widgets/error_report.h"
#include "platform/widgets/file_dialog.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/qt_text.h"
#include "platform/widgets/wait_cursor.h"

namespace kx {

using namespace Qt::StringLiterals;

namespace {

// The report of an import as the window shows it: a line per recipe, then the summary.
QString ReportText(const TImportReport& report) {
  QStringList lines;
  for (const TImportLine& line : report.Lines) lines << widgets::ToQString(line.Text);
  // The empty entry puts a blank line between the recipe lines and the summary, for example
  // "line1\nline2\n\nsummary".
  lines << QString() << widgets::ToQString(report.Summary());
  return lines.join(u'\n');
}

}  // namespace

TForm151::TForm151(TDataModule2& data, QWidget* parent) : QDialog(parent), FData(data) {
  CreateControls();
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
  connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
  connect(BitBtn2, &QPushButton::clicked, this, [this] { Run(false); });
  connect(BitBtn3, &QPushButton::clicked, this, [this] { Run(true); });
  widgets::InstallEnterMovesFocus(*this);
}

void TForm151::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Show events that come from outside the application are skipped, so the reset below runs only
  // when the program shows the window. Each opening starts with no file and with "Indul" and
  // "Próba" disabled.
  if (event->spontaneous()) return;
  form_controls::CenterOnScreen(*this);
  Label2->setText(kNotGiven);
  Memo1->clear();
  BitBtn2->setEnabled(false);
  BitBtn3->setEnabled(false);
}

void TForm151::SpeedButton1Click() {
  const QString name = widgets::FileDialogs().GetOpenFileName(
      this, u"Importálandó recept állomány:"_s,
      u"Recept állomány (JSON-LD, weblap)|*.json *.jsonld *.html *.htm|Minden állomány|*"_s);
  // An empty or blank name is a cancelled dialog, and the earlier file and report stay.
  if (name.trimmed().isEmpty()) return;
  Label2->setText(name);
  Memo1->clear();
  BitBtn2->setEnabled(true);
  BitBtn3->setEnabled(true);
}

// With RadioButton1 checked, Clash keeps the TImportOptions default.
TImportOptions TForm151::Options(bool dryRun) const {
  TImportOptions options;
  if (RadioButton2->isChecked()) options.Clash = ncRename;
  if (RadioButton3->isChecked()) options.Clash = ncReplace;
  options.Fit = CheckBox1->isChecked();
  options.DryRun = dryRun;
  return options;
}

void TForm151::Run(bool dryRun) {
  // The memo is cleared first, so no earlier report stays beside a new failure.
  Memo1->clear();
  widgets::RunReportingErrors([this, dryRun] {
    std::optional<TImportReport> report;
    QString refusal;
    {
      // The wait cursor is scoped to the reading and the import, so it is gone before the report
      // or the box is shown.
      const widgets::TWaitCursor wait;
      try {
        const std::vector<TRecipeCandidate> candidates =
            ReadRecipeFile(std::filesystem::path(Label2->text().toStdString()));
        TRecipeImport import(FData.VdbDatabase1, Options(dryRun));
        import.BeforeWrite = BeforeWrite;
        report = import.Run(candidates);
      } catch (const EExchangeInput& error) {
        refusal = widgets::ToQString(error.Message());
      }
    }
    // The report is empty only when EExchangeInput was caught.
    if (!report) {
      Memo1->setPlainText(refusal);
      widgets::MessageBoxes().Show(u"Figyelem:"_s, refusal);
      return;
    }
    Memo1->setPlainText(ReportText(*report));
    // A trial, or a run that stored nothing, leaves the tables and the counter alone.
    if (dryRun || report->Stored() == 0) return;
    RefreshTables();
    if (OnImported) OnImported();
  });
}

void TForm151::RefreshTables() {
  for (dataset::TVdbTable* table :
       {&FData.tbl_T_Eteltip, &FData.tbl_T_Jalapa, &FData.tbl_Recept, &FData.tbl_Recept_hv}) {
    // Only active tables are refreshed.
    if (table->Active()) table->Refresh();
  }
}

}  // namespace kx
