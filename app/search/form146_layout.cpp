// The filter window's controls: the toolbar with "Beállít", the status and "Befejezés",
// the lines of the characteristic ingredient and of the food type, and the radio buttons.
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "app/schema/recipe_schema.h"
#include "app/search/filter_condition.h"
#include "app/search/form146.h"
#include "app/windows/form_controls.h"
#include "platform/widgets/db_lookup_combo_box.h"

namespace kx {

using namespace Qt::StringLiterals;
using form_controls::Field;
using form_controls::Make;

namespace {

constexpr int kWidth = 470;
constexpr int kHeight = 170;

}  // namespace

void TForm146::CreateControls() {
  form_controls::SetUpFixedWindow(*this, u"Form146"_s, u"Étel receptek szűrése:"_s,
                                  {kWidth, kHeight});

  QFrame* const bar = form_controls::MakeToolbar(*this, kWidth, 44);
  BitBtn1 = form_controls::MakeButton(*bar, u"BitBtn1"_s, u"Beállít"_s,
                                      u"Szűrési feltétel beállítása !"_s, {6, 7, 98, 30},
                                      QStyle::SP_DialogApplyButton);
  const form_controls::TCounter status =
      form_controls::MakeCounter(*bar, u"Szűrés"_s, kFilteringOff, 160, 4, 120);
  Label1 = status.caption;
  Label2 = status.number;
  BitBtn2 = form_controls::MakeCloseButton(*bar, u"BitBtn2"_s, {kWidth - 104, 7, 98, 30}, true);

  BuildLine(56, u"Jellemző hozzávaló - >"_s, CheckBox1, ComboBox1, DBLookupComboBox1,
            FData.dsr_T_Jalapa, Field(schema::kJALAPA), 1);
  BuildLine(88, u"Étel típus - >"_s, CheckBox2, ComboBox2, DBLookupComboBox2, FData.dsr_T_Eteltip,
            Field(schema::kETELTIP), 2);

  RadioButton1 = Make<QRadioButton>(*this, u"RadioButton1"_s, {12, 130, 140, 24});
  RadioButton1->setText(kFilteringOn);
  RadioButton2 = Make<QRadioButton>(*this, u"RadioButton2"_s, {170, 130, 140, 24});
  RadioButton2->setText(kFilteringOff);
  RadioButton2->setChecked(true);
}

void TForm146::BuildLine(int top, const QString& caption, QCheckBox*& check, QComboBox*& comparison,
                         widgets::TDBLookupComboBox*& values, data::TDataSource& listSource,
                         const QString& keyField, int number) {
  const QString n = QString::number(number);
  check = Make<QCheckBox>(*this, u"CheckBox"_s + n, {12, top, 170, 24});
  check->setText(caption);

  comparison = Make<QComboBox>(*this, u"ComboBox"_s + n, {186, top, 60, 24});
  comparison->setEditable(true);
  comparison->setInsertPolicy(QComboBox::NoInsert);
  for (const char16_t* item : kFilterOperators) comparison->addItem(QString::fromUtf16(item));
  comparison->setCurrentIndex(0);

  values = Make<widgets::TDBLookupComboBox>(*this, u"DBLookupComboBox"_s + n,
                                            {254, top, kWidth - 254 - 12, 24});
  values->SetListSource(&listSource);
  values->SetKeyField(keyField);
}

}  // namespace kx
