// The modification window's own controls: the recipe's bound fields and description, and
// the tab order from the top of the form.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "app/entry/entry_controls.h"
#include "app/entry/form149.h"
#include "app/schema/recipe_schema.h"
#include "platform/widgets/db_edit.h"
#include "platform/widgets/db_memo.h"

namespace kx {

using namespace Qt::StringLiterals;
using namespace entry_controls;

void TForm149::BuildRecipeFields() {
  data::TDataSource& recipe = FData.dsr_Recept;
  // Each row is bound to dsr_Recept at a grid row and limited to `limit` characters; rows 1 and 2
  // are not used here.
  auto bound = [&](int row, const QString& label, const QString& caption, const QString& name,
                   const QString& field, int width, int limit) {
    widgets::TDBEdit* const edit =
        MakeBoundRow(*this, row, label, caption, name, recipe, field, width);
    edit->setMaxLength(limit);
    return edit;
  };
  DBEdit1 =
      bound(0, u"Label3"_s, u"Név"_s, u"DBEdit1"_s, Field(schema::kNEV), 280, kRecipeNameLimit);
  Highlight(*DBEdit1);
  DBEdit2 = bound(3, u"Label6"_s, u"Elk.-i idő"_s, u"DBEdit2"_s, Field(schema::kELKIDO), 50, 3);
  DBEdit3 = bound(4, u"Label7"_s, u"Nehézség"_s, u"DBEdit3"_s, Field(schema::kELKNF), 50, 1);
  DBEdit4 = bound(5, u"Label8"_s, u"Energia tart."_s, u"DBEdit4"_s, Field(schema::kENERG), 60, 4);

  MakeLabel(*this, u"Label15"_s, u"Elkészítés"_s, {420, 50, 200, 17});
  // The width kClientWidth - 428 from x = 420 ends the memo 8 pixels short of the client's right
  // edge.
  DBMemo1 = Make<widgets::TDBMemo>(*this, u"DBMemo1"_s, {420, 68, kClientWidth - 428, 136});
  DBMemo1->SetDataSource(&recipe);
  DBMemo1->SetDataField(Field(schema::kLEIRAS));

  // Runs down the form, with the two base-class boxes between the name and the time.
  SetTabOrder({DBEdit1, ComboBox1, ComboBox2, DBEdit2, DBEdit3, DBEdit4, DBMemo1});
}

}  // namespace kx
