#include "app/entry/entry_windows.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTimer>

#include "app/entry/entry_test_support.h"
#include "app/entry/form148.h"

namespace kx {
namespace {

using namespace Qt::StringLiterals;
using testing::TEntryFixture;

class EntryWindowsTest : public TEntryFixture {};

TEST_F(EntryWindowsTest, TheMainWindowsButtonsOpenTheWindowsModally) {
  ConnectEntryWindows(Main(), Data());
  AddRecipe(u"Gulyás"_s, u"Leves"_s);
  struct Case {
    QPushButton* button;
    QString window, title;
  };
  const Case cases[] = {{Main().BitBtn1, u"Form148"_s, u"Étel adatok felvétele:"_s},
                        {Main().BitBtn2, u"Form149"_s, u"Halételek módosítása:"_s},
                        {Main().BitBtn3, u"Form150"_s, u"Étel adatok törlése:"_s}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window.toStdString());
    QString shown;
    QTimer::singleShot(0, [&] {
      QWidget* const window = QApplication::activeModalWidget();
      if (window == nullptr) return;
      shown = window->objectName();
      EXPECT_EQ(window->windowTitle(), c.title);
      EXPECT_EQ(window->parentWidget(), &Main());
      // The entry window stores a recipe before it closes: the main window counts it.
      if (auto* const entry = qobject_cast<QDialog*>(window); entry && shown == u"Form148"_s) {
        auto* const form = static_cast<TForm148*>(entry);
        Type(form->Edit1, u"Lecsó"_s);
        Type(form->ComboBox1, u"Főzelék"_s);
        Click(form->BitBtn2);
      }
      window->close();
    });
    Click(c.button);
    EXPECT_EQ(shown, c.window);
  }
  EXPECT_EQ(Main().Counter(), 2);
  EXPECT_TRUE(TakeMessages().empty());
}

}  // namespace
}  // namespace kx
