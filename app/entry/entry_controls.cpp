/*
 * Builds the controls the recipe windows share, each at a fixed pixel place: free-text combo
 * boxes, captioned input rows, the toolbar with its counter and three button places, and the
 * read-only ingredient grid. The row helpers share one 26-pixel grid, so a label from MakeRowLabel
 * and an input at RowInputPlace for the same row line up.
 */
#include "app/entry/entry_controls.h"

#include <QComboBox>
#include <QFrame>
#include <QLineEdit>

#include "app/schema/recipe_schema.h"
#include "platform/widgets/db_edit.h"
#include "platform/widgets/db_grid.h"

namespace kx::entry_controls {

using namespace Qt::StringLiterals;

QComboBox* MakeTextCombo(QWidget& parent, const QString& name, QRect place, int limit) {
  auto* const box = Make<QComboBox>(parent, name, place);
  box->setEditable(true);
  // Typed text stays in the edit field; it is never added to the drop-down's items.
  box->setInsertPolicy(QComboBox::NoInsert);
  box->lineEdit()->setMaxLength(limit);
  return box;
}

namespace {

constexpr int kRowLabelWidth = 122;
constexpr int kFirstRowTop = 52;
constexpr int kRowHeight = 26;

}  // namespace

QLabel* MakeRowLabel(QWidget& parent, int row, const QString& name, const QString& caption) {
  // Row r starts 52 + 26 × r pixels from the top, so row 3 starts at 130.
  return MakeLabel(parent, name, caption, {8, kFirstRowTop + row * kRowHeight, kRowLabelWidth, 22});
}

QRect RowInputPlace(int row, int width) {
  // The input starts 4 pixels after the 122-pixel caption column, at x = 134, on the caption's
  // row.
  return {8 + kRowLabelWidth + 4, kFirstRowTop + row * kRowHeight, width, 22};
}

widgets::TDBEdit* MakeBoundRow(QWidget& parent, int row, const QString& labelName,
                               const QString& caption, const QString& name,
                               data::TDataSource& source, const QString& field, int width) {
  MakeRowLabel(parent, row, labelName, caption);
  auto* const edit = Make<widgets::TDBEdit>(parent, name, RowInputPlace(row, width));
  edit->SetDataSource(&source);
  edit->SetDataField(field);
  return edit;
}

TToolbar MakeCounterToolbar(QWidget& client) {
  QFrame* const bar = form_controls::MakeToolbar(client, kClientWidth, 42);
  return {bar, form_controls::MakeCounter(*bar, u"Tárolt halételek száma"_s, u"0"_s, 8, 3, 170)};
}

QRect ToolbarButtonPlace(int index) {
  // Three 98-pixel buttons on a 104-pixel pitch, flush with the client's right: index 0 is at x =
  // 328, 1 at 432 and 2 at 536, and the last ends at 634.
  return {kClientWidth - 3 * 104 + index * 104, 7, 98, 28};
}

widgets::TDBGrid* MakeIngredientGrid(QWidget& parent, const QString& name,
                                     data::TDataSource& source, QRect place) {
  auto* const grid = Make<widgets::TDBGrid>(parent, name, place);
  grid->SetReadOnly(true);
  grid->SetTitleBold(true);
  grid->SetColumns({
      widgets::TDBGridColumn(Field(schema::kHV_NEV), u"Név"_s, 170),
      widgets::TDBGridColumn(Field(schema::kHV_MENNY), u"Mennyiség"_s, 80, Qt::AlignCenter),
      widgets::TDBGridColumn(Field(schema::kHV_MENNYE), u"Menny. egység"_s, 115, Qt::AlignCenter),
      widgets::TDBGridColumn(Field(schema::kHV_MEGJ), u"Egyéb"_s, place.width() - 385),
  });
  grid->SetDataSource(&source);
  return grid;
}

}  // namespace kx::entry_controls
