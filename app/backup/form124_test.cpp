/*
 * Tests the log window and the main window's backup menu. The fixture's BackUp writes two log
 * records, after which the first test checks the labels, the grid's six columns (titles, widths,
 * alignments, colours) and the cell texts. The second test triggers each menu action and, with a
 * zero-delay timer, records the title of the modal window that opens, then closes it.
 */
#include "app/backup/form124.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTimer>

#include "app/backup/backup_test_support.h"
#include "app/backup/backup_windows.h"
#include "app/windows/form144.h"
#include "platform/widgets/colors.h"
#include "platform/widgets/db_grid.h"

namespace kx {
namespace {

using namespace Qt::StringLiterals;
using testing::TBackupFixture;

using Form124Test = TBackupFixture;

TEST_F(Form124Test, ShowsTheLogInDateOrderWithItsCount) {
  BackUp(PathOf("elso.zip"));
  // The record of this second backup is checked below as a failure with size 0.
  BackUp(PathOf("nincs/masodik.zip"));
  Data().tbl_M_Naplo.SetIndexName(u"");  // the window puts the order of DAT back

  TForm124 window(Data());
  window.show();
  EXPECT_EQ(window.windowTitle(), u" Mentési napló megtekintése:"_s);
  EXPECT_EQ(window.Label1->text(), u"Napló sorainak száma"_s);
  EXPECT_EQ(window.Label2->text(), u"2"_s);
  EXPECT_EQ(window.BitBtn1->text(), u"Befejezés"_s);
  EXPECT_EQ(window.BitBtn1->toolTip(), u"Befejezés !"_s);
  // This passes only because the window set the DAT index itself, since it was cleared above.
  EXPECT_EQ(Data().tbl_M_Naplo.IndexName(), u"DAT");

  widgets::TDBGrid& grid = *window.DBGrid1;
  EXPECT_TRUE(grid.ReadOnly());
  struct Column {
    QString title;
    int width;
    Qt::Alignment alignment;
  };
  const Column columns[] = {{u"Dátum"_s, 150, Qt::AlignCenter},
                            {u"Művelet"_s, 120, Qt::AlignCenter},
                            {u"Cél / Forrás állomány"_s, 414, Qt::AlignLeft},
                            {u"Méret [byte]"_s, 95, Qt::AlignCenter},
                            {u"Védelem"_s, 70, Qt::AlignCenter},
                            {u"Eredmény"_s, 378, Qt::AlignLeft}};
  ASSERT_EQ(grid.model()->columnCount(), 6);
  for (int c = 0; c < 6; ++c) {
    EXPECT_EQ(grid.model()->headerData(c, Qt::Horizontal).toString(), columns[c].title);
    EXPECT_EQ(grid.columnWidth(c), columns[c].width);
    // A column without an alignment of its own is compared as AlignLeft through value_or.
    EXPECT_EQ(grid.Columns()[static_cast<size_t>(c)].Alignment.value_or(Qt::AlignLeft),
              columns[c].alignment);
  }
  EXPECT_EQ(grid.Columns()[0].Color, widgets::HighlightColor());
  EXPECT_EQ(grid.Columns()[1].Color, widgets::PaleGreenColor());
  EXPECT_EQ(grid.Columns()[5].Color, widgets::SkyBlueColor());

  ASSERT_EQ(grid.model()->rowCount(), 2);
  const auto cell = [&](int row, int column) {
    return grid.model()->index(row, column).data().toString();
  };
  // Rows follow the DAT order, so the first backup's date text is not after the second's.
  EXPECT_LE(cell(0, 0), cell(1, 0));
  EXPECT_EQ(cell(0, 1), u"Mentés készítése"_s);
  EXPECT_EQ(cell(0, 2), PathOf("elso.zip"));
  EXPECT_EQ(cell(0, 4), u"Nem"_s);  // the protection flag in Hungarian
  EXPECT_EQ(cell(0, 5), u"18 állomány tömörítve !"_s);
  EXPECT_EQ(cell(1, 3), u"0"_s);
  EXPECT_EQ(cell(1, 5), u"Hiba történt !!! - 0 állomány tömörítve !"_s);
}

// The main window's "Archiválás" menu opens the three windows modally.
TEST_F(Form124Test, TheMainWindowsMenuOpensTheWindows) {
  TForm144& form = Main();
  ConnectBackupWindows(form, Data());
  struct Item {
    QAction* action;
    QString title;
  };
  for (const Item& item :
       {Item{form.MentesKeszitese1, u" Mentés készítése az adatállományokról:"_s},
        Item{form.MentesVisszaallitasa1, u" Mentett adatállományok visszaállítása:"_s},
        Item{form.MentesiNaplo1, u" Mentési napló megtekintése:"_s}}) {
    QString shown;
    // trigger() does not return while a modal window runs, so the zero-delay timer fires inside
    // that window's event loop, reads its title and closes it.
    QTimer::singleShot(0, [&] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        shown = modal->windowTitle();
        modal->close();
      }
    });
    item.action->trigger();
    // If no modal window opened, shown stays empty and the comparison fails.
    EXPECT_EQ(shown, item.title);
  }
}

}  // namespace
}  // namespace kx
