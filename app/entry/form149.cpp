#include "app/entry/form149.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>

#include "app/entry/entry_controls.h"
#include "app/windows/form144.h"
#include "platform/widgets/db_edit.h"
#include "platform/widgets/db_memo.h"
#include "platform/widgets/qt_text.h"

namespace kx {

using namespace Qt::StringLiterals;
using namespace entry_controls;

namespace {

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
  BuildRecipeFields();
  for (QComboBox* box : {ComboBox1, ComboBox2}) {
    connect(box->lineEdit(), &QLineEdit::textEdited, this, [this] { TextEdited(); });
    connect(box, &QComboBox::activated, this, [this] { TextEdited(); });
  }
}

void TForm149::BuildRecipeFields() {
  data::TDataSource& recipe = FData.dsr_Recept;
  auto bound = [&](int row, const QString& label, const QString& caption, const QString& name,
                   const QString& field, int width, int limit) {
    widgets::TDBEdit* const edit =
        MakeBoundRow(*this, row, label, caption, name, recipe, field, width);
    edit->setMaxLength(limit);
    return edit;
  };
  DBEdit1 = bound(0, u"Label3"_s, u"Név"_s, u"DBEdit1"_s, u"NEV"_s, 280, kRecipeNameLimit);
  Highlight(*DBEdit1);
  DBEdit2 = bound(3, u"Label6"_s, u"Elk.-i idő"_s, u"DBEdit2"_s, u"ELKIDO"_s, 50, 3);
  DBEdit3 = bound(4, u"Label7"_s, u"Nehézség"_s, u"DBEdit3"_s, u"ELKNF"_s, 50, 1);
  DBEdit4 = bound(5, u"Label8"_s, u"Energia tart."_s, u"DBEdit4"_s, u"ENERG"_s, 60, 4);

  MakeLabel(*this, u"Label15"_s, u"Elkészítés"_s, {420, 50, 200, 17});
  DBMemo1 = Make<widgets::TDBMemo>(*this, u"DBMemo1"_s, {420, 68, kClientWidth - 428, 136});
  DBMemo1->SetDataSource(&recipe);
  DBMemo1->SetDataField(u"LEIRAS"_s);

  setTabOrder(DBEdit1, ComboBox1);
  setTabOrder(ComboBox1, ComboBox2);
  setTabOrder(ComboBox2, DBEdit2);
  setTabOrder(DBEdit2, DBEdit3);
  setTabOrder(DBEdit3, DBEdit4);
  setTabOrder(DBEdit4, DBMemo1);
  setTabOrder(DBMemo1, Edit2);
}

void TForm149::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) Run([this] { FormShow(); });
}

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
  ComboBox1->setEditText(widgets::ToQString(recipe.FieldByName(u"ETELTIP").AsString()));
  ComboBox2->setEditText(widgets::ToQString(recipe.FieldByName(u"JALAPA").AsString()));
  if (!Editing(recipe)) FStoredName = widgets::ToQString(recipe.FieldByName(u"NEV").AsString());
}

TRecipeTexts TForm149::Texts() const {
  return {FStoredName, ComboBox1->currentText(), ComboBox2->currentText()};
}

void TForm149::TextEdited() {
  Run([this] {
    if (!Editing(FData.tbl_Recept) && !FData.tbl_Recept.IsEmpty()) FData.tbl_Recept.Edit();
  });
}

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
  recipe.Cancel();
  ShowRecord();
  Warn(entry_msg::kChangesDropped);
}

void TForm149::reject() {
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
