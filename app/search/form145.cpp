#include "app/search/form145.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>

#include "app/search/window_parts.h"
#include "platform/data/data_errors.h"
#include "platform/widgets/colors.h"
#include "platform/widgets/enter_focus.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/qt_text.h"

namespace kx {

using namespace Qt::StringLiterals;

namespace {

constexpr int kWidth = 380;
constexpr int kHeight = 112;

}  // namespace

TForm145::TForm145(TDataModule2& dataModule, QWidget* parent) : QDialog(parent), FData(dataModule) {
  setObjectName(u"Form145"_s);
  setWindowTitle(u"Étel keresése:"_s);
  setFixedSize(kWidth, kHeight);

  QFrame* const bar = MakeToolbar(*this, kWidth);
  Label1 = MakeLabel(*bar, u"Label1"_s, u"Étel receptek száma"_s, {8, 4, 150, 17}, Qt::AlignCenter);
  Label2 = MakeLabel(*bar, u"Label2"_s, u"0"_s, {8, 21, 150, 19}, Qt::AlignCenter);
  QFont bold = Label2->font();
  bold.setBold(true);
  Label2->setFont(bold);
  BitBtn1 = MakeCloseButton(*bar, kWidth);
  connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);

  Label3 = MakeLabel(*this, u"Label3"_s, u"Név"_s, {12, 64, 40, 24});
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName(u"Edit1"_s);
  Edit1->setGeometry(56, 64, kWidth - 56 - 12, 24);
  Edit1->setMaxLength(25);
  Edit1->setStyleSheet(u"background-color: %1;"_s.arg(widgets::HighlightColor().name()));
  connect(Edit1, &QLineEdit::textChanged, this, [this] { Edit1Change(); });

  widgets::InstallEnterMovesFocus(*this);
}

void TForm145::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) FormShow();
}

void TForm145::FormShow() {
  Label2->setText(QString::number(FData.tbl_Recept.RecordCount()));
  Edit1->setFocus();
}

void TForm145::Edit1Change() {
  try {
    dataset::TVdbTable& recipes = FData.tbl_Recept;
    recipes.SetIndexName(u"NEV");
    recipes.FindNearest({data::TFieldValue{widgets::ToU16(Edit1->text())}});
  } catch (const data::EDatabaseError&) {
    widgets::MessageBoxes().Show(u"Étel recept keresés:"_s, u"Hiba történt !!!"_s);
  }
}

}  // namespace kx
