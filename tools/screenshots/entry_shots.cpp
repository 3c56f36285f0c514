/*
 * Produces screenshots of the recipe entry, modification and deletion windows. Each public
 * function goes through WithPicturedRecipe, which runs ShotOfProgram and, inside it, makes
 * kPicturedRecipe the current record of tbl_Recept before the window is built. The entry window is
 * also filled field by field from that record and from the rows of tbl_Recept_hv before it is
 * pictured. The modification and deletion windows are pictured as constructed.
 */
#include "tools/screenshots/entry_shots.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <functional>

#include "app/data_module/data_module2.h"
#include "app/entry/form148.h"
#include "app/entry/form149.h"
#include "app/entry/form150.h"
#include "app/schema/recipe_schema.h"
#include "app/windows/form144.h"
#include "platform/os/exceptions.h"
#include "platform/widgets/db_edit.h"
#include "platform/widgets/qt_text.h"

namespace kx {

namespace {

using widgets::ToQString;

// Runs shoot on the program with the pictured recipe current.
QImage WithPicturedRecipe(const QString& name,
                          const std::function<QImage(TDataModule2&, TForm144&)>& shoot,
                          const TShotContext& context) {
  return ShotOfProgram(context, name, [&](TDataModule2& data, TForm144& main) {
    // FindKey moves tbl_Recept to the recipe with that name, and the windows built afterwards read
    // it as the current recipe. A missing recipe throws rather than picture whatever record
    // happened to be current.
    if (!data.tbl_Recept.FindKey({data::TFieldValue{std::u16string(kPicturedRecipe)}})) {
      throw Exception(u"No recipe named " + std::u16string(kPicturedRecipe) + u" in the database");
    }
    return shoot(data, main);
  });
}

// A quantity as the mask shows it: three digits, the comma, two digits.
QString QuantityMaskText(const data::TField& field) {
  // A null quantity leaves the mask empty.
  if (field.IsNull()) return {};
  // Example: 2.5 becomes "2.50", is padded to "002.50", and then becomes "002,50". A value of 1000
  // or more gives more than six characters, and rightJustified does not cut it.
  return QString::number(field.AsFloat(), 'f', 2).rightJustified(6, u'0').replace(u'.', u',');
}

}  // namespace

QImage EntryWindowShot(const TShotContext& context) {
  return WithPicturedRecipe(
      QStringLiteral("TForm148"),
      [](TDataModule2& data, TForm144& main) {
        TForm148 form(data, main, &main);
        form.show();
        const dataset::TVdbTable& recipe = data.tbl_Recept;
        // The fields are copied into the widgets one by one, because the entry window opens empty.
        form.Edit1->setText(ToQString(recipe.FieldByName(schema::kNEV).AsString()));
        form.ComboBox1->setEditText(ToQString(recipe.FieldByName(schema::kETELTIP).AsString()));
        form.ComboBox2->setEditText(ToQString(recipe.FieldByName(schema::kJALAPA).AsString()));
        form.MaskEdit1->setText(ToQString(recipe.FieldByName(schema::kELKIDO).AsString()));
        form.ComboBox3->setEditText(ToQString(recipe.FieldByName(schema::kELKNF).AsString()));
        form.MaskEdit2->setText(ToQString(recipe.FieldByName(schema::kENERG).AsString()));
        form.Memo1->setPlainText(
            ToQString(recipe.FieldByName(schema::kLEIRAS).AsString()).trimmed());
        dataset::TVdbTable& ingredients = data.tbl_Recept_hv;
        // Every row of tbl_Recept_hv is added to the form's store, with its quantity in the mask's
        // format.
        for (ingredients.First(); !ingredients.Eof(); ingredients.Next()) {
          form.Store().AddScratchIngredient(
              {ToQString(ingredients.FieldByName(schema::kHV_NEV).AsString()),
               QuantityMaskText(ingredients.FieldByName(schema::kHV_MENNY)),
               ToQString(ingredients.FieldByName(schema::kHV_MENNYE).AsString()),
               ToQString(ingredients.FieldByName(schema::kHV_MEGJ).AsString())});
        }
        // Label14 shows the row count of tbl_Recept_hv_tmp as it stands after the additions above.
        form.Label14->setText(QString::number(data.tbl_Recept_hv_tmp.RecordCount()));
        // Moves tbl_Recept_hv_tmp to its first row before the picture is taken.
        data.tbl_Recept_hv_tmp.First();
        // The shot is taken before reject, which closes the form.
        const QImage shot = WindowShot(form);
        form.reject();  // empties the scratch list again
        return shot;
      },
      context);
}

QImage ModificationWindowShot(const TShotContext& context) {
  return WithPicturedRecipe(
      QStringLiteral("TForm149"),
      [](TDataModule2& data, TForm144& main) {
        TForm149 form(data, main, &main);
        return WindowShot(form);
      },
      context);
}

QImage DeletionWindowShot(const TShotContext& context) {
  return WithPicturedRecipe(
      QStringLiteral("TForm150"),
      [](TDataModule2& data, TForm144& main) {
        TForm150 form(data, main, &main);
        return WindowShot(form);
      },
      context);
}

}  // namespace kx
