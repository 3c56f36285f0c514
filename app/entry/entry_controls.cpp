#include "app/entry/entry_controls.h"

#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>

#include "platform/widgets/colors.h"
#include "platform/widgets/db_edit.h"
#include "platform/widgets/db_grid.h"

namespace kx::entry_controls {

using namespace Qt::StringLiterals;

QComboBox* MakeTextCombo(QWidget& parent, const QString& name, QRect place, int limit) {
  auto* const box = Make<QComboBox>(parent, name, place);
  box->setEditable(true);
  box->setInsertPolicy(QComboBox::NoInsert);
  box->lineEdit()->setMaxLength(limit);
  return box;
}

void Highlight(QWidget& widget) {
  if (auto* const box = qobject_cast<QComboBox*>(&widget); box && box->lineEdit()) {
    Highlight(*box->lineEdit());
    return;
  }
  widget.setStyleSheet(u"background-color: %1;"_s.arg(widgets::HighlightColor().name()));
}

namespace {

constexpr int kRowLabelWidth = 122;
constexpr int kFirstRowTop = 52;
constexpr int kRowHeight = 26;

}  // namespace

QLabel* MakeRowLabel(QWidget& parent, int row, const QString& name, const QString& caption) {
  return MakeLabel(parent, name, caption, {8, kFirstRowTop + row * kRowHeight, kRowLabelWidth, 22});
}

QRect RowInputPlace(int row, int width) {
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

TToolbar MakeToolbar(QWidget& client) {
  TToolbar toolbar;
  toolbar.bar = Make<QFrame>(client, u"ToolBar1"_s, {0, 0, kClientWidth, 42});
  toolbar.bar->setFrameShape(QFrame::StyledPanel);
  toolbar.caption = MakeLabel(*toolbar.bar, u"Label1"_s, u"Tárolt halételek száma"_s,
                              {8, 3, 170, 17}, Qt::AlignCenter);
  toolbar.number = MakeLabel(*toolbar.bar, u"Label2"_s, u"0"_s, {8, 20, 170, 19}, Qt::AlignCenter);
  QFont font = toolbar.number->font();
  font.setBold(true);
  toolbar.number->setFont(font);
  return toolbar;
}

QRect ToolbarButtonPlace(int index) {
  return {kClientWidth - 3 * 104 + index * 104, 7, 98, 28};
}

widgets::TDBGrid* MakeIngredientGrid(QWidget& parent, const QString& name,
                                     data::TDataSource& source, QRect place) {
  auto* const grid = Make<widgets::TDBGrid>(parent, name, place);
  grid->SetReadOnly(true);
  grid->SetTitleBold(true);
  grid->SetColumns({
      widgets::TDBGridColumn(u"HV_NEV"_s, u"Név"_s, 170),
      widgets::TDBGridColumn(u"HV_MENNY"_s, u"Mennyiség"_s, 80, Qt::AlignCenter),
      widgets::TDBGridColumn(u"HV_MENNYE"_s, u"Menny. egység"_s, 115, Qt::AlignCenter),
      widgets::TDBGridColumn(u"HV_MEGJ"_s, u"Egyéb"_s, place.width() - 385),
  });
  grid->SetDataSource(&source);
  return grid;
}

}  // namespace kx::entry_controls
