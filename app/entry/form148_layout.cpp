// The entry window's own controls: the recipe's name, the numbers and the description, and
// the tab order from the top of the form.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "app/entry/entry_controls.h"
#include "app/entry/form148.h"
#include "platform/widgets/db_edit.h"

namespace kx {

using namespace Qt::StringLiterals;
using namespace entry_controls;

void TForm148::BuildRecipeInputs() {
  MakeRowLabel(*this, 0, u"Label3"_s, u"Név"_s);
  Edit1 = Make<QLineEdit>(*this, u"Edit1"_s, RowInputPlace(0, 280));
  Edit1->setMaxLength(kRecipeNameLimit);
  Highlight(*Edit1);

  MakeRowLabel(*this, 3, u"Label6"_s, u"Elk.-i idő"_s);
  MaskEdit1 = Make<widgets::TMaskEdit>(*this, u"MaskEdit1"_s, RowInputPlace(3, 50));
  MaskEdit1->SetEditMask(kTimeMask);
  MakeRowLabel(*this, 4, u"Label7"_s, u"Nehézség"_s);
  ComboBox3 = MakeTextCombo(*this, u"ComboBox3"_s, RowInputPlace(4, 50), 1);
  ComboBox3->addItems({u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s});
  MakeRowLabel(*this, 5, u"Label8"_s, u"Energia tart."_s);
  MaskEdit2 = Make<widgets::TMaskEdit>(*this, u"MaskEdit2"_s, RowInputPlace(5, 60));
  MaskEdit2->SetEditMask(kEnergyMask);

  MakeLabel(*this, u"Label15"_s, u"Elkészítés"_s, {420, 50, 200, 17});
  Memo1 = Make<QPlainTextEdit>(*this, u"Memo1"_s, {420, 68, kClientWidth - 428, 136});
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setTabChangesFocus(true);  // Enter starts a new line; Tab goes on

  // The tab order follows the form from the top: the name, the lookups, the numbers, the
  // description, then the ingredient inputs.
  SetTabOrder({Edit1, ComboBox1, ComboBox2, MaskEdit1, ComboBox3, MaskEdit2, Memo1});
}

}  // namespace kx
