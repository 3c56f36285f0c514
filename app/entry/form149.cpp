/*
 * Implements the modification window over the main window's current recipe. Bound edits change the
 * record directly, while the two combo-box texts are copied from the record by ShowRecord and
 * passed to the store through Texts(). Editing either text puts tbl_Recept into edit state through
 * TextEdited. StoreClick, AddIngredient and RemoveIngredient all go through Change. Change runs an
 * FStore operation, refills the drop-downs with the lookup changes it returns and shows the record
 * again. When FStore throws ERecipeRefused, Change only warns instead.
 */
#include "app/entry/form149.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <string_view>
#include <utility>

#include "app/schema/recipe_schema.h"
#include "app/windows/form144.h"
#include "platform/widgets/db_edit.h"
#include "platform/widgets/db_memo.h"
#include "platform/widgets/qt_text.h"

namespace kx {

using namespace Qt::StringLiterals;

namespace {

// True while the data set holds unposted changes.
bool Editing(const data::TDataSet& dataSet) {
  return dataSet.State() == data::dsEdit || dataSet.State() == data::dsInsert;
}

}  // namespace

TForm149::TForm149(TDataModule2& data, TForm144& mainWindow, QWidget* parent)
    : TRecipeWindow(data, mainWindow, data.dsr_Recept_hv,
                    {u"Halételek módosítása:"_s, u"Módosít"_s, u"Megadott adatok módosítása !"_s,
                     u"Módosítások elvetése !"_s, u"Jellemző alapanyag"_s},
                    parent) {
  setObjectName(u"Form149"_s);
  // Runs after the base constructor has made ComboBox1 and ComboBox2, which the tab order set
  // there links in.
  BuildRecipeFields();
  for (const std::pair<QComboBox*, std::u16string_view>& text :
       {std::pair<QComboBox*, std::u16string_view>{ComboBox1, schema::kETELTIP},
        {ComboBox2, schema::kJALAPA}}) {
    QComboBox* const box = text.first;
    const std::u16string_view column = text.second;
    // textEdited is emitted only for user typing, not for setEditText in ShowRecord, so showing a
    // record starts no edit.
    connect(box->lineEdit(), &QLineEdit::textEdited, this, [this] { TextEdited(); });
    // Enter in the text also activates the entry it names: only another entry is a change.
    connect(box, &QComboBox::activated, this, [this, box, column] {
      // Picking the entry the record already holds leaves the record in browse state.
      const dataset::TVdbTable& recipe = FData.tbl_Recept;
      if (!recipe.Active() ||
          box->currentText() != widgets::ToQString(recipe.FieldByName(column).AsString())) {
        TextEdited();
      }
    });
  }
}

void TForm149::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Only non-spontaneous shows, those the application itself makes, reload the window.
  if (!event->spontaneous()) Run([this] { FormShow(); });
}

// ShowRecord runs after RefillLookups, so the boxes end with the record's texts.
void TForm149::FormShow() {
  ShowCounter(false);
  ClearIngredientInputs();
  ShowIngredientCount(FData.tbl_Recept_hv.RecordCount());
  RefillLookups();
  ShowRecord();
  DBEdit1->setFocus();
}

void TForm149::ShowRecord() {
  dataset::TVdbTable& recipe = FData.tbl_Recept;
  if (!recipe.Active()) return;
  ComboBox1->setEditText(widgets::ToQString(recipe.FieldByName(schema::kETELTIP).AsString()));
  ComboBox2->setEditText(widgets::ToQString(recipe.FieldByName(schema::kJALAPA).AsString()));
  // During an edit NEV may already hold a typed new name, so FStoredName keeps the stored one.
  if (!Editing(recipe))
    FStoredName = widgets::ToQString(recipe.FieldByName(schema::kNEV).AsString());
}

TRecipeTexts TForm149::Texts() const {
  return {FStoredName, ComboBox1->currentText(), ComboBox2->currentText()};
}

void TForm149::TextEdited() {
  Run([this] {
    // An empty table is not put into edit here.
    if (!Editing(FData.tbl_Recept) && !FData.tbl_Recept.IsEmpty()) FData.tbl_Recept.Edit();
  });
}

// Only ERecipeRefused is caught; any other exception from the change goes on to the caller.
bool TForm149::Change(const std::function<TLookupChanges()>& change) {
  try {
    RefillLookups(change());
  } catch (const ERecipeRefused& refused) {
    Warn(refused.Message());
    return false;
  }
  ShowRecord();
  return true;
}

void TForm149::StoreClick() {
  // Only dsEdit is accepted here; DropClick also drops an insert.
  if (FData.tbl_Recept.State() != data::dsEdit) {
    Warn(entry_msg::kNotEditing);
    return;
  }
  if (Change([this] { return FStore.PostRecipe(Texts()); })) Warn(entry_msg::kChangesStored);
}

void TForm149::DropClick() {
  dataset::TVdbTable& recipe = FData.tbl_Recept;
  // Typing into the window of an empty table begins a new record: it is dropped as well.
  if (!Editing(recipe)) {
    Warn(entry_msg::kNotEditing);
    return;
  }
  // Cancel drops the record's changes, and ShowRecord restores the two unbound texts.
  recipe.Cancel();
  ShowRecord();
  Warn(entry_msg::kChangesDropped);
}

void TForm149::reject() {
  // The window stays open while either table has unposted changes.
  if (Editing(FData.tbl_Recept) || Editing(FData.tbl_Recept_hv)) {
    Warn(entry_msg::kStillEditing);
    return;
  }
  QDialog::reject();
}

void TForm149::AddIngredient() {
  const TIngredientInput input = IngredientInput();
  if (const std::optional<QString> error = IngredientInputError(input)) {
    Warn(*error);
    return;
  }
  if (!Change([&] { return FStore.AddRecipeIngredient(input, Texts()); })) return;
  ShowIngredientCount(FData.tbl_Recept_hv.RecordCount());
  ClearIngredientInputs();
  Edit2->setFocus();
}

void TForm149::RemoveIngredient() {
  // Starts true so that a refused change, which never assigns it, is not reported as a missing
  // ingredient.
  bool removed = true;
  const bool changed = Change([&] {
    TLookupChanges changes;
    removed = FStore.RemoveRecipeIngredient(Texts(), changes);
    return changes;
  });
  if (!removed) {
    Warn(entry_msg::kNoIngredient);
    return;
  }
  if (changed) ShowIngredientCount(FData.tbl_Recept_hv.RecordCount());
}

}  // namespace kx
