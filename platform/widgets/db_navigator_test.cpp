/*
 * Tests the navigator against a test table of three recipes. The tests check which moving buttons
 * are enabled at each record, that the editing buttons follow the dataset state, that Delete asks
 * through a recorded message-box service, and that a failing operation is reported while the
 * dataset stays in edit state. The fixture shows the navigator in a main window and clicks the
 * buttons with QTest, so each click goes through the button's signal to BtnClick.
 */
#include "platform/widgets/db_navigator.h"

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

#include "platform/widgets/message_box_recorder.h"
#include "platform/widgets/recipe_table_test_support.h"

namespace kx::widgets {
namespace {

using namespace Qt::StringLiterals;
using testing::TRecipeTable;

// A main window with the four moving buttons in its toolbar, as the program's main window
// has them.
class DBNavigatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char16_t* name : {u"Gulyásleves", u"Halászlé", u"Rakott krumpli"}) R.Add(name);
    FWindow.setCentralWidget(FNavigator);
    FNavigator->setObjectName(u"DBNavigator1"_s);
    FNavigator->SetDataSource(&R.Source);
    ASSERT_TRUE(testing::ShowActive(FWindow));
  }
  void Click(TNavigateBtn button) { QTest::mouseClick(FNavigator->Button(button), Qt::LeftButton); }
  // Which of First, Prior, Next, Last are enabled, as "1100".
  std::string Moves() const {
    std::string enabled;
    for (TNavigateBtn button : {nbFirst, nbPrior, nbNext, nbLast}) {
      enabled += FNavigator->Button(button)->isEnabled() ? '1' : '0';
    }
    return enabled;
  }

  TRecipeTable R;
  QMainWindow FWindow;
  // The window takes ownership once this becomes its central widget, so the fixture never deletes
  // it.
  TDBNavigator* const FNavigator = new TDBNavigator;
};

TEST_F(DBNavigatorTest, TheFourMovingButtonsWithTheirHintsMoveAndAreEnabledByThePlace) {
  FNavigator->SetVisibleButtons({nbFirst, nbPrior, nbNext, nbLast});
  FNavigator->SetHint(nbFirst, u"Első rekord|Első rekord !"_s);
  FNavigator->SetHint(nbNext, u"Következő rekord|Következő rekord !"_s);
  for (int i = 0; i < kNavigateButtonCount; ++i) {
    EXPECT_EQ(FNavigator->Button(static_cast<TNavigateBtn>(i))->isVisible(), i <= nbLast) << i;
  }
  EXPECT_EQ(FNavigator->findChild<QToolButton*>(u"Next"_s), FNavigator->Button(nbNext));
  EXPECT_EQ(FNavigator->Button(nbFirst)->toolTip(), u"Első rekord"_s);
  EXPECT_EQ(FNavigator->Button(nbFirst)->statusTip(), u"Első rekord !"_s);
  EXPECT_EQ(Moves(), "0000");  // closed

  R.Table.Open();
  // Opening stands on the first record with Bof set, so only Next and Last are enabled.
  EXPECT_EQ(Moves(), "0011");
  struct Step {
    TNavigateBtn button;
    const char16_t* name;
    std::string moves;
  };
  // Reaching the last row by Next still leaves Next enabled ("1111") until a further Next sets
  // Eof, while Last sets Eof at once; Prior from there clears it again.
  const Step steps[] = {
      {nbNext, u"Halászlé", "1111"},       {nbNext, u"Rakott krumpli", "1111"},
      {nbNext, u"Rakott krumpli", "1100"}, {nbFirst, u"Gulyásleves", "0011"},
      {nbLast, u"Rakott krumpli", "1100"}, {nbPrior, u"Halászlé", "1111"},
  };
  for (const Step& step : steps) {
    Click(step.button);
    EXPECT_EQ(R.Field(u"NEV").AsString(), step.name) << step.button;
    EXPECT_EQ(Moves(), step.moves) << step.button;
  }
  // Moves made elsewhere count as well.
  R.Table.First();
  EXPECT_EQ(Moves(), "0011");
  R.Table.Close();
  EXPECT_EQ(Moves(), "0000");
}

TEST_F(DBNavigatorTest, TheEditingButtonsFollowTheStateAndDeleteAsksFirst) {
  TRecordingMessageBoxService boxes;
  R.Table.Open();
  auto enabled = [this](TNavigateBtn button) { return FNavigator->Button(button)->isEnabled(); };
  EXPECT_TRUE(enabled(nbInsert) && enabled(nbDelete) && enabled(nbEdit) && enabled(nbRefresh));
  EXPECT_FALSE(enabled(nbPost) || enabled(nbCancel));

  Click(nbEdit);
  EXPECT_EQ(R.Table.State(), data::dsEdit);
  EXPECT_FALSE(enabled(nbEdit));
  EXPECT_TRUE(enabled(nbPost) && enabled(nbCancel));
  R.Field(u"ETELTIP").SetAsString(u"Főétel");
  Click(nbPost);
  EXPECT_EQ(R.Table.StoredValue(1, u"ETELTIP"), data::TFieldValue{std::u16string(u"Főétel")});

  Click(nbInsert);
  EXPECT_EQ(R.Table.State(), data::dsInsert);
  Click(nbCancel);
  EXPECT_EQ(R.Table.State(), data::dsBrowse);

  // The first Ask answers false and the second true, so one Delete is refused and the next removes
  // a row.
  boxes.QueueAnswers({false, true});
  Click(nbDelete);
  EXPECT_EQ(R.Table.Rows().size(), 3u);
  Click(nbDelete);
  EXPECT_EQ(R.Table.Rows().size(), 2u);
  EXPECT_EQ(boxes.Messages()[0],
            (TRecordedMessage{mkAsk, u"Figyelem:"_s, u"Törli a rekordot ?"_s}));
  FNavigator->SetConfirmDelete(false);
  Click(nbDelete);
  EXPECT_EQ(R.Table.Rows().size(), 1u);
  // With confirmation off, the third Delete asks nothing, so only the two earlier questions are
  // recorded.
  EXPECT_EQ(boxes.Messages().size(), 2u);

  // A read-only dataset can only be moved through and re-read.
  R.Table.SetReadOnly(true);
  // The buttons are checked after a Refresh, whose notice recomputes them under the new read-only
  // setting.
  R.Table.Refresh();
  EXPECT_FALSE(enabled(nbInsert) || enabled(nbDelete) || enabled(nbEdit));
  EXPECT_TRUE(enabled(nbRefresh));
}

TEST_F(DBNavigatorTest, AnErrorOfTheOperationIsShown) {
  TRecordingMessageBoxService boxes;
  R.Table.Open();
  Click(nbEdit);
  R.Field(u"ETELTIP").SetAsString(u"Főétel");
  // FailPost makes the post of the pending edit, which moving with Next requires, fail.
  R.Table.FailPost = true;
  Click(nbNext);
  ASSERT_EQ(boxes.Messages().size(), 1u);
  EXPECT_EQ(boxes.Messages()[0].kind, mkError);
  // The failed move leaves the record in edit state, and Post stays enabled because UpdateButtons
  // runs after the reported error.
  EXPECT_EQ(R.Table.State(), data::dsEdit);
  EXPECT_TRUE(FNavigator->Button(nbPost)->isEnabled());
}

}  // namespace
}  // namespace kx::widgets
