#include "app/search/form146.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QStyle>

#include "app/search/filter_condition.h"
#include "app/search/window_parts.h"
#include "app/windows/form144.h"
#include "platform/data/data_errors.h"
#include "platform/widgets/db_lookup_combo_box.h"
#include "platform/widgets/enter_focus.h"
#include "platform/widgets/error_report.h"
#include "platform/widgets/message_box.h"

namespace kx {

using namespace Qt::StringLiterals;

namespace {

constexpr int kWidth = 470;
constexpr int kHeight = 170;

const QString kOn = u"Bekapcsolva"_s;
const QString kOff = u"Kikapcsolva"_s;

TFilterLine LineOf(const QCheckBox& check, const QComboBox& comparison,
                   const widgets::TDBLookupComboBox& values) {
  return {check.isChecked(), comparison.currentText(), values.currentText()};
}

}  // namespace

TForm146::TForm146(TDataModule2& dataModule, TForm144& mainWindow, QWidget* parent)
    : QDialog(parent), FData(dataModule), FMainWindow(mainWindow) {
  setObjectName(u"Form146"_s);
  setWindowTitle(u"Étel receptek szűrése:"_s);
  setFixedSize(kWidth, kHeight);

  QFrame* const bar = MakeToolbar(*this, kWidth);
  BitBtn1 = MakeButton(*bar, u"BitBtn1"_s, u"Beállít"_s, u"Szűrési feltétel beállítása !"_s,
                       {6, 7, 98, 30});
  BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  Label1 = MakeLabel(*bar, u"Label1"_s, u"Szűrés"_s, {160, 4, 120, 17}, Qt::AlignCenter);
  Label2 = MakeLabel(*bar, u"Label2"_s, kOff, {160, 21, 120, 19}, Qt::AlignCenter);
  QFont bold = Label2->font();
  bold.setBold(true);
  Label2->setFont(bold);
  BitBtn2 = MakeCloseButton(*bar, kWidth, u"BitBtn2"_s);
  connect(BitBtn2, &QPushButton::clicked, this, &QDialog::accept);

  BuildLine(56, u"Jellemző hozzávaló - >"_s, CheckBox1, ComboBox1, DBLookupComboBox1,
            FData.dsr_T_Jalapa, u"JALAPA"_s, 1);
  BuildLine(88, u"Étel típus - >"_s, CheckBox2, ComboBox2, DBLookupComboBox2, FData.dsr_T_Eteltip,
            u"ETELTIP"_s, 2);

  RadioButton1 = new QRadioButton(kOn, this);
  RadioButton1->setObjectName(u"RadioButton1"_s);
  RadioButton1->setGeometry(12, 130, 140, 24);
  RadioButton2 = new QRadioButton(kOff, this);
  RadioButton2->setObjectName(u"RadioButton2"_s);
  RadioButton2->setGeometry(170, 130, 140, 24);
  RadioButton2->setChecked(true);

  widgets::InstallEnterMovesFocus(*this);
}

void TForm146::BuildLine(int top, const QString& caption, QCheckBox*& check, QComboBox*& comparison,
                         widgets::TDBLookupComboBox*& values, data::TDataSource& listSource,
                         const QString& keyField, int number) {
  const QString n = QString::number(number);
  check = new QCheckBox(caption, this);
  check->setObjectName(u"CheckBox"_s + n);
  check->setGeometry(12, top, 170, 24);

  comparison = new QComboBox(this);
  comparison->setObjectName(u"ComboBox"_s + n);
  comparison->setGeometry(186, top, 60, 24);
  comparison->setEditable(true);
  comparison->setInsertPolicy(QComboBox::NoInsert);
  for (const char16_t* item : kFilterOperators) comparison->addItem(QString::fromUtf16(item));
  comparison->setCurrentIndex(0);

  values = new widgets::TDBLookupComboBox(this);
  values->setObjectName(u"DBLookupComboBox"_s + n);
  values->setGeometry(254, top, kWidth - 254 - 12, 24);
  values->SetListSource(&listSource);
  values->SetKeyField(keyField);
}

void TForm146::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) FormShow();
}

void TForm146::FormShow() {
  const bool on = FData.tbl_Recept.Filtered();
  ShowFiltering(on);
  (on ? RadioButton1 : RadioButton2)->setChecked(true);
}

void TForm146::ShowFiltering(bool on) {
  Label2->setText(on ? kOn : kOff);
}

bool TForm146::SetCondition() {
  const TFilterLine mainIngredient = LineOf(*CheckBox1, *ComboBox1, *DBLookupComboBox1);
  const TFilterLine foodType = LineOf(*CheckBox2, *ComboBox2, *DBLookupComboBox2);
  for (const TFilterLine* line : {&mainIngredient, &foodType}) {
    if (line->ticked && !IsFilterOperator(line->comparison)) {
      widgets::MessageBoxes().Show(u"Figyelem:"_s, u"Hibás a reláció !!!"_s);
      return false;
    }
  }
  const std::u16string condition = FilterCondition(mainIngredient, foodType);
  try {
    FData.tbl_Recept.SetFilter(condition);
  } catch (const data::EDatabaseError&) {
    widgets::MessageBoxes().Show(u"Szűrő beállítása:"_s, u"Hibás a szűrési feltétel !!!"_s);
  }
  return true;
}

void TForm146::BitBtn1Click() {
  // A condition the table refuses only when filtering is switched on goes to the default
  // error box; filtering then stays off and the window shows so.
  widgets::RunReportingErrors([this] {
    const bool on = RadioButton1->isChecked();
    if (on && !SetCondition()) return;
    FData.tbl_Recept.SetFiltered(on);
    ShowFiltering(on);
    FMainWindow.RefreshCounter();
  });
}

}  // namespace kx
