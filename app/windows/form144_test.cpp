/*
 * Drives the main recipe window through a TWindowTest fixture whose TProgram P holds the form and
 * its data module, with Boxes recording every message box and answering questions from queued
 * answers. Most tests call P->Start() first, then act through mouse clicks, key presses, triggered
 * actions or sent events, and check the widgets against the tables behind them. Shown and
 * ExpectShowsCurrentRecipe compare the recipe grid, detail edit, ingredient grid and count label
 * with tbl_Recept and tbl_Recept_hv, so they need a started program. Some tests replace P or Dir
 * to start again from a moved, empty or damaged data directory.
 */
#include "app/windows/form144.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/testing/window_test.h"
#include "platform/os/text.h"
#include "platform/widgets/db_edit.h"
#include "platform/widgets/db_grid.h"
#include "platform/widgets/db_memo.h"
#include "platform/widgets/db_navigator.h"
#include "platform/widgets/db_text.h"
#include "platform/widgets/message_box_recorder.h"
#include "platform/widgets/qt_text.h"

namespace kx {
namespace {

namespace fs = std::filesystem;
using namespace Qt::StringLiterals;
using testing::TProgram;
using testing::TRecipeDirectory;
using widgets::mkAsk;
using widgets::mkError;
using widgets::mkShow;
using widgets::TRecordedMessage;
using widgets::TRecordingMessageBoxService;

// The question that every way of ending asks. It is compared by kind, caption and text with what
// Boxes recorded, so a change to the wording must be made here as well.
const TRecordedMessage kEndQuestion{mkAsk, u"Figyelem:"_s,
                                    u"Biztosan befejezi a program használatát ?"_s};

class Form144Test : public testing::TWindowTest {
 protected:
  // The values of PRDIR records in Config.
  static std::vector<std::u16string> ProgramDirectories(TDataModule2& module) {
    std::vector<std::u16string> values;
    dataset::TVdbTable& config = module.tbl_Config;
    // Moves the Config cursor from the first record to past the last, so callers find it at Eof.
    // Duplicates are kept in order, which lets a test tell one PRDIR record from several.
    for (config.First(); !config.Eof(); config.Next()) {
      if (config.FieldByName(u"A").AsString() == u"PRDIR") {
        values.push_back(config.FieldByName(u"B").AsString());
      }
    }
    return values;
  }
  static QString Cell(widgets::TDBGrid& grid, int row, int column) {
    // Reads through the grid's model, so the result is the text the grid displays, not the field's
    // stored value.
    return grid.model()->index(row, column).data().toString();
  }
  static QString CurrentCell(widgets::TDBGrid& grid, int column) {
    return Cell(grid, grid.currentIndex().row(), column);
  }
  // What the window shows of the current recipe: name in the grid, detail name, first
  // ingredient, ingredient count above the grid and rows of the ingredient grid.
  struct TShown {
    QString gridName, detailName, firstIngredient, count;
    // Row count of the ingredient grid's model, which is not the number of records in the table.
    int ingredientRows;
  };
  // Reads only the widgets, never the tables, so it shows what a user would see after the last
  // move.
  TShown Shown() {
    TForm144& form = P->Form144;
    return {CurrentCell(*form.DBGrid1, 0), form.DBEdit1->text(), Cell(*form.DBGrid2, 0, 0),
            form.DBText1->text(), form.DBGrid2->model()->rowCount()};
  }
  // The current recipe's name and its ingredients as the tables hold them.
  void ExpectShowsCurrentRecipe() {
    TDataModule2& data = P->DataModule2;
    const QString name = widgets::ToQString(data.tbl_Recept.FieldByName(u"NEV").AsString());
    // First is called so that the name compared is the first ingredient row, the one Cell(DBGrid2,
    // 0, 0) shows. This moves the ingredient table's cursor as a side effect.
    data.tbl_Recept_hv.First();
    const QString first = widgets::ToQString(data.tbl_Recept_hv.FieldByName(u"HV_NEV").AsString());
    const TShown shown = Shown();
    EXPECT_EQ(shown.gridName, name);
    EXPECT_EQ(shown.detailName, name);
    EXPECT_EQ(shown.firstIngredient, first);
    EXPECT_EQ(shown.count, QString::number(data.tbl_Recept.FieldByName(u"HVALOSZ").AsInteger()));
    // The ingredient grid holds no more rows than fit on screen, so the expected count is the
    // smaller of the two. For example, 12 ingredients with 8 visible rows gives 8.
    EXPECT_EQ(shown.ingredientRows,
              std::min(data.tbl_Recept_hv.RecordCount(), P->Form144.DBGrid2->VisibleRowCount()));
  }
};

TEST_F(Form144Test, TheWindowIsLaidOutWithItsCaptionsColumnsAndHints) {
  TForm144& form = P->Form144;
  EXPECT_EQ(form.windowTitle(), u"Kulinex - Étel recept nyilvántartó program:"_s);
  // The central widget is shorter than the fixed client size by the status bar's height. Adding
  // that height back must give exactly 769 by 620.
  EXPECT_EQ(form.centralWidget()->size() + QSize(0, form.StatusBar1->height()), QSize(769, 620));
  // Equal minimum and maximum sizes mean the user cannot resize the window.
  EXPECT_EQ(form.minimumSize(), form.maximumSize());
  EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);

  struct Column {
    QString title;
    int width;
    Qt::Alignment alignment;
  };
  auto expectColumns = [](widgets::TDBGrid& grid, const std::vector<Column>& columns) {
    // An ASSERT inside the lambda leaves only the lambda. A wrong column count therefore skips
    // that grid's per-column checks while the test goes on.
    ASSERT_EQ(grid.model()->columnCount(), static_cast<int>(columns.size()));
    EXPECT_TRUE(grid.ReadOnly());
    EXPECT_TRUE(grid.TitleBold());
    for (size_t i = 0; i < columns.size(); ++i) {
      const int c = static_cast<int>(i);
      EXPECT_EQ(grid.model()->headerData(c, Qt::Horizontal).toString(), columns[i].title);
      EXPECT_EQ(grid.columnWidth(c), columns[i].width) << columns[i].title.toStdString();
      // A column with no alignment set counts as left-aligned, so an unset alignment and AlignLeft
      // both pass.
      EXPECT_EQ(grid.Columns()[i].Alignment.value_or(Qt::AlignLeft), columns[i].alignment)
          << columns[i].title.toStdString();
    }
  };
  expectColumns(*form.DBGrid1, {{u"Név"_s, 265, Qt::AlignLeft},
                                {u"Étel típus"_s, 190, Qt::AlignLeft},
                                {u"Jellemző hozzávaló"_s, 180, Qt::AlignLeft},
                                {u"Elkész.-i idő"_s, 85, Qt::AlignCenter},
                                {u"Nehézség"_s, 85, Qt::AlignCenter},
                                {u"Energiat."_s, 85, Qt::AlignCenter}});
  expectColumns(*form.DBGrid2, {{u"Név"_s, 160, Qt::AlignLeft},
                                {u"Mennyiség"_s, 85, Qt::AlignCenter},
                                {u"Menny. egys."_s, 100, Qt::AlignCenter},
                                {u"Megjegyzés"_s, 394, Qt::AlignLeft}});
  for (widgets::TDBEdit* edit :
       {form.DBEdit1, form.DBEdit2, form.DBEdit3, form.DBEdit4, form.DBEdit5, form.DBEdit6}) {
    EXPECT_TRUE(edit->ReadOnly()) << edit->objectName().toStdString();
  }
  EXPECT_TRUE(form.DBMemo1->ReadOnly());
  EXPECT_EQ(form.DBMemo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_TRUE(form.DBText1->alignment() & Qt::AlignRight);

  // Each control's caption and hint; the status bar shows the long part while the mouse
  // is over it.
  P->Start();
  struct Control {
    QWidget* widget;
    QString caption, tooltip, status;
  };
  // Navigator buttons have no caption, so an empty caption skips the text check. For them and for
  // the speed buttons, the status text differs from the tooltip.
  const Control controls[] = {
      {form.DBNavigator1->Button(widgets::nbFirst), {}, u"Első rekord"_s, u"Első rekord !"_s},
      {form.DBNavigator1->Button(widgets::nbPrior), {}, u"Előző rekord"_s, u"Előző rekord !"_s},
      {form.DBNavigator1->Button(widgets::nbNext),
       {},
       u"Következő rekord"_s,
       u"Következő rekord !"_s},
      {form.DBNavigator1->Button(widgets::nbLast), {}, u"Utolsó rekord"_s, u"Utolsó rekord !"_s},
      {form.SpeedButton1, u"K"_s, u"Keresés"_s, u"Étel keresése !"_s},
      {form.SpeedButton2, u"S"_s, u"Szűrés"_s, u"Adatok szűrése !"_s},
      {form.SpeedButton3, u"N"_s, u"Nyomtatás"_s, u"Adatok nyomtatása !"_s},
      {form.BitBtn1, u"Felvétel"_s, u"Új étel felvétele !"_s, u"Új étel felvétele !"_s},
      {form.BitBtn2, u"Módosítás"_s, u"Aktuális étel módosítása !"_s,
       u"Aktuális étel módosítása !"_s},
      {form.BitBtn3, u"Törlés"_s, u"Aktuális étel törlése !"_s, u"Aktuális étel törlése !"_s},
      {form.BitBtn4, u"Befejezés"_s, u"Befejezés !"_s, u"Befejezés !"_s},
  };
  for (const Control& control : controls) {
    SCOPED_TRACE(control.status.toStdString());
    EXPECT_TRUE(control.widget->isVisible());
    if (!control.caption.isEmpty()) {
      EXPECT_EQ(control.widget->property("text").toString(), control.caption);
    }
    EXPECT_EQ(control.widget->toolTip(), control.tooltip);
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    // The enter event is sent directly, without moving the mouse. It is what puts the hint's long
    // part into the status bar, checked on the next line.
    QApplication::sendEvent(control.widget, &enter);
    EXPECT_EQ(form.StatusBar1->currentMessage(), control.status);
  }
  EXPECT_EQ(form.Label1->text(), u"Tárolva"_s);
  // These three navigator buttons are hidden. Only the four moving buttons checked above are
  // visible.
  for (widgets::TNavigateBtn hidden : {widgets::nbInsert, widgets::nbDelete, widgets::nbRefresh}) {
    EXPECT_FALSE(form.DBNavigator1->Button(hidden)->isVisible());
  }
}

TEST_F(Form144Test, TheMainMenuHasItsItemsWithTheirHints) {
  TForm144& form = P->Form144;
  // The menu as text: "caption — hint" per item, submenus indented, "-" for a separator.
  std::function<void(const QMenu&, const QString&, QStringList&)> describe =
      [&](const QMenu& menu, const QString& indent, QStringList& lines) {
        // The lambda recurses through the std::function it is stored in, captured by reference;
        // that is why it is not declared auto. Each submenu level adds two spaces of indent.
        for (QAction* action : menu.actions()) {
          if (action->isSeparator()) {
            lines << indent + u"-"_s;
            continue;
          }
          lines << indent + action->text() + u" — "_s + action->statusTip();
          if (action->menu() != nullptr) describe(*action->menu(), indent + u"  "_s, lines);
        }
      };
  QStringList lines;
  // Top-level items are written with no indent, and their submenus start at two spaces.
  for (QAction* top : form.menuBar()->actions()) {
    lines << top->text() + u" — "_s + top->statusTip();
    describe(*top->menu(), u"  "_s, lines);
  }
  const QStringList expected = {
      u"Statisztika — Adatokkal és adatállományokkal kapcsolatos információk !"_s,
      u"  Ételek — Ételekkel kapcsolatos információk !"_s,
      u"    Étel típusok — Étel receptek megoszlása étel típusok szerint !"_s,
      u"    Jellemző hozzávaló — Étel receptek megoszlása a jellemző hozzávaló szerint !"_s,
      u"Archiválás — Biztonsági mentés készítése és az adatállományok visszaállítása !"_s,
      u"  Mentés készítése — Mentés készítése az adatállományokról !"_s,
      u"  Mentés visszaállítása — Mentett adatállományok visszaállítása !"_s,
      u"  -"_s,
      u"  Mentési napló — Információk az elvégzett archiválási műveletekről !"_s,
      u"Információ — Információk a programmal kapcsolatban !"_s,
      u"  Segítség — Program használatának a leírása !"_s,
      u"  -"_s,
      u"  Frissítés — Program frissítés keresése !"_s,
      u"  -"_s,
      u"  Névjegy — Program bemutatkozása !"_s,
      u"Befejezés — Program használatának befejezése !"_s,
      u"  Program vége — Program használatának befejezése !"_s,
  };
  EXPECT_EQ(lines, expected);

  // showStatusText sends the item's status tip to the window, as hovering the item would, and the
  // window puts it in the status bar.
  form.Nevjegy1->showStatusText(&form);
  EXPECT_EQ(form.StatusBar1->currentMessage(), u"Program bemutatkozása !"_s);
}

TEST_F(Form144Test, StartingShowsTheFirstRecipeByNameWithItsIngredients) {
  TDataModule2& data = P->DataModule2;
  // Before Start nothing is connected and the counter is 0, so every value checked below comes
  // from Start.
  EXPECT_FALSE(data.VdbDatabase1.Connected());
  EXPECT_EQ(P->Form144.Counter(), 0);
  P->Start();

  EXPECT_TRUE(data.VdbDatabase1.Connected());
  for (dataset::TVdbTable* table : data.TablesInOpeningOrder()) {
    EXPECT_TRUE(table->Active()) << ToUtf8(table->Name());
  }
  // The recipe directory holds 48 recipes, and the Label2 text must match the counter.
  EXPECT_EQ(P->Form144.Counter(), 48);
  EXPECT_EQ(P->Form144.Label2->text(), u"48"_s);
  EXPECT_EQ(Shown().gridName, u"Almás rétes"_s);
  ExpectShowsCurrentRecipe();
  EXPECT_EQ(P->Form144.DBEdit2->text(), u"Sütemény"_s);
  EXPECT_TRUE(P->Form144.DBMemo1->toPlainText().startsWith(u"Az almát meghámozzuk"_s));
  EXPECT_EQ(P->Form144.v_prdir, QDir::currentPath());
  // Exactly one PRDIR record exists, and it holds the working directory Start ran in.
  EXPECT_EQ(ProgramDirectories(data),
            std::vector<std::u16string>{widgets::ToU16(QDir::currentPath())});
  // A clean start shows no message box at all.
  EXPECT_TRUE(Boxes.Messages().empty());
}

TEST_F(Form144Test, TheNavigatorAndTheGridMoveTheRecipeAndTheDetailsFollow) {
  P->Start();
  TForm144& form = P->Form144;
  auto click = [&](widgets::TNavigateBtn button) {
    QTest::mouseClick(form.DBNavigator1->Button(button), Qt::LeftButton);
  };

  click(widgets::nbNext);
  EXPECT_EQ(Shown().gridName, u"Brassói aprópecsenye"_s);
  ExpectShowsCurrentRecipe();

  // Last and then Prior land on the last two names in the grid's order.
  click(widgets::nbLast);
  EXPECT_EQ(Shown().gridName, u"Zserbó"_s);
  ExpectShowsCurrentRecipe();

  click(widgets::nbPrior);
  EXPECT_EQ(Shown().gridName, u"Zsemlegombóc"_s);
  ExpectShowsCurrentRecipe();

  click(widgets::nbFirst);
  EXPECT_EQ(Shown().gridName, u"Almás rétes"_s);

  // A click on the grid's fourth row, then the Down key.
  widgets::TDBGrid& grid = *form.DBGrid1;
  // The click lands on the centre of row index 3, the fourth row, in viewport coordinates as
  // visualRect gives them.
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                    grid.visualRect(grid.model()->index(3, 0)).center());
  EXPECT_EQ(form.DBEdit1->text(), u"Cukros kalács"_s);
  ExpectShowsCurrentRecipe();
  // Down moves to the fifth row, and the details follow just as they do for a click.
  QTest::keyClick(&grid, Qt::Key_Down);
  EXPECT_EQ(form.DBEdit1->text(), u"Csirkepaprikás"_s);
  ExpectShowsCurrentRecipe();
  EXPECT_TRUE(Boxes.Messages().empty());
}

// Another program changes a recipe's time and deletes the recipe shown: the next move in
// the list shows the list, the counter, the details and the ingredients as stored, the
// deleted recipe gone; so does the window's coming back to the front.
TEST_F(Form144Test, ChangesOfAnotherProgramAreShownOnTheNextMove) {
  P->Start();
  TForm144& form = P->Form144;
  const std::vector<std::u16string> names = P->Names();
  QTest::mouseClick(form.DBNavigator1->Button(widgets::nbNext), Qt::LeftButton);
  // This is an ASSERT because everything below relies on names[1] being current when the other
  // program deletes it.
  ASSERT_EQ(P->CurrentName(), names[1]);
  const std::u16string after = names[2];
  // The other program works on the same directory while this one stays open. It changes the ELKIDO
  // of the recipe after the current one, then deletes the current one.
  ASSERT_EQ(testing::TForkedProgram::Run(Dir->Path(),
                                         [&](testing::TForkedProgram& other) {
                                           other.SetRecipeInteger(after, u"ELKIDO", 999);
                                           other.DeleteRecipe(names[1]);
                                         }),
            "");

  QTest::mouseClick(form.DBNavigator1->Button(widgets::nbNext), Qt::LeftButton);
  // Pending events are processed so the refresh triggered by the move has finished before the
  // widgets are read.
  QApplication::processEvents();  // the move is over
  EXPECT_EQ(form.DBEdit1->text(), widgets::ToQString(after));
  EXPECT_EQ(form.DBEdit4->text(), u"999"_s);
  // The deleted recipe is gone from the counter, which is now one below the starting number of
  // names.
  EXPECT_EQ(form.Counter(), static_cast<int>(names.size()) - 1);
  ExpectShowsCurrentRecipe();
  // The row above the new current one is names[0], because names[1] no longer sits between them.
  EXPECT_EQ(Cell(*form.DBGrid1, form.DBGrid1->currentIndex().row() - 1, 0),
            widgets::ToQString(names[0]));
  dataset::TVdbTable& ingredients = P->DataModule2.tbl_Recept_hv;
  EXPECT_GT(ingredients.RecordCount(), 0);
  // Every ingredient row must belong to the new current recipe, so the ingredient table follows
  // the recipe rather than keeping the deleted one's rows.
  for (ingredients.First(); !ingredients.Eof(); ingredients.Next()) {
    EXPECT_EQ(ingredients.FieldByName(u"NEV").AsString(), after);
  }

  // The recipe shown is deleted elsewhere; the window comes back to the front.
  ASSERT_EQ(testing::TForkedProgram::Run(
                Dir->Path(), [&](testing::TForkedProgram& other) { other.DeleteRecipe(after); }),
            "");
  // No move happens this time. Only the activation change refreshes the window, and the deleted
  // current recipe gives way to the next one, names[3].
  QEvent activated(QEvent::ActivationChange);
  QApplication::sendEvent(&form, &activated);
  EXPECT_EQ(P->CurrentName(), names[3]);
  EXPECT_EQ(form.DBEdit1->text(), widgets::ToQString(names[3]));
  EXPECT_EQ(form.Counter(), static_cast<int>(names.size()) - 2);
  ExpectShowsCurrentRecipe();
  EXPECT_TRUE(Boxes.Messages().empty());
}

TEST_F(Form144Test, ProgramDirectoryIsRecordedOnceAndHoldsTheLatestStart) {
  P->Start();
  // The first program is closed before its directory is renamed.
  P.reset();
  // The installation moves to another directory and starts there.
  const fs::path moved = Dir->Path().parent_path() / (Dir->Path().filename().string() + "-uj");
  // The working directory leaves Dir before Dir is renamed, since a process's current directory
  // cannot be renamed on some systems.
  testing::TScopedWorkingDirectory outside(Dir->Path().parent_path());
  fs::rename(Dir->Path(), moved);
  {
    testing::TScopedWorkingDirectory working(moved);
    P = std::make_unique<TProgram>();
    P->Start();
    EXPECT_EQ(widgets::ToQString(P->DataModule2.VdbDatabase1.Location()), QDir::currentPath());
    // Still exactly one PRDIR record, now holding the new path, so a later start updates the
    // record rather than adding another.
    EXPECT_EQ(ProgramDirectories(P->DataModule2),
              std::vector<std::u16string>{widgets::ToU16(QDir::currentPath())});
    // This program is closed too before the directory is renamed back.
    P.reset();
  }
  // Dir's files return to the path the fixture knows, so its teardown finds them.
  fs::rename(moved, Dir->Path());
  EXPECT_TRUE(Boxes.Messages().empty());
}

TEST_F(Form144Test, AnEmptyRecipeTableShowsZeroAndEmptyDetails) {
  // The program is gone before Dir is rebuilt, and a new program is started on the rebuilt
  // directory.
  P.reset();
  Dir.reset();
  Dir.emplace(false);
  P = std::make_unique<TProgram>();
  P->Start();
  TForm144& form = P->Form144;
  EXPECT_EQ(form.Label2->text(), u"0"_s);
  EXPECT_EQ(form.DBGrid1->model()->rowCount(), 0);
  EXPECT_EQ(form.DBGrid2->model()->rowCount(), 0);
  for (QLineEdit* edit :
       {form.DBEdit1, form.DBEdit2, form.DBEdit3, form.DBEdit4, form.DBEdit5, form.DBEdit6}) {
    EXPECT_EQ(edit->text(), QString()) << edit->objectName().toStdString();
  }
  EXPECT_EQ(form.DBMemo1->toPlainText(), QString());
  EXPECT_EQ(form.DBText1->text(), QString());
  // Even with no recipes, Start records the program directory once.
  EXPECT_EQ(ProgramDirectories(P->DataModule2).size(), 1u);
}

TEST_F(Form144Test, EndingAsksFirstAndNoLeavesEverythingAsItWas) {
  P->Start();
  TForm144& form = P->Form144;
  TDataModule2& data = P->DataModule2;
  QTest::mouseClick(form.DBNavigator1->Button(widgets::nbNext), Qt::LeftButton);
  // Checked after each No: the window is open, the tables are active, the same recipe is current,
  // the status bar is empty and Ended is 0.
  auto everythingAsBefore = [&] {
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(data.VdbDatabase1.Connected());
    for (dataset::TVdbTable* table : data.TablesInOpeningOrder()) EXPECT_TRUE(table->Active());
    EXPECT_EQ(form.DBEdit1->text(), u"Brassói aprópecsenye"_s);
    EXPECT_EQ(form.StatusBar1->currentMessage(), QString());
    EXPECT_EQ(P->Ended, 0);
  };

  // "Befejezés", "Program vége" and the window frame, each answered No.
  Boxes.QueueAnswers({false, false, false});
  QTest::mouseClick(form.BitBtn4, Qt::LeftButton);
  form.ProgramVege1->trigger();
  // close() returns false because the window refused to close after the No.
  EXPECT_FALSE(form.close());
  EXPECT_EQ(Boxes.Messages(), std::vector<TRecordedMessage>(3, kEndQuestion));
  everythingAsBefore();

  // While the question is up, the status bar says what is going on.
  QString statusWhileAsked;
  struct TPeekingBoxes : TRecordingMessageBoxService {
    std::function<void()> peek;
    // The override runs peek before delegating, so peek observes the window while the question is
    // being asked.
    bool Ask(const QString& caption, const QString& text) override {
      peek();
      return TRecordingMessageBoxService::Ask(caption, text);
    }
  } peeking;
  peeking.peek = [&] {
    // The box takes the mouse from the button, whose status tip then goes.
    QStatusTipEvent left{QString()};
    // An empty status tip event on the button clears the button's hint, as the mouse leaving
    // would. What remains is the window's own status text.
    QApplication::sendEvent(form.BitBtn4, &left);
    statusWhileAsked = form.StatusBar1->currentMessage();
  };
  peeking.QueueAnswers({true});
  QTest::mouseClick(form.BitBtn4, Qt::LeftButton);
  // While asking, the window shows the ending hint in the status bar.
  EXPECT_EQ(statusWhileAsked, u"Program használatának befejezése !"_s);
  // A Yes ends the program exactly once and clears the status bar afterwards.
  EXPECT_EQ(P->Ended, 1);
  EXPECT_EQ(form.StatusBar1->currentMessage(), QString());
}

TEST_F(Form144Test, ClosingByTheFrameWithYesClosesTheTablesAndTheDatabase) {
  P->Start();
  Boxes.QueueAnswers({true});
  EXPECT_TRUE(P->Form144.close());
  EXPECT_EQ(Boxes.Messages(), std::vector<TRecordedMessage>{kEndQuestion});
  EXPECT_FALSE(P->Form144.isVisible());
  // A Yes from the frame closes every table and then the database.
  for (dataset::TVdbTable* table : P->DataModule2.TablesInOpeningOrder()) {
    EXPECT_FALSE(table->Active());
  }
  EXPECT_FALSE(P->DataModule2.VdbDatabase1.Connected());
}

TEST_F(Form144Test, AMissingTableStopsTheStartThereWithTheErrorShown) {
  P.reset();
  // The program is closed before its Jalapa table file is deleted, so the next start meets the
  // missing table.
  fs::remove(Dir->Path() / "Jalapa.vdbt");
  P = std::make_unique<TProgram>();
  P->Start();
  TDataModule2& data = P->DataModule2;

  // Exactly one error box is shown, and its text names the table.
  ASSERT_EQ(Boxes.Messages().size(), 1u);
  EXPECT_EQ(Boxes.Messages()[0].kind, mkError);
  EXPECT_TRUE(Boxes.Messages()[0].text.contains(u"Jalapa"_s))
      << Boxes.Messages()[0].text.toStdString();
  EXPECT_TRUE(P->Form144.isVisible());
  EXPECT_TRUE(data.VdbDatabase1.Connected());
  const auto tables = data.TablesInOpeningOrder();
  for (size_t i = 0; i < tables.size(); ++i) {
    // Only the first three tables in opening order, those opened before the missing one, are
    // active. Opening stops at the failure.
    EXPECT_EQ(tables[i]->Active(), i < 3) << ToUtf8(tables[i]->Name());
  }
  EXPECT_EQ(P->Form144.Label2->text(), u"0"_s);
  // Start stopped before recording the program directory, so no PRDIR record exists and the
  // counter shows 0.
  EXPECT_TRUE(ProgramDirectories(data).empty());

  // The program runs on: the window answers the user.
  Boxes.QueueAnswers({false});
  QTest::mouseClick(P->Form144.BitBtn4, Qt::LeftButton);
  EXPECT_EQ(Boxes.Messages().back(), kEndQuestion);
}

TEST_F(Form144Test, ButtonsAndMenuItemsOpenTheirWindowsAndSomeRefreshTheCounter) {
  P->Start();
  TForm144& form = P->Form144;
  dataset::TVdbTable& recipes = P->DataModule2.tbl_Recept;
  // Every action removes one recipe behind the window's back, as a window might.
  QStringList opened;
  // Each replacement action records its name and deletes the last recipe. name is captured by
  // value because the argument passed in is a temporary.
  auto opener = [&](const QString& name) {
    return [&, name] {
      opened << name;
      recipes.Last();
      recipes.Delete();
    };
  };
  // Replacing the actions means no real windows open during the test. Only the name is recorded
  // and one recipe is removed.
  TMainWindowActions& actions = form.Actions;
  actions.Search = opener(u"K"_s);
  actions.Filter = opener(u"S"_s);
  actions.PrintPreview = opener(u"N"_s);
  actions.Entry = opener(u"Felvétel"_s);
  actions.Modification = opener(u"Módosítás"_s);
  actions.Deletion = opener(u"Törlés"_s);
  actions.FoodTypeStatistics = opener(u"Étel típusok"_s);
  actions.MainIngredientStatistics = opener(u"Jellemző hozzávaló"_s);
  actions.Backup = opener(u"Mentés készítése"_s);
  actions.Restore = opener(u"Mentés visszaállítása"_s);
  actions.BackupLog = opener(u"Mentési napló"_s);
  actions.Manual = opener(u"Segítség"_s);
  actions.Update = opener(u"Frissítés"_s);
  actions.AboutBox = opener(u"Névjegy"_s);

  struct Case {
    std::function<void()> use;
    const char16_t* window;
    // 48 recipes at first. The counter is refreshed before every window opens; only some
    // windows refresh it afterwards, showing the recipe the window removed.
    int counterAfter;
  };
  // Traced from 48. K refreshes to 48, deletes one (47 stored), and still shows 48. S refreshes to
  // 47, deletes one, and shows 47. Felvétel refreshes to 45, deletes one, then refreshes again to
  // 44. Only Felvétel, Törlés and Mentés visszaállítása refresh afterwards; all the others show
  // the count from before their own removal.
  const Case cases[] = {
      {[&] { QTest::mouseClick(form.SpeedButton1, Qt::LeftButton); }, u"K", 48},
      {[&] { QTest::mouseClick(form.SpeedButton2, Qt::LeftButton); }, u"S", 47},
      {[&] { QTest::mouseClick(form.SpeedButton3, Qt::LeftButton); }, u"N", 46},
      {[&] { QTest::mouseClick(form.BitBtn1, Qt::LeftButton); }, u"Felvétel", 44},
      {[&] { QTest::mouseClick(form.BitBtn2, Qt::LeftButton); }, u"Módosítás", 44},
      {[&] { QTest::mouseClick(form.BitBtn3, Qt::LeftButton); }, u"Törlés", 42},
      {[&] { form.EtelTipusok1->trigger(); }, u"Étel típusok", 42},
      {[&] { form.JellemzoHozzavalo1->trigger(); }, u"Jellemző hozzávaló", 41},
      {[&] { form.MentesKeszitese1->trigger(); }, u"Mentés készítése", 40},
      {[&] { form.MentesVisszaallitasa1->trigger(); }, u"Mentés visszaállítása", 38},
      {[&] { form.MentesiNaplo1->trigger(); }, u"Mentési napló", 38},
      {[&] { form.Segitseg1->trigger(); }, u"Segítség", 37},
      {[&] { form.Frissites1->trigger(); }, u"Frissítés", 36},
      {[&] { form.Nevjegy1->trigger(); }, u"Névjegy", 35},
  };
  for (const Case& c : cases) {
    const QString window = QString::fromUtf16(c.window);
    c.use();
    EXPECT_EQ(opened.last(), window);
    EXPECT_EQ(form.Counter(), c.counterAfter) << window.toStdString();
  }
  // All 14 actions ran, once each.
  EXPECT_EQ(opened.size(), 14);
  EXPECT_TRUE(Boxes.Messages().empty());
}

}  // namespace
}  // namespace kx
