#include "app/entry/entry_controls.h"

#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>

#include "platform/widgets/colors.h"
#include "platform/widgets/db_grid.h"
#include "platform/widgets/hint.h"

namespace kx::entry_controls {

using namespace Qt::StringLiterals;

QLabel* MakeLabel(QWidget& parent, const QString& name, const QString& caption, QRect place,
                  Qt::Alignment alignment) {
  auto* const label = Make<QLabel>(parent, name, place);
  label->setText(caption);
  label->setAlignment(alignment);
  return label;
}

QPushButton* MakeButton(QWidget& parent, const QString& name, const QString& caption,
                        const QString& hint, QRect place) {
  auto* const button = Make<QPushButton>(parent, name, place);
  button->setText(caption);
  button->setAutoDefault(false);
  widgets::ApplyHint(*button, hint);
  return button;
}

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
