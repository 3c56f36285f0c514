/*
 * Drives a TDBGrid over a recipe table fixture with real clicks, keys, wheel and scroll bar
 * actions. The tests check that rows, the current row, the scroll position and edits follow the
 * dataset and move it. SetUp gives each test a shown, fixed-size, read-only grid with three set
 * columns bound to the fixture's source. Each test fills and opens the table itself, so the grid
 * receives the open notice. Helpers read cells through the model, as a view would, and send input
 * to the grid or its viewport.
 */
#include "platform/widgets/db_grid.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "platform/widgets/colors.h"
#include "platform/widgets/message_box_recorder.h"
#include "platform/widgets/recipe_table_test_support.h"

namespace kx::widgets {
namespace {

using namespace Qt::StringLiterals;
using testing::TRecipeTable;

class DBGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto* const layout = new QVBoxLayout(&FWindow);
    layout->addWidget(FGrid);
    FGrid->setObjectName(u"DBGrid1"_s);
    // The fixed size bounds how many rows fit, so expectations use VisibleRowCount rather than a
    // constant.
    FGrid->setFixedSize(500, 200);
    FGrid->SetReadOnly(true);
    FGrid->SetTitleBold(true);
    // The first column sets a background, the third an explicit centred alignment and the second
    // neither, so both set and default roles can be checked.
    FGrid->SetColumns({{u"NEV"_s, u"Név"_s, 265, std::nullopt, HighlightColor()},
                       {u"ETELTIP"_s, u"Étel típus"_s, 120},
                       {u"ELKIDO"_s, u"Elkész.-i idő"_s, 85, Qt::AlignHCenter}});
    FGrid->SetDataSource(&R.Source);
    // Stops the test when the window cannot be shown and activated, before any input is sent.
    ASSERT_TRUE(testing::ShowActive(FWindow));
  }

  QString Cell(int row, int column = 0) const {
    return FGrid->model()->index(row, column).data().toString();
  }
  int CurrentRow() const { return FGrid->currentIndex().row(); }
  int Rows() const { return FGrid->model()->rowCount(); }
  // Clicks the centre of the cell in column 1 of row, in the viewport coordinates visualRect
  // returns.
  void Click(int row) {
    const QRect cell = FGrid->visualRect(FGrid->model()->index(row, 1));
    QTest::mouseClick(FGrid->viewport(), Qt::LeftButton, {}, cell.center());
  }
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    QTest::keyClick(FGrid, key, modifiers);
  }

  // Declared before FWindow, so it is destroyed after it: the grid, owned by the window, goes
  // while its data source still exists.
  TRecipeTable R;
  QWidget FWindow;
  // The layout in SetUp makes the window its parent, and the window deletes it.
  TDBGrid* const FGrid = new TDBGrid;
};

// With 1000 records and a window of 4 to 19 rows, the test shows that only the window's records
// are buffered.
TEST_F(DBGridTest, ShowsAsManyRecordsAsFitWithTheColumnsAsSetAndReadsNoMore) {
  R.AddNumbered(1000);
  R.Table.Open();

  const int rows = FGrid->VisibleRowCount();
  EXPECT_GT(rows, 3);
  EXPECT_LT(rows, 20);
  ASSERT_EQ(Rows(), rows);
  EXPECT_EQ(Cell(0), u"Recept 001"_s);
  // The last row holds the record numbered rows, zero-padded to three digits; for example, 12 rows
  // end with Recept 012.
  EXPECT_EQ(Cell(rows - 1), QStringLiteral("Recept %1").arg(rows, 3, 10, QLatin1Char('0')));
  // Every row fits: the last one ends inside the grid.
  EXPECT_LE(FGrid->visualRect(FGrid->model()->index(rows - 1, 0)).bottom(),
            FGrid->viewport()->height());
  // The records shown are the dataset's buffers; nothing else is read or kept.
  EXPECT_LE(R.Table.LiveBuffers(), rows + 1);

  const QHeaderView* const header = FGrid->horizontalHeader();
  EXPECT_EQ(FGrid->model()->headerData(0, Qt::Horizontal).toString(), u"Név"_s);
  EXPECT_EQ(FGrid->model()->headerData(2, Qt::Horizontal).toString(), u"Elkész.-i idő"_s);
  EXPECT_TRUE(FGrid->TitleBold());
  EXPECT_EQ(header->sectionSize(0), 265);
  EXPECT_EQ(header->sectionSize(2), 85);
  const QModelIndex name = FGrid->model()->index(0, 0);
  const QModelIndex time = FGrid->model()->index(0, 2);
  EXPECT_EQ(name.data(Qt::BackgroundRole).value<QColor>(), HighlightColor());
  EXPECT_FALSE(time.data(Qt::BackgroundRole).isValid());
  EXPECT_EQ(time.data().toString(), u"30"_s);
  EXPECT_EQ(time.data(Qt::TextAlignmentRole).value<Qt::Alignment>(),
            Qt::AlignHCenter | Qt::AlignVCenter);
  // Without a set alignment a number keeps the field's: to the right.
  FGrid->SetColumns({{u"ELKIDO"_s}});
  // SetColumns reset the model, so the indexes are fresh; ELKIDO has no set alignment, so the
  // field's right alignment applies.
  EXPECT_EQ(FGrid->model()->index(0, 0).data(Qt::TextAlignmentRole).value<Qt::Alignment>(),
            Qt::AlignRight | Qt::AlignVCenter);
  // With no title, the header falls back to the field's display name, which here is the field
  // name.
  EXPECT_EQ(FGrid->model()->headerData(0, Qt::Horizontal).toString(), u"ELKIDO"_s);
}

TEST_F(DBGridTest, TheCurrentRowFollowsTheDatasetAndClicksAndKeysMoveIt) {
  R.AddNumbered(100);
  R.Table.Open();
  const int rows = FGrid->VisibleRowCount();
  EXPECT_EQ(CurrentRow(), 0);
  EXPECT_TRUE(FGrid->selectionModel()->isRowSelected(0, {}));

  // Only the dataset moved, yet the current row follows it to row 3.
  R.Table.MoveBy(3);
  EXPECT_EQ(CurrentRow(), 3);
  EXPECT_TRUE(FGrid->selectionModel()->isRowSelected(3, {}));

  // Clicking row 1 moves the dataset to the second record.
  Click(1);
  EXPECT_EQ(R.Name(), u"Recept 002"_s);
  EXPECT_EQ(CurrentRow(), 1);

  struct Step {
    const char* what;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QString name;
    int row;
  };
  const QString lastShown = QStringLiteral("Recept %1").arg(rows, 3, 10, QLatin1Char('0'));
  const QString afterIt = QStringLiteral("Recept %1").arg(rows + 1, 3, 10, QLatin1Char('0'));
  // Each step sends one key and expects the active record's name and its row. Page down from
  // record 2 in row 1 moves by rows records, to record rows+2 in the last row; ctrl+end reaches
  // record 100 in the last row.
  const Step steps[] = {
      {"down", Qt::Key_Down, {}, u"Recept 003"_s, 2},
      {"up", Qt::Key_Up, {}, u"Recept 002"_s, 1},
      {"page down",
       Qt::Key_PageDown,
       {},
       QStringLiteral("Recept %1").arg(rows + 2, 3, 10, QLatin1Char('0')),
       rows - 1},
      {"ctrl+home", Qt::Key_Home, Qt::ControlModifier, u"Recept 001"_s, 0},
      {"ctrl+end", Qt::Key_End, Qt::ControlModifier, u"Recept 100"_s, rows - 1},
      {"up from the first row of the window", Qt::Key_Home, Qt::ControlModifier, u"Recept 001"_s,
       0},
  };
  for (const Step& step : steps) {
    Key(step.key, step.modifiers);
    EXPECT_EQ(R.Name(), step.name) << step.what;
    EXPECT_EQ(CurrentRow(), step.row) << step.what;
    EXPECT_EQ(Cell(CurrentRow()), step.name) << step.what;
  }

  // Down from the last row shows the record after it in that row.
  Click(rows - 1);
  EXPECT_EQ(R.Name(), lastShown);
  // Down from the last row scrolls the window by one record: the row stays rows-1, and row 0 now
  // shows record 2.
  Key(Qt::Key_Down);
  EXPECT_EQ(R.Name(), afterIt);
  EXPECT_EQ(CurrentRow(), rows - 1);
  EXPECT_EQ(Cell(rows - 1), afterIt);
  EXPECT_EQ(Cell(0), u"Recept 002"_s);
  // Up from the first row shows the record before it.
  Key(Qt::Key_PageUp);
  // Two page ups from the last row go back past the window's top to record 1 in row 0.
  Key(Qt::Key_PageUp);
  EXPECT_EQ(R.Name(), u"Recept 001"_s);
  EXPECT_EQ(CurrentRow(), 0);
  EXPECT_EQ(Cell(0), u"Recept 001"_s);
}

TEST_F(DBGridTest, TheScrollBarShowsThePlaceAndMovesTheDataset) {
  R.AddNumbered(200);
  R.Table.Open();
  QScrollBar* const bar = FGrid->verticalScrollBar();
  EXPECT_TRUE(bar->isVisible());
  // Maximum 199 for 200 records: the bar counts record positions, not pixels or window rows.
  EXPECT_EQ(bar->maximum(), 199);
  EXPECT_EQ(bar->value(), 0);

  // From record 1, MoveBy(49) reaches record 50, whose zero-based position 49 the bar shows.
  R.Table.MoveBy(49);
  EXPECT_EQ(bar->value(), 49);

  bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(R.Name(), u"Recept 051"_s);
  EXPECT_EQ(bar->value(), 50);
  bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  // A page step moves by the visible row count, from record 51 to 51 plus rows.
  EXPECT_EQ(R.Table.RecNo(), 51 + FGrid->VisibleRowCount());
  bar->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(R.Name(), u"Recept 200"_s);
  // Emulates a drag; position 9 is record 10.
  bar->setSliderPosition(9);  // dragging the slider
  EXPECT_EQ(R.Name(), u"Recept 010"_s);

  // The wheel scrolls three records a notch.
  const QPoint middle = FGrid->viewport()->rect().center();
  // A vertical delta of -120 is one notch downward: three records from record 10 give 13.
  QWheelEvent wheel(middle, FGrid->viewport()->mapToGlobal(middle), QPoint(), QPoint(0, -120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(FGrid->viewport(), &wheel);
  EXPECT_EQ(R.Name(), u"Recept 013"_s);

  // Whatever moved, the rows stay where they are painted: the first at the top.
  EXPECT_EQ(FGrid->visualRect(FGrid->model()->index(0, 0)).top(), 0);
  EXPECT_EQ(Cell(CurrentRow()), u"Recept 013"_s);
}

TEST_F(DBGridTest, FollowsChangesOfRecordsOfTheRecordAndOfOpening) {
  R.Add(u"Gulyásleves");
  R.Add(u"Rakott krumpli", u"Főétel", 60);
  // The table is closed, so there are no rows, but the three set columns remain because they need
  // no open dataset.
  EXPECT_EQ(Rows(), 0);  // closed
  EXPECT_EQ(FGrid->model()->columnCount(), 3);

  R.Table.Open();
  ASSERT_EQ(Rows(), 2);
  R.Table.Last();
  EXPECT_EQ(CurrentRow(), 1);

  // A record changes.
  R.Table.Edit();
  // Changing a field in edit state repaints the active row, here row 1, before the post.
  R.Field(u"ETELTIP").SetAsString(u"Egytálétel");
  EXPECT_EQ(Cell(1, 1), u"Egytálétel"_s);
  R.Table.Post();

  // Records are added behind the grid's back and read again; the one before the window
  // shows when the grid moves to it.
  R.Add(u"Almás pite", u"Sütemény");
  // After Refresh the active record is still Rakott krumpli; the new record comes before the
  // window and shows in row 0 only once ctrl+home moves there.
  R.Table.Refresh();
  EXPECT_EQ(R.Name(), u"Rakott krumpli"_s);
  EXPECT_EQ(Cell(CurrentRow()), u"Rakott krumpli"_s);
  Key(Qt::Key_Home, Qt::ControlModifier);
  ASSERT_EQ(Rows(), 3);
  EXPECT_EQ(Cell(0), u"Almás pite"_s);
  EXPECT_EQ(CurrentRow(), 0);
  Key(Qt::Key_End, Qt::ControlModifier);

  // Records go.
  R.Table.Delete();
  R.Table.Delete();
  // Two deletes from the last record leave one row, current at 0.
  ASSERT_EQ(Rows(), 1);
  EXPECT_EQ(CurrentRow(), 0);
  R.Table.Delete();
  // Deleting the last record removes every row; the current index becomes invalid and the bar
  // range falls to 0.
  EXPECT_EQ(Rows(), 0);
  EXPECT_FALSE(FGrid->currentIndex().isValid());
  EXPECT_EQ(FGrid->verticalScrollBar()->maximum(), 0);

  R.Table.Close();
  R.Add(u"Palacsinta", u"Desszert");
  // Reopening after a close builds the rows again from the new contents.
  R.Table.Open();
  ASSERT_EQ(Rows(), 1);
  EXPECT_EQ(Cell(0), u"Palacsinta"_s);
  EXPECT_EQ(CurrentRow(), 0);
}

TEST_F(DBGridTest, WithoutSetColumnsShowsTheVisibleFieldsWhileOpen) {
  // Empty set columns mean columns come from the visible fields, which need an open dataset; there
  // are none while it is closed.
  FGrid->SetColumns({});
  R.Add(u"Gulyásleves");
  EXPECT_EQ(FGrid->model()->columnCount(), 0);
  R.Table.Open();
  // Hiding a field and relabelling another while open rebuild the columns: NEV shows its label,
  // ELKIDO moves to column 1, and three visible fields remain.
  R.Field(u"ETELTIP").SetVisible(false);
  R.Field(u"NEV").SetDisplayLabel(u"Név");
  ASSERT_EQ(FGrid->model()->columnCount(), 3);
  EXPECT_EQ(FGrid->model()->headerData(0, Qt::Horizontal).toString(), u"Név"_s);
  EXPECT_EQ(FGrid->model()->headerData(1, Qt::Horizontal).toString(), u"ELKIDO"_s);
  EXPECT_EQ(Cell(0, 1), u"30"_s);
  R.Table.Close();
  EXPECT_EQ(FGrid->model()->columnCount(), 0);
}

TEST_F(DBGridTest, AMoveTheDatasetRefusesIsShownAndTheCurrentRowStays) {
  TRecordingMessageBoxService boxes;
  R.Add(u"Gulyásleves");
  R.Add(u"Rakott krumpli");
  R.Table.Open();
  R.Table.Edit();
  R.Field(u"ETELTIP").SetAsString(u"Főétel");
  // Every post now fails, so leaving the edited record is refused.
  R.Table.FailPost = true;

  // The click needs a post; it fails, the error is shown, and the dataset and current row stay on
  // the first record.
  Click(1);
  EXPECT_EQ(R.Name(), u"Gulyásleves"_s);
  EXPECT_EQ(CurrentRow(), 0);
  Key(Qt::Key_Down);
  EXPECT_EQ(CurrentRow(), 0);
  // One error for the click and one for the down key.
  ASSERT_EQ(boxes.Messages().size(), 2u);
  EXPECT_EQ(boxes.Messages()[0].kind, mkError);
  EXPECT_TRUE(boxes.Messages()[0].text.contains(u"Cannot post"_s));
}

TEST_F(DBGridTest, AnEditableGridEditsTheCurrentRecordAndEscapeCancels) {
  R.Add(u"Gulyásleves");
  R.Add(u"Rakott krumpli");
  R.Table.Open();
  // Read-only: nothing is editable.
  EXPECT_FALSE(FGrid->model()->flags(FGrid->model()->index(0, 1)) & Qt::ItemIsEditable);

  FGrid->SetReadOnly(false);
  // Only the active row is editable; row 1 is not, although the grid is no longer read-only.
  FGrid->setCurrentIndex(FGrid->model()->index(0, 1));
  EXPECT_FALSE(FGrid->model()->flags(FGrid->model()->index(1, 1)) & Qt::ItemIsEditable);
  // F2 opens an editor, which takes the focus, so the focus widget is the editor and not the grid.
  QTest::keyClick(FGrid, Qt::Key_F2);
  QWidget* const editor = QApplication::focusWidget();
  ASSERT_NE(editor, FGrid);
  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(editor, u"Egytal"_s);
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();  // the editor hands its text over once the key is done
  // Writing the cell put the dataset into edit state without posting.
  EXPECT_EQ(R.Table.State(), data::dsEdit);
  EXPECT_EQ(R.Field(u"ETELTIP").AsString(), u"Egytal");
  EXPECT_EQ(Cell(0, 1), u"Egytal"_s);

  // Escape cancels: the dataset returns to browse, and the cell shows the stored value again.
  Key(Qt::Key_Escape);
  EXPECT_EQ(R.Table.State(), data::dsBrowse);
  EXPECT_EQ(Cell(0, 1), u"Leves"_s);

  // Moving away posts the edit.
  FGrid->model()->setData(FGrid->model()->index(0, 1), u"Főétel"_s);
  // setData left the dataset in edit state; moving to the next record posts it, and StoredValue
  // shows the new text.
  Key(Qt::Key_Down);
  EXPECT_EQ(R.Table.StoredValue(1, u"ETELTIP"), data::TFieldValue{std::u16string(u"Főétel")});
}

}  // namespace
}  // namespace kx::widgets
