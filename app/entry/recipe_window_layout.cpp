// The controls the recipe entry and modification windows share: the toolbar with the
// counter and the three buttons, the food-type and characteristic-ingredient drop-downs,
// the ingredient inputs, and the ingredient count and grid with its context menu.
#include <QAction>
#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <vector>

#include "app/entry/entry_controls.h"
#include "app/entry/recipe_window.h"
#include "platform/widgets/db_edit.h"
#include "platform/widgets/db_grid.h"
#include "platform/widgets/hint.h"

namespace kx {

using namespace Qt::StringLiterals;
using namespace entry_controls;

namespace {

// The grid takes all the height below the ingredient row: 560 − 216 − 76 = 268 px, so from its top
// at 284 it ends at 552, 8 px above the bottom.
constexpr int kClientHeight = 560;
// Every ingredient control is placed from this row: labels 2 px above it, inputs 16 px below, the
// count and its caption 48 px below, and the grid 68 px below.
constexpr int kIngredientTop = 216;

// The plus sign of the button that adds an ingredient.
QIcon PlusIcon() {
  // Two 3-px green bars are drawn on a transparent 16×16 pixmap, the vertical one at x 7–9 and y
  // 2–14 and the horizontal one mirrored, so they cross in the centre.
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.fillRect(7, 2, 3, 13, QColor(0, 128, 0));
  painter.fillRect(2, 7, 13, 3, QColor(0, 128, 0));
  return QIcon(pixmap);
}

}  // namespace

void TRecipeWindow::CreateControls(const TCaptions& captions, data::TDataSource& ingredients) {
  setWindowTitle(captions.title);
  setFixedSize(kClientWidth, kClientHeight);
  // The build order only gives the default focus order; SetTabOrder replaces it.
  BuildToolbar(captions);
  BuildLookupInputs(captions);
  BuildIngredients(ingredients);
}

void TRecipeWindow::BuildToolbar(const TCaptions& captions) {
  const TToolbar toolbar = MakeCounterToolbar(*this);
  Label1 = toolbar.counter.caption;
  Label2 = toolbar.counter.number;
  BitBtn2 = MakeButton(*toolbar.bar, u"BitBtn2"_s, captions.storeCaption, captions.storeHint,
                       ToolbarButtonPlace(0));
  // The store button's caption and both buttons' hints come from the window's captions, while the
  // drop button always reads "Elvet".
  BitBtn3 =
      MakeButton(*toolbar.bar, u"BitBtn3"_s, u"Elvet"_s, captions.dropHint, ToolbarButtonPlace(1));
  BitBtn1 = form_controls::MakeCloseButton(*toolbar.bar, u"BitBtn1"_s, ToolbarButtonPlace(2));
}

void TRecipeWindow::BuildLookupInputs(const TCaptions& captions) {
  MakeRowLabel(*this, 1, u"Label4"_s, u"Étel típus"_s);
  // The lookup lists keep 20 characters; a longer text could never be found there again.
  ComboBox1 = MakeTextCombo(*this, u"ComboBox1"_s, RowInputPlace(1, 200), 20);
  Highlight(*ComboBox1);
  MakeRowLabel(*this, 2, u"Label5"_s, captions.mainIngredientCaption);
  ComboBox2 = MakeTextCombo(*this, u"ComboBox2"_s, RowInputPlace(2, 200), 20);
}

void TRecipeWindow::BuildIngredients(data::TDataSource& ingredients) {
  struct Input {
    const char16_t* label;
    const char16_t* caption;
    int left, width;
  };
  // Each input starts 4 px after the previous one ends: 8 + 170 + 4 = 182, 182 + 70 + 4 = 256, 256
  // + 120 + 4 = 380, and the last one ends at 600.
  const Input inputs[] = {{u"Label9", u"Hozzávaló neve", 8, 170},
                          {u"Label10", u"Mennyiség", 182, 70},
                          {u"Label11", u"Menny. egység", 256, 120},
                          {u"Label12", u"Egyéb", 380, 220}};
  for (const Input& input : inputs) {
    MakeLabel(*this, QString::fromUtf16(input.label), QString::fromUtf16(input.caption),
              {input.left, kIngredientTop - 2, input.width, 17});
  }
  // An input shares its label's left edge and width and sits 18 px lower than the label, so
  // place(1) is QRect(182, 232, 70, 22).
  auto place = [&](int i) {
    return QRect(inputs[i].left, kIngredientTop + 16, inputs[i].width, 22);
  };
  Edit2 = Make<QLineEdit>(*this, u"Edit2"_s, place(0));
  Edit2->setMaxLength(kIngredientNameLimit);
  MaskEdit3 = Make<widgets::TMaskEdit>(*this, u"MaskEdit3"_s, place(1));
  MaskEdit3->SetEditMask(kQuantityMask);
  ComboBox4 = MakeTextCombo(*this, u"ComboBox4"_s, place(2), kUnitLimit);
  ComboBox4->addItems(QuantityUnits());
  // Adding items to an empty combo box selects the first one, so this resets it and no unit is
  // chosen until the user picks one.
  ComboBox4->setCurrentIndex(-1);
  Edit3 = Make<QLineEdit>(*this, u"Edit3"_s, place(3));
  Edit3->setMaxLength(kRemarkLimit);
  // The button starts 6 px after Edit3's right edge at 600 and one pixel above the inputs, so its
  // 24 px span of 231–255 centres their span of 232–254.
  SpeedButton1 = Make<QToolButton>(*this, u"SpeedButton1"_s, {606, kIngredientTop + 15, 26, 24});
  SpeedButton1->setIcon(PlusIcon());
  widgets::ApplyHint(*SpeedButton1, u"Hozzávaló felvétele !"_s);

  MakeLabel(*this, u"Label13"_s, u"Hozzávalók"_s, {8, kIngredientTop + 48, 200, 17});
  Label14 =
      MakeLabel(*this, u"Label14"_s, u"0"_s, {kClientWidth - 208, kIngredientTop + 48, 200, 17},
                Qt::AlignRight | Qt::AlignVCenter);
  // The grid spans the window's width less 8 px on each side, with the height worked out above.
  DBGrid1 = MakeIngredientGrid(
      *this, u"DBGrid1"_s, ingredients,
      {8, kIngredientTop + 68, kClientWidth - 16, kClientHeight - kIngredientTop - 76});
  // The action is a child of the grid, which owns it; ActionsContextMenu makes the grid's
  // right-click menu list the grid's actions, and here there is only this one.
  Torles1 = new QAction(u"Törlés"_s, DBGrid1);
  Torles1->setObjectName(u"Torles1"_s);
  widgets::ApplyHint(*Torles1, u"Hozzávaló törlése !"_s);
  DBGrid1->addAction(Torles1);
  DBGrid1->setContextMenuPolicy(Qt::ActionsContextMenu);
}

void TRecipeWindow::SetTabOrder(std::initializer_list<QWidget*> recipeInputs) {
  // The window's own inputs come first, then the shared ones, ending with the store, drop and
  // close buttons.
  std::vector<QWidget*> order(recipeInputs);
  order.insert(order.end(), {Edit2, MaskEdit3, ComboBox4, Edit3, SpeedButton1, DBGrid1, BitBtn2,
                             BitBtn3, BitBtn1});
  form_controls::SetTabOrder(order);
}

}  // namespace kx
