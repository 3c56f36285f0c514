/*
 * Tests the split of hints and that the long part reaches a status bar: by itself in a main
 * window, for a control under the mouse and for a menu item, and in a dialog only after
 * ShowStatusTipsIn. Hover and Leave send the enter and leave events directly, so no real mouse is
 * needed.
 */
#include "platform/widgets/hint.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEnterEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace kx::widgets {
namespace {

using namespace Qt::StringLiterals;

TEST(HintTest, SplitsAtTheFirstBarOrGivesTheWholeHintToBoth) {
  struct Case {
    QString hint, shortText, longText;
  };
  // An empty side stays empty: a leading bar leaves no tooltip, a trailing bar no status tip, and
  // an empty hint gives both empty.
  const Case cases[] = {
      {u"Keresés|Étel keresése !"_s, u"Keresés"_s, u"Étel keresése !"_s},
      {u"Új étel felvétele !"_s, u"Új étel felvétele !"_s, u"Új étel felvétele !"_s},
      {u"a|b|c"_s, u"a"_s, u"b|c"_s},
      {u"|csak hosszú"_s, QString(), u"csak hosszú"_s},
      {u"csak rövid|"_s, u"csak rövid"_s, QString()},
      {QString(), QString(), QString()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShortHint(c.hint), c.shortText) << c.hint.toStdString();
    EXPECT_EQ(LongHint(c.hint), c.longText) << c.hint.toStdString();
  }
}

// Moves the mouse into widget, which makes it send its status tip to its window.
void Hover(QWidget& widget) {
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), widget.mapToGlobal(QPointF(1, 1)));
  QApplication::sendEvent(&widget, &enter);
}

// Leaving makes the widget send an empty status tip, which clears the bar's message.
void Leave(QWidget& widget) {
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&widget, &leave);
}

TEST(HintTest, TheMainWindowsStatusBarShowsTheLongPartOfTheControlUnderTheMouse) {
  QMainWindow window;
  QStatusBar* const bar = window.statusBar();
  // The button has no parent until setCentralWidget hands it to the window, which then owns it.
  auto* const button = new QPushButton(u"K"_s);
  window.setCentralWidget(button);
  ApplyHint(*button, u"Keresés|Étel keresése !"_s);
  EXPECT_EQ(button->toolTip(), u"Keresés"_s);

  Hover(*button);
  EXPECT_EQ(bar->currentMessage(), u"Étel keresése !"_s);
  Leave(*button);
  EXPECT_EQ(bar->currentMessage(), QString());
}

TEST(HintTest, AMenuItemShowsItsLongPartInTheMainWindowsStatusBar) {
  QMainWindow window;
  QStatusBar* const bar = window.statusBar();
  QMenu* const menu = window.menuBar()->addMenu(u"Információ"_s);
  QAction* const action = menu->addAction(u"Névjegy"_s);
  ApplyHint(*action, u"Program bemutatkozása !"_s);
  EXPECT_EQ(action->toolTip(), u"Program bemutatkozása !"_s);

  // showStatusText sends the action's status tip to the given widget, as the menu does when it
  // highlights the item.
  action->showStatusText(&window);
  EXPECT_EQ(bar->currentMessage(), u"Program bemutatkozása !"_s);
}

TEST(HintTest, AnotherWindowWithAStatusBarShowsTheTipsOnceAskedTo) {
  QDialog window;
  auto* const layout = new QVBoxLayout(&window);
  auto* const button = new QPushButton(u"Indul"_s);
  auto* const bar = new QStatusBar;
  layout->addWidget(button);
  layout->addWidget(bar);
  ApplyHint(*button, u"Mentési eljárás indítása !"_s);

  Hover(*button);
  // Before ShowStatusTipsIn nothing in the dialog passes the tip to its bar.
  EXPECT_EQ(bar->currentMessage(), QString());
  ShowStatusTipsIn(window, *bar);
  Hover(*button);
  EXPECT_EQ(bar->currentMessage(), u"Mentési eljárás indítása !"_s);
  Leave(*button);
  EXPECT_EQ(bar->currentMessage(), QString());
}

}  // namespace
}  // namespace kx::widgets
