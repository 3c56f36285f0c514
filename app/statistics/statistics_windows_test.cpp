/*
 * Tests the two statistics windows against a count made by walking tbl_Recept itself. Each window
 * kind is described once by its factory, texts, column and statement. The tests check the
 * controls, the query's settings and result fields, the grid's columns and rows, closing,
 * Hungarian ordering, recounting after a reshow, the menu wiring and empty databases. The fixture
 * starts the program on the sample database unless a derived fixture passes other content.
 */
#include "app/statistics/statistics_windows.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>

#include "app/statistics/form3.h"
#include "app/statistics/form4.h"
#include "app/testing/window_test.h"
#include "platform/locale/locale.h"
#include "platform/widgets/db_grid.h"

namespace kx {
namespace {

using namespace Qt::StringLiterals;
using testing::TDatabaseContent;
using testing::TestRecipe;
using testing::TWindowTest;

// A group of the answer: the value and the number of recipes with it.
using TGroups = std::vector<std::pair<std::u16string, int>>;

// What each of the two windows is made of.
struct TWindowKind {
  // Makes the window over the given parent; the caller owns the result.
  std::function<std::unique_ptr<TStatisticsWindow>(QWidget*)> make;
  QString title;
  QString counterCaption;
  std::u16string column;
  QString columnTitle;
  std::vector<std::u16string> statement;
};

// These are function-local statics, built on first use and shared by every test. The texts and
// statement repeat TForm3's design, so a changed design fails the test.
const TWindowKind& FoodTypes() {
  static const TWindowKind kind{[](QWidget* parent) { return std::make_unique<TForm3>(parent); },
                                u"Étel receptek megoszlása étel típus szerint:"_s,
                                u"Étel típusok"_s,
                                u"ETELTIP",
                                u"Étel típus"_s,
                                {u"SELECT ETELTIP,  COUNT(ETELTIP)", u"FROM Recept",
                                 u"WHERE ETELTIP <> ''", u"GROUP BY ETELTIP"}};
  return kind;
}

const TWindowKind& MainIngredients() {
  static const TWindowKind kind{[](QWidget* parent) { return std::make_unique<TForm4>(parent); },
                                u"Étel receptek megoszlása jellemző  hozzávaló szerint:"_s,
                                u"Jellemző hozzávalók"_s,
                                u"JALAPA",
                                u"Jellemző hozzávaló"_s,
                                {u"SELECT JALAPA,  COUNT(JALAPA)", u"FROM Recept",
                                 u"WHERE JALAPA <> ''", u"GROUP BY JALAPA"}};
  return kind;
}

// The groups of an open query, in its order.
TGroups GroupsOf(dataset::TVdbQuery& query) {
  TGroups groups;
  // Walks from First to Eof, so the query is left at its end; field 0 is the value and field 1 its
  // count.
  for (query.First(); !query.Eof(); query.Next()) {
    groups.emplace_back(query.Fields()[0].AsString(), query.Fields()[1].AsInteger());
  }
  return groups;
}

class StatisticsWindowsTest : public TWindowTest {
 protected:
  explicit StatisticsWindowsTest(TDatabaseContent content = TDatabaseContent::Sample())
      : TWindowTest(std::move(content)) {
    // Every test begins with the main window shown and the tables open.
    Start();
  }

  // The recipes counted by walking tbl_Recept: every non-empty value of the column with its
  // number of recipes, in Hungarian order.
  TGroups CountedByWalking(const std::u16string& column) {
    // The std::map groups values in code-unit order; the sort afterwards puts them in the
    // Hungarian order the grouping statement is expected to return.
    std::map<std::u16string, int> counts;
    dataset::TVdbTable& recipes = Data().tbl_Recept;
    for (recipes.First(); !recipes.Eof(); recipes.Next()) {
      const std::u16string value = recipes.FieldByName(column).AsString();
      if (!value.empty()) ++counts[value];
    }
    TGroups groups(counts.begin(), counts.end());
    // Dereferenced without a check, so the Hungarian locale must exist.
    const locale::TLocale& hungarian = *locale::TLocale::Find(u"Hungarian");
    std::sort(groups.begin(), groups.end(), [&](const auto& a, const auto& b) {
      return hungarian.Compare(a.first, b.first, 0) < 0;
    });
    return groups;
  }

  // The window shown over the main window, as the menu shows it.
  std::unique_ptr<TStatisticsWindow> Shown(const TWindowKind& kind) {
    // Uses show() rather than a modal run, so the test goes on with the window open and its query
    // active.
    std::unique_ptr<TStatisticsWindow> window = kind.make(&Main());
    window->show();
    return window;
  }

  // Appends and posts a recipe with only its name and food type set.
  void AddRecipe(const char16_t* name, const char16_t* foodType) {
    dataset::TVdbTable& recipes = Data().tbl_Recept;
    recipes.Append();
    recipes.FieldByName(u"NEV").SetAsString(name);
    recipes.FieldByName(u"ETELTIP").SetAsString(foodType);
    recipes.Post();
  }
};

TEST_F(StatisticsWindowsTest, EachWindowShowsTheGroupsAndCountsOfTheRecipesInHungarianOrder) {
  for (const TWindowKind* kind : {&FoodTypes(), &MainIngredients()}) {
    SCOPED_TRACE(kind->title.toStdString());
    const TGroups expected = CountedByWalking(kind->column);
    // Needs at least two groups, so that the order and the counter are checked against something.
    ASSERT_GT(expected.size(), 1u);
    std::unique_ptr<TStatisticsWindow> window = Shown(*kind);
    EXPECT_EQ(window->windowTitle(), kind->title);
    // Equal minimum and maximum sizes mean the window cannot be resized.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_EQ(window->Label1->text(), kind->counterCaption);
    EXPECT_EQ(window->Label2->text(), QString::number(expected.size()));
    EXPECT_EQ(window->BitBtn1->text(), u"Befejezés"_s);
    EXPECT_EQ(window->BitBtn1->toolTip(), u"Befejezés !"_s);

    dataset::TVdbQuery& query = window->Query1;
    EXPECT_EQ(query.SQL(), kind->statement);
    EXPECT_EQ(query.DatabaseName(), u"VdbDatabase1");
    EXPECT_FALSE(query.RequestLive());
    EXPECT_FALSE(query.RequestStable());
    EXPECT_FALSE(query.UniDirectional());
    EXPECT_TRUE(query.Filtered());
    EXPECT_TRUE(query.Filter().empty());
    // The query was not asked to be live, so its rows cannot be edited.
    EXPECT_FALSE(query.CanModify());
    // The result columns: the value (text of 20) and its count (an integer, required).
    ASSERT_EQ(query.FieldDefs().Count(), 2);
    EXPECT_EQ(query.FieldDefs()[0].Name(), kind->column);
    EXPECT_EQ(query.FieldDefs()[0].DataType(), data::ftWideString);
    EXPECT_EQ(query.FieldDefs()[0].Size(), 20);
    EXPECT_FALSE(query.FieldDefs()[0].Required());
    // The count field's name wraps the column in brackets; the grid's second column binds to this
    // name.
    EXPECT_EQ(query.FieldDefs()[1].Name(), u"COUNT([" + kind->column + u"])");
    EXPECT_EQ(query.FieldDefs()[1].DataType(), data::ftInteger);
    EXPECT_TRUE(query.FieldDefs()[1].Required());
    EXPECT_EQ(GroupsOf(query), expected);

    widgets::TDBGrid& grid = *window->DBGrid1;
    EXPECT_TRUE(grid.ReadOnly());
    EXPECT_TRUE(grid.TitleBold());
    ASSERT_EQ(grid.model()->columnCount(), 2);
    EXPECT_EQ(grid.Columns()[0].FieldName.toStdU16String(), kind->column);
    EXPECT_EQ(grid.model()->headerData(0, Qt::Horizontal).toString(), kind->columnTitle);
    EXPECT_EQ(grid.columnWidth(0), 200);
    EXPECT_EQ(grid.Columns()[1].FieldName.toStdU16String(), u"COUNT([" + kind->column + u"])");
    EXPECT_EQ(grid.model()->headerData(1, Qt::Horizontal).toString(), u"Tárolva"_s);
    EXPECT_EQ(grid.columnWidth(1), 68);
    EXPECT_EQ(grid.Columns()[1].Alignment.value_or(Qt::AlignLeft), Qt::AlignCenter);
    // Goes back to the first row after GroupsOf walked the query to its end, before the grid's
    // first row is read.
    query.First();
    EXPECT_EQ(grid.model()->index(0, 0).data().toString().toStdU16String(), expected.front().first);
    EXPECT_EQ(grid.model()->index(0, 1).data().toString(),
              QString::number(expected.front().second));

    // Clicking Befejezés accepts the dialog, and the hide that follows closes the query.
    QTest::mouseClick(window->BitBtn1, Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(query.Active());
  }
}

TEST_F(StatisticsWindowsTest, FoodTypesComeInHungarianOrder) {
  std::unique_ptr<TStatisticsWindow> window = Shown(FoodTypes());
  std::vector<std::u16string> names;
  for (const auto& [name, count] : GroupsOf(window->Query1)) names.push_back(name);
  // In code-unit order é (U+00E9) sorts after z, so Főzelék would come first; Hungarian order puts
  // Főétel first.
  const auto main = std::find(names.begin(), names.end(), u"Főétel");
  const auto vegetable = std::find(names.begin(), names.end(), u"Főzelék");
  ASSERT_NE(main, names.end());
  ASSERT_NE(vegetable, names.end());
  EXPECT_LT(main, vegetable);
}

TEST_F(StatisticsWindowsTest, ANewFoodTypeShowsOnceAfterReopeningAndTheListsFilterCountsNot) {
  const TGroups before = CountedByWalking(u"ETELTIP");
  std::unique_ptr<TStatisticsWindow> window = Shown(FoodTypes());
  // Closing hides the window, which closes its query, so the next show reruns the statement and
  // sees the added recipe.
  window->close();
  AddRecipe(u"Lecsós ragu", u"Ragu");
  // The filter on the main table must not reach the query, which reads the table itself.
  Data().tbl_Recept.SetFilter(u"ETELTIP='Leves'");
  Data().tbl_Recept.SetFiltered(true);

  window->show();
  TGroups groups = GroupsOf(window->Query1);
  const auto ragu = std::find_if(groups.begin(), groups.end(),
                                 [](const auto& group) { return group.first == u"Ragu"; });
  ASSERT_NE(ragu, groups.end());
  EXPECT_EQ(ragu->second, 1);
  groups.erase(ragu);
  EXPECT_EQ(groups, before);
  // There is one group more than before, the new "Ragu".
  EXPECT_EQ(window->Label2->text(), QString::number(before.size() + 1));
}

TEST_F(StatisticsWindowsTest, TheMenuItemsOpenTheirWindows) {
  ConnectStatisticsWindows(Main());
  struct Item {
    QAction* action;
    QString title;
  };
  for (const Item& item : {Item{Main().EtelTipusok1, FoodTypes().title},
                           Item{Main().JellemzoHozzavalo1, MainIngredients().title}}) {
    QString title;
    QString counter;
    bool seen = false;
    // The check runs from a zero timer once the action's modal loop is running, then closes the
    // modal so that trigger returns.
    testing::WhenModalShown(
        [&](QWidget& modal) {
          title = modal.windowTitle();
          counter = modal.findChild<QLabel*>(u"Label2"_s)->text();
        },
        seen);
    item.action->trigger();
    EXPECT_TRUE(seen);
    EXPECT_EQ(title, item.title);
    // A counter other than "0" shows that the query ran when the menu opened the window.
    EXPECT_NE(counter, u"0"_s);
  }
  // A database error would have shown a box, so no box may have been recorded.
  EXPECT_TRUE(TakeMessages().empty());
}

// Without recipes, or with recipes of no food type, there is nothing to count.
class EmptyStatisticsTest : public StatisticsWindowsTest,
                            public ::testing::WithParamInterface<bool> {
 protected:
  // When GetParam is true there are two recipes with an empty food type and ingredient; when false
  // there is a database without recipes.
  EmptyStatisticsTest()
      : StatisticsWindowsTest(GetParam() ? TDatabaseContent::Of({TestRecipe(u"Kenyér", u"", u""),
                                                                 TestRecipe(u"Vaj", u"", u"")})
                                         : TDatabaseContent::Empty()) {}
};

TEST_P(EmptyStatisticsTest, TheWindowsShowAnEmptyGridAndTheCounterZero) {
  for (const TWindowKind* kind : {&FoodTypes(), &MainIngredients()}) {
    std::unique_ptr<TStatisticsWindow> window = Shown(*kind);
    // The query opens even with no rows, and the grid stays empty.
    EXPECT_TRUE(window->Query1.Active());
    EXPECT_EQ(window->Label2->text(), u"0"_s);
    EXPECT_EQ(window->DBGrid1->model()->rowCount(), 0);
  }
  EXPECT_TRUE(TakeMessages().empty());
}

// Runs the empty test with both parameters, false and true.
INSTANTIATE_TEST_SUITE_P(NoValues, EmptyStatisticsTest, ::testing::Bool());

}  // namespace
}  // namespace kx
