// The deletion window's controls: the toolbar, the recipe's read-only fields and its
// ingredients.
#include <QLabel>
#include <QPushButton>

#include "app/entry/entry_controls.h"
#include "app/entry/form150.h"
#include "app/schema/recipe_schema.h"
#include "platform/widgets/db_edit.h"
#include "platform/widgets/db_grid.h"
#include "platform/widgets/db_lookup_combo_box.h"
#include "platform/widgets/db_memo.h"

namespace kx {

using namespace Qt::StringLiterals;
using namespace entry_controls;

namespace {

// The window's height. The ingredient grid's height is derived from it: 500 − 214 − 28 = 258.
constexpr int kClientHeight = 500;

}  // namespace

// Called once, from the constructor, before the button signals are connected. It sets every
// pointer member that the constructor, showEvent and ShowCounter use.
void TForm150::CreateControls() {
  form_controls::SetUpFixedWindow(*this, u"Form150"_s, u"Étel adatok törlése:"_s,
                                  {kClientWidth, kClientHeight});

  // The toolbar carries the caption and number labels that ShowCounter writes the recipe count
  // into.
  const TToolbar toolbar = MakeCounterToolbar(*this);
  Label1 = toolbar.counter.caption;
  Label2 = toolbar.counter.number;
  // The delete button takes toolbar place 1 and the close button place 2.
  BitBtn2 = MakeButton(*toolbar.bar, u"BitBtn2"_s, u"Törlés"_s, u"Étel adatainak törlése !"_s,
                       ToolbarButtonPlace(1));
  BitBtn1 = form_controls::MakeCloseButton(*toolbar.bar, u"BitBtn1"_s, ToolbarButtonPlace(2));

  data::TDataSource& recipe = FData.dsr_Recept;
  // Each row is bound to the recipe data source and then made read-only, so this window never
  // starts an edit on the record it deletes.
  auto bound = [&](int row, const QString& label, const QString& caption, const QString& name,
                   const QString& field, int width) {
    widgets::TDBEdit* const edit =
        MakeBoundRow(*this, row, label, caption, name, recipe, field, width);
    edit->SetReadOnly(true);
    return edit;
  };
  DBEdit1 = bound(0, u"Label3"_s, u"Név"_s, u"DBEdit1"_s, Field(schema::kNEV), 280);
  Highlight(*DBEdit1);
  DBEdit2 = bound(1, u"Label4"_s, u"Étel típus"_s, u"DBEdit2"_s, Field(schema::kETELTIP), 200);
  Highlight(*DBEdit2);
  MakeRowLabel(*this, 2, u"Label5"_s, u"Jellemző hozzávaló"_s);
  // Read-only like the rows. Its list comes from the main-ingredient lookup table, keyed on the
  // same JALAPA column that the recipe stores.
  DBLookupComboBox1 =
      Make<widgets::TDBLookupComboBox>(*this, u"DBLookupComboBox1"_s, RowInputPlace(2, 200));
  DBLookupComboBox1->SetDataSource(&recipe);
  DBLookupComboBox1->SetDataField(Field(schema::kJALAPA));
  DBLookupComboBox1->SetListSource(&FData.dsr_T_Jalapa);
  DBLookupComboBox1->SetKeyField(Field(schema::kJALAPA));
  DBLookupComboBox1->SetReadOnly(true);
  DBEdit3 = bound(3, u"Label6"_s, u"Elk.-i idő"_s, u"DBEdit3"_s, Field(schema::kELKIDO), 50);
  DBEdit4 = bound(4, u"Label7"_s, u"Nehézség"_s, u"DBEdit4"_s, Field(schema::kELKNF), 50);
  DBEdit5 = bound(5, u"Label8"_s, u"Energia tart."_s, u"DBEdit5"_s, Field(schema::kENERG), 60);

  MakeLabel(*this, u"Label9"_s, u"Elkészítés"_s, {420, 50, 200, 17});
  // The memo fills the right column from x 420 to 8 pixels before the right edge, so its width is
  // kClientWidth − 428.
  DBMemo1 = Make<widgets::TDBMemo>(*this, u"DBMemo1"_s, {420, 68, kClientWidth - 428, 136});
  DBMemo1->SetDataSource(&recipe);
  DBMemo1->SetDataField(Field(schema::kLEIRAS));
  DBMemo1->SetReadOnly(true);

  constexpr int kIngredientsTop = 214;
  MakeLabel(*this, u"Label13"_s, u"Hozzávalók"_s, {8, kIngredientsTop, 200, 17});
  // Starts at "0" until showEvent writes the ingredient count. It is right-aligned, ending 8
  // pixels before the right edge.
  Label14 = MakeLabel(*this, u"Label14"_s, u"0"_s, {kClientWidth - 208, kIngredientsTop, 200, 17},
                      Qt::AlignRight | Qt::AlignVCenter);
  // The grid starts 20 pixels below the heading, at 234, and is 500 − 214 − 28 = 258 high, so it
  // ends 8 pixels above the bottom at 492.
  DBGrid1 = MakeIngredientGrid(
      *this, u"DBGrid1"_s, FData.dsr_Recept_hv,
      {8, kIngredientsTop + 20, kClientWidth - 16, kClientHeight - kIngredientsTop - 28});
}

}  // namespace kx
