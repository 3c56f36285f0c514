/*
 * Runs the search window. The constructor builds the controls and wires "Befejezés" to close and
 * every edit of the name to a nearest-match search in tbl_Recept. Each showing the program makes
 * refreshes the record counter and puts the focus in the name field.
 */
#include "app/search/form145.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

#include "app/schema/recipe_schema.h"
#include "platform/data/data_errors.h"
#include "platform/widgets/enter_focus.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/qt_text.h"

namespace kx {

using namespace Qt::StringLiterals;

TForm145::TForm145(TDataModule2& dataModule, QWidget* parent) : QDialog(parent), FData(dataModule) {
  CreateControls();
  connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
  connect(Edit1, &QLineEdit::textChanged, this, [this] { Edit1Change(); });
  widgets::InstallEnterMovesFocus(*this);
}

void TForm145::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous show events come from the window system, such as restoring a minimized window, so
  // the count is refreshed only when the program shows the window.
  if (!event->spontaneous()) FormShow();
}

void TForm145::FormShow() {
  Label2->setText(QString::number(FData.tbl_Recept.RecordCount()));
  Edit1->setFocus();
}

void TForm145::Edit1Change() {
  try {
    dataset::TVdbTable& recipes = FData.tbl_Recept;
    // The NEV index is chosen before every search, so FindNearest works by name whatever index the
    // table had before.
    recipes.SetIndexName(schema::kNEV);
    // The text is used as typed, without trimming, so a leading space sorts before every name.
    recipes.FindNearest({data::TFieldValue{widgets::ToU16(Edit1->text())}});
  } catch (const data::EDatabaseError&) {
    widgets::MessageBoxes().Show(u"Étel recept keresés:"_s, u"Hiba történt !!!"_s);
  }
}

}  // namespace kx
