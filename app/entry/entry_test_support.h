#pragma once

// Test helpers of the recipe entry, modification and deletion windows: the window-test
// harness over an empty recipe database with the main window started, a few recipes
// written straight into it, and the tables' contents read through cursors of their own.
// Header-only: no library contains it.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTest>
#include <functional>
#include <vector>

#include "app/entry/recipe_store.h"
#include "app/testing/window_test.h"
#include "platform/widgets/qt_text.h"

namespace kx::testing {

using namespace Qt::StringLiterals;

struct TIngredientRow {
  QString name, quantity, unit, remark;
};

class TEntryFixture : public TWindowTest {
 protected:
  TEntryFixture() : TWindowTest(TDatabaseContent::Empty()) {}
  void SetUp() override {
    Start();
    ASSERT_TRUE(Boxes.Messages().empty());
  }

  // Writes a recipe with its ingredients, as the windows store one, and refreshes the main
  // window's counter.
  void AddRecipe(const QString& name, const QString& foodType,
                 const std::vector<TIngredientRow>& ingredients = {}) {
    dataset::TVdbTable& recipes = Data().tbl_Recept;
    recipes.Insert();
    recipes.FieldByName(u"NEV").SetAsString(widgets::ToU16(name));
    recipes.FieldByName(u"ETELTIP").SetAsString(widgets::ToU16(foodType));
    recipes.FieldByName(u"JALAPA").SetAsString(u"Hús");
    recipes.FieldByName(u"ELKIDO").SetAsInteger(30);
    recipes.FieldByName(u"HVALOSZ").SetAsInteger(static_cast<int>(ingredients.size()));
    recipes.FieldByName(u"LEIRAS").SetAsString(u"Megfőzzük.\r\n");
    recipes.Post();
    for (const TIngredientRow& row : ingredients) {
      dataset::TVdbTable& table = Data().tbl_Recept_hv;
      table.Insert();
      table.FieldByName(u"NEV").SetAsString(widgets::ToU16(name));
      table.FieldByName(u"HV_NEV").SetAsString(widgets::ToU16(row.name));
      if (!row.quantity.isEmpty())
        table.FieldByName(u"HV_MENNY").SetText(widgets::ToU16(row.quantity));
      table.FieldByName(u"HV_MENNYE").SetAsString(widgets::ToU16(row.unit));
      table.FieldByName(u"HV_MEGJ").SetAsString(widgets::ToU16(row.remark));
      table.Post();
    }
    for (dataset::TVdbTable* lookup : {&Data().tbl_T_Eteltip, &Data().tbl_T_Jalapa}) {
      const bool food = lookup == &Data().tbl_T_Eteltip;
      const std::u16string value = food ? widgets::ToU16(foodType) : u"Hús";
      if (lookup->FindKey({data::TFieldValue{value}})) continue;
      lookup->Insert();
      lookup->FieldByName(food ? u"ETELTIP" : u"JALAPA").SetAsString(value);
      lookup->Post();
    }
    Main().RefreshCounter();
  }

  // Every record of a table, each as its fields' texts joined by "|", sorted, read
  // through a cursor of its own: what the table holds, whatever the windows show.
  QStringList Rows(const char16_t* tableName) {
    dataset::TVdbTable table;
    table.SetDatabaseName(u"VdbDatabase1");
    table.SetTableName(tableName);
    table.Open();
    QStringList rows;
    for (table.First(); !table.Eof(); table.Next()) {
      QStringList fields;
      for (int i = 0; i < table.FieldCount(); ++i) {
        fields << widgets::ToQString(table.Fields()[i].AsString());
      }
      rows << fields.join(u'|');
    }
    table.Close();
    rows.sort();
    return rows;
  }
  // The four tables the windows change.
  QStringList Database() {
    QStringList all;
    for (const char16_t* name : {u"Recept", u"Recept_hv", u"Eteltip", u"Jalapa"}) {
      all << QString::fromUtf16(name) << Rows(name);
    }
    return all;
  }
  // The ingredients stored under a recipe name.
  QStringList IngredientsOf(const QString& recipe) {
    QStringList names;
    for (const QString& row : Rows(u"Recept_hv")) {
      const QStringList fields = row.split(u'|');
      if (fields.contains(recipe)) names << row;
    }
    return names;
  }
  int RecipeField(const char16_t* field) {
    return Data().tbl_Recept.FieldByName(field).AsInteger();
  }
  QString CurrentName() {
    return widgets::ToQString(Data().tbl_Recept.FieldByName(u"NEV").AsString());
  }

  // Types text into an input as the user does, from its start.
  static void Type(QWidget* input, const QString& text) {
    input->setFocus();
    QTest::keyClick(input, Qt::Key_Home);
    for (const QChar c : text) {
      if (c == u'\n') {
        QTest::keyClick(input, Qt::Key_Return);
      } else {
        TypeText(input, QString(c));
      }
    }
  }
  static void Type(QComboBox* box, const QString& text) { Type(box->lineEdit(), text); }
  // Clicks a button and lets the window finish what it does.
  static void Click(QWidget* button) {
    QTest::mouseClick(button, Qt::LeftButton);
    QApplication::processEvents();
  }
  // Makes the store's writes fail in turn, the first, then the second and so on, with
  // error: each time act runs (a click) and then check(failAt), until act gets through
  // without reaching the failing write. Answers how many writes that took.
  static int FailEachWriteInTurn(TRecipeStore& store, const char16_t* error,
                                 const std::function<void()>& act,
                                 const std::function<void(int failAt)>& check) {
    for (int failAt = 1;; ++failAt) {
      int writes = 0;
      store.BeforeWrite = [&] {
        if (++writes == failAt) throw data::EDatabaseError(error);
      };
      act();
      if (writes < failAt) {
        store.BeforeWrite = nullptr;
        return writes;
      }
      SCOPED_TRACE(failAt);
      check(failAt);
    }
  }
  // The control that has the focus (an editable combo box rather than its text field).
  static QWidget* FocusedControl() {
    QWidget* const focus = QApplication::focusWidget();
    auto* const box = focus != nullptr ? qobject_cast<QComboBox*>(focus->parentWidget()) : nullptr;
    return box != nullptr && box->lineEdit() == focus ? box : focus;
  }
  // Walks window's controls from the first of order with the keys a user presses: Enter in
  // every one-line input, Tab out of a multi-line text and a button; each key must move the
  // focus to the next control of order.
  static void ExpectKeyboardWalk(QWidget& window, const std::vector<QWidget*>& order) {
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    order.front()->setFocus(Qt::TabFocusReason);
    for (size_t i = 0; i + 1 < order.size(); ++i) {
      QWidget* const from = FocusedControl();
      ASSERT_EQ(from, order[i]) << from->objectName().toStdString();
      const bool ownEnter = qobject_cast<QPlainTextEdit*>(from) != nullptr ||
                            qobject_cast<QAbstractButton*>(from) != nullptr ||
                            qobject_cast<QAbstractItemView*>(from) != nullptr;
      QTest::keyClick(QApplication::focusWidget(), ownEnter ? Qt::Key_Tab : Qt::Key_Return);
    }
    EXPECT_EQ(FocusedControl(), order.back());
  }
  static widgets::TRecordedMessage Warning(const QString& text) {
    return {widgets::mkShow, u"Figyelem:"_s, text};
  }
};

}  // namespace kx::testing
