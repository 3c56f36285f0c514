#include "tools/screenshots/entry_shots.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <functional>

#include "app/data_module/data_module2.h"
#include "app/entry/form148.h"
#include "app/entry/form149.h"
#include "app/entry/form150.h"
#include "app/windows/form144.h"
#include "platform/os/exceptions.h"
#include "platform/widgets/db_edit.h"
#include "platform/widgets/message_box_recorder.h"
#include "platform/widgets/qt_text.h"

namespace kx {

namespace {

using widgets::ToQString;

// Runs shoot with the program's data module and main window open on the context's database,
// the pictured recipe current.
QImage WithProgram(const TShotContext& context,
                   const std::function<QImage(TDataModule2&, TForm144&)>& shoot) {
  const QString previous = QDir::currentPath();
  if (!QDir::setCurrent(context.databaseDirectory)) {
    throw Exception(u"Cannot enter " + context.databaseDirectory.toStdU16String());
  }
  widgets::TRecordingMessageBoxService boxes;
  QImage shot;
  {
    TDataModule2 dataModule2;
    TForm144 form144(dataModule2);
    form144.show();
    QApplication::processEvents();
    if (boxes.Messages().empty() &&
        dataModule2.tbl_Recept.FindKey({data::TFieldValue{std::u16string(kPicturedRecipe)}})) {
      shot = shoot(dataModule2, form144);
    }
  }
  QDir::setCurrent(previous);
  if (!boxes.Messages().empty()) {
    throw Exception(u"Recipe windows: " + boxes.Messages().front().text.toStdU16String());
  }
  if (shot.isNull()) {
    throw Exception(u"No recipe named " + std::u16string(kPicturedRecipe) + u" in the database");
  }
  return shot;
}

// A quantity as the mask shows it: three digits, the comma, two digits.
QString QuantityMaskText(const data::TField& field) {
  if (field.IsNull()) return {};
  return QString::number(field.AsFloat(), 'f', 2).rightJustified(6, u'0').replace(u'.', u',');
}

}  // namespace

QImage EntryWindowShot(const TShotContext& context) {
  return WithProgram(context, [](TDataModule2& data, TForm144& main) {
    TForm148 form(data, main, &main);
    form.show();
    const dataset::TVdbTable& recipe = data.tbl_Recept;
    form.Edit1->setText(ToQString(recipe.FieldByName(u"NEV").AsString()));
    form.ComboBox1->setEditText(ToQString(recipe.FieldByName(u"ETELTIP").AsString()));
    form.ComboBox2->setEditText(ToQString(recipe.FieldByName(u"JALAPA").AsString()));
    form.MaskEdit1->setText(ToQString(recipe.FieldByName(u"ELKIDO").AsString()));
    form.ComboBox3->setEditText(ToQString(recipe.FieldByName(u"ELKNF").AsString()));
    form.MaskEdit2->setText(ToQString(recipe.FieldByName(u"ENERG").AsString()));
    form.Memo1->setPlainText(ToQString(recipe.FieldByName(u"LEIRAS").AsString()).trimmed());
    dataset::TVdbTable& ingredients = data.tbl_Recept_hv;
    for (ingredients.First(); !ingredients.Eof(); ingredients.Next()) {
      form.Store().AddScratchIngredient(
          {ToQString(ingredients.FieldByName(u"HV_NEV").AsString()),
           QuantityMaskText(ingredients.FieldByName(u"HV_MENNY")),
           ToQString(ingredients.FieldByName(u"HV_MENNYE").AsString()),
           ToQString(ingredients.FieldByName(u"HV_MEGJ").AsString())});
    }
    form.Label14->setText(QString::number(data.tbl_Recept_hv_tmp.RecordCount()));
    data.tbl_Recept_hv_tmp.First();
    const QImage shot = WindowShot(form);
    form.reject();  // empties the scratch list again
    return shot;
  });
}

QImage ModificationWindowShot(const TShotContext& context) {
  return WithProgram(context, [](TDataModule2& data, TForm144& main) {
    TForm149 form(data, main, &main);
    return WindowShot(form);
  });
}

QImage DeletionWindowShot(const TShotContext& context) {
  return WithProgram(context, [](TDataModule2& data, TForm144& main) {
    TForm150 form(data, main, &main);
    return WindowShot(form);
  });
}

}  // namespace kx
