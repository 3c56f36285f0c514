#include "app/exchange_windows/form151.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QToolButton>
#include <filesystem>
#include <optional>

#include "app/exchange/exchange_errors.h"
#include "app/exchange/recipe_file.h"
#include "app/windows/form_controls.h"
#include "platform/widgets/enter_focus.h"
#include "platform/widgets/error_report.h"
#include "platform/widgets/file_dialog.h"
#include "platform/widgets/hint.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/qt_text.h"
#include "platform/widgets/wait_cursor.h"

namespace kx {

using namespace Qt::StringLiterals;
using form_controls::Make;
using form_controls::MakeButton;
using form_controls::MakeLabel;

namespace {

constexpr int kWidth = 600;
constexpr int kMargin = 8;
constexpr int kButtonWidth = 120;
constexpr int kButtonHeight = 30;

const QString kNotGiven = u"Nem megadott."_s;

QGroupBox* MakeGroup(QWidget& parent, const QString& name, const QString& title, QRect place) {
  auto* const group = Make<QGroupBox>(parent, name, place);
  group->setTitle(title);
  return group;
}

template <typename TButton>
TButton* MakeChoice(QWidget& parent, const QString& name, const QString& caption, QRect place) {
  auto* const button = Make<TButton>(parent, name, place);
  button->setText(caption);
  return button;
}

// The report of an import as the window shows it: a line per recipe, then the summary.
QString ReportText(const TImportReport& report) {
  QStringList lines;
  for (const TImportLine& line : report.Lines) lines << widgets::ToQString(line.Text);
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

void TForm151::CreateControls() {
  setObjectName(u"Form151"_s);
  setWindowTitle(u"Receptek importálása:"_s);
  setModal(true);
  const int inner = kWidth - 2 * kMargin;

  GroupBox1 =
      MakeGroup(*this, u"GroupBox1"_s, u" Importálandó állomány "_s, {kMargin, kMargin, inner, 60});
  SpeedButton1 = Make<QToolButton>(*GroupBox1, u"SpeedButton1"_s, {10, 24, 28, 28});
  SpeedButton1->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
  widgets::ApplyHint(*SpeedButton1,
                     u"Importálandó JSON-LD állomány vagy mentett weblap kiválasztása !"_s);
  Label1 = MakeLabel(*GroupBox1, u"Label1"_s, u"Név:"_s, {50, 28, 40, 20});
  Label2 = MakeLabel(*GroupBox1, u"Label2"_s, kNotGiven, {92, 28, inner - 102, 20});
  Label2->setTextFormat(Qt::PlainText);
  QFont bold = Label2->font();
  bold.setBold(true);
  Label2->setFont(bold);

  const int optionsTop = kMargin + 60 + kMargin;
  const int half = (inner - kMargin) / 2;
  GroupBox2 =
      MakeGroup(*this, u"GroupBox2"_s, u" Azonos nevű recept "_s, {kMargin, optionsTop, half, 100});
  RadioButton1 = MakeChoice<QRadioButton>(*GroupBox2, u"RadioButton1"_s, u"Kihagyás"_s,
                                          {10, 22, half - 20, 22});
  RadioButton2 =
      MakeChoice<QRadioButton>(*GroupBox2, u"RadioButton2"_s,
                               u"Átnevezés: „Név (2)”, „Név (3)” …"_s, {10, 46, half - 20, 22});
  RadioButton3 = MakeChoice<QRadioButton>(
      *GroupBox2, u"RadioButton3"_s, u"Csere: a tárolt recept helyett"_s, {10, 70, half - 20, 22});
  RadioButton1->setChecked(true);
  GroupBox3 = MakeGroup(*this, u"GroupBox3"_s, u" Túl hosszú adatok "_s,
                        {kMargin + half + kMargin, optionsTop, half, 100});
  CheckBox1 = MakeChoice<QCheckBox>(*GroupBox3, u"CheckBox1"_s, u"Túl hosszú adatok levágása"_s,
                                    {10, 22, half - 20, 22});
  auto* const fitNote = MakeLabel(*GroupBox3, u"Label4"_s,
                                  u"Ami nem fér el, levágva kerül tárolásra;\na jelentés minden "
                                  u"levágást felsorol."_s,
                                  {10, 48, half - 20, 44}, Qt::AlignLeft | Qt::AlignTop);
  fitNote->setWordWrap(true);

  const int reportTop = optionsTop + 100 + kMargin;
  Label3 = MakeLabel(*this, u"Label3"_s, u"Eredmény:"_s, {kMargin, reportTop, inner, 20});
  Memo1 = Make<QPlainTextEdit>(*this, u"Memo1"_s, {kMargin, reportTop + 22, inner, 220});
  Memo1->setReadOnly(true);
  Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

  const int buttonsTop = reportTop + 22 + 220 + kMargin;
  BitBtn2 = MakeButton(*this, u"BitBtn2"_s, u"Indul"_s, u"Importálási eljárás indítása !"_s,
                       {kMargin, buttonsTop, kButtonWidth, kButtonHeight});
  BitBtn2->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
  BitBtn3 = MakeButton(*this, u"BitBtn3"_s, u"Próba"_s,
                       u"Importálás kipróbálása, az adatok tárolása nélkül !"_s,
                       {(kWidth - kButtonWidth) / 2, buttonsTop, kButtonWidth, kButtonHeight});
  BitBtn3->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
  BitBtn1 = MakeButton(*this, u"BitBtn1"_s, u"Befejezés"_s, u"Befejezés !"_s,
                       {kWidth - kMargin - kButtonWidth, buttonsTop, kButtonWidth, kButtonHeight});
  BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
  setFixedSize(kWidth, buttonsTop + kButtonHeight + kMargin);
}

void TForm151::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;
  if (const QScreen* const shown = screen()) {
    move(shown->availableGeometry().center() - rect().center());
  }
  Label2->setText(kNotGiven);
  Memo1->clear();
  BitBtn2->setEnabled(false);
  BitBtn3->setEnabled(false);
}

void TForm151::SpeedButton1Click() {
  const QString name = widgets::FileDialogs().GetOpenFileName(
      this, u"Importálandó recept állomány:"_s,
      u"Recept állomány (JSON-LD, weblap)|*.json *.jsonld *.html *.htm|Minden állomány|*"_s);
  if (name.trimmed().isEmpty()) return;
  Label2->setText(name);
  Memo1->clear();
  BitBtn2->setEnabled(true);
  BitBtn3->setEnabled(true);
}

TImportOptions TForm151::Options(bool dryRun) const {
  TImportOptions options;
  if (RadioButton2->isChecked()) options.Clash = ncRename;
  if (RadioButton3->isChecked()) options.Clash = ncReplace;
  options.Fit = CheckBox1->isChecked();
  options.DryRun = dryRun;
  return options;
}

void TForm151::Run(bool dryRun) {
  Memo1->clear();
  widgets::RunReportingErrors([this, dryRun] {
    std::optional<TImportReport> report;
    QString refusal;
    {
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
    if (!report) {
      Memo1->setPlainText(refusal);
      widgets::MessageBoxes().Show(u"Figyelem:"_s, refusal);
      return;
    }
    Memo1->setPlainText(ReportText(*report));
    if (dryRun || report->Stored() == 0) return;
    RefreshTables();
    if (OnImported) OnImported();
  });
}

void TForm151::RefreshTables() {
  for (dataset::TVdbTable* table :
       {&FData.tbl_T_Eteltip, &FData.tbl_T_Jalapa, &FData.tbl_Recept, &FData.tbl_Recept_hv}) {
    if (table->Active()) table->Refresh();
  }
}

}  // namespace kx
