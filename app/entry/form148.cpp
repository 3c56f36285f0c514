/*
 * Implements the entry window over the scratch ingredient table Recept_hv_tmp and the recipe store
 * FStore. Showing the window clears every input and refills the lookups. Adding and removing
 * ingredients change the scratch list and refresh the shown count from its record count. Storing
 * validates the inputs, writes through FStore, then clears the inputs and the scratch list for the
 * next recipe; dropping and closing also empty the scratch list.
 */
#include "app/entry/form148.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShowEvent>

#include "app/windows/form144.h"
#include "platform/widgets/db_edit.h"
#include "platform/widgets/wait_cursor.h"

namespace kx {

using namespace Qt::StringLiterals;

namespace {

// The memo's lines, each followed by a carriage return and a line feed.
QString DescriptionText(const QPlainTextEdit& memo) {
  QString text = memo.toPlainText();
  if (text.isEmpty()) return {};
  // One trailing line feed is dropped so it adds no empty line: "a\nb\n" becomes "a\r\nb\r\n", and
  // a memo holding only "\n" gives a single "\r\n".
  if (text.endsWith(u'\n')) text.chop(1);
  QString lines;
  for (const QString& line : text.split(u'\n')) lines += line + u"\r\n"_s;
  return lines;
}

}  // namespace

TForm148::TForm148(TDataModule2& data, TForm144& mainWindow, QWidget* parent)
    : TRecipeWindow(data, mainWindow, data.dsr_Recept_hv_tmp,
                    {u"Étel adatok felvétele:"_s, u"Tárol"_s, u"Megadott adatok tárolása !"_s,
                     u"Megadott adatok elvetése !"_s, u"Jellemző hozzávaló"_s},
                    parent) {
  setObjectName(u"Form148"_s);
  BuildRecipeInputs();
}

void TForm148::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous show events come from the window system, for example when a minimised window is
  // restored; only a show by the program resets the inputs.
  if (!event->spontaneous()) Run([this] { FormShow(); });
}

void TForm148::FormShow() {
  ShowCounter(false);
  ClearRecipeInputs();
  ClearIngredientInputs();
  ShowIngredientCount(FData.tbl_Recept_hv_tmp.RecordCount());
  RefillLookups();
  Edit1->setFocus();
}

TRecipeInput TForm148::RecipeInput() const {
  return {Edit1->text(),          ComboBox1->currentText(), ComboBox2->currentText(),
          MaskEdit1->EditText(),  ComboBox3->currentText(), MaskEdit2->EditText(),
          DescriptionText(*Memo1)};
}

void TForm148::ClearRecipeInputs() {
  Edit1->clear();
  for (QComboBox* box : {ComboBox1, ComboBox2, ComboBox3}) {
    box->setCurrentIndex(-1);
    box->setEditText({});
  }
  MaskEdit1->clear();
  MaskEdit2->clear();
  Memo1->clear();
}

void TForm148::EmptyScratchList() {
  FStore.EmptyScratchList();
  ShowIngredientCount(FData.tbl_Recept_hv_tmp.RecordCount());
}

void TForm148::StoreClick() {
  const TRecipeInput input = RecipeInput();
  // A name that is already stored is reported before any other input error.
  if (FStore.RecipeNameTaken(input.name)) {
    Warn(entry_msg::kNameTaken);
    return;
  }
  if (const std::optional<QString> error = NewRecipeInputError(input)) {
    Warn(*error);
    return;
  }
  // The wait cursor appears only after the inputs pass, and it lasts until the inputs and the
  // scratch list are cleared.
  const widgets::TWaitCursor wait;
  RefillLookups(FStore.StoreNewRecipe(input));
  ShowCounter(true);
  ClearRecipeInputs();
  ClearIngredientInputs();
  EmptyScratchList();
  Edit1->setFocus();
}

void TForm148::DropClick() {
  const widgets::TWaitCursor wait;
  ShowCounter(false);
  ClearRecipeInputs();
  ClearIngredientInputs();
  EmptyScratchList();
}

void TForm148::reject() {
  {
    const widgets::TWaitCursor wait;
    Run([this] { EmptyScratchList(); });
  }
  QDialog::reject();
}

void TForm148::AddIngredient() {
  const TIngredientInput input = IngredientInput();
  if (const std::optional<QString> error = IngredientInputError(input)) {
    Warn(*error);
    return;
  }
  FStore.AddScratchIngredient(input);
  ShowIngredientCount(FData.tbl_Recept_hv_tmp.RecordCount());
  ClearIngredientInputs();
  // The focus returns to Edit2, ready for the next ingredient.
  Edit2->setFocus();
}

void TForm148::RemoveIngredient() {
  // A false answer means nothing was removed, so the shown count is left unchanged.
  if (!FStore.RemoveScratchIngredient()) {
    Warn(entry_msg::kNoIngredient);
    return;
  }
  ShowIngredientCount(FData.tbl_Recept_hv_tmp.RecordCount());
}

}  // namespace kx
