#include "app/windows/application_setup.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>

#include "app/testing/window_test.h"
#include "platform/widgets/file_dialog.h"

namespace kx {
namespace {

using namespace Qt::StringLiterals;

// Qt's own dialogs speak Hungarian: the save dialog the program opens (through the
// file-dialog service, as the backup window does) has "Mentés" and "Mégse" on its buttons.
TEST(ApplicationSetup, QtsFileDialogSpeaksHungarian) {
  QStringList buttons;
  QStringList labels;
  bool seen = false;
  testing::WhenModalShown(
      [&](QWidget& dialog) {
        for (const QAbstractButton* button :
             dialog.findChild<QDialogButtonBox*>()->findChildren<QAbstractButton*>()) {
          buttons << button->text().remove(u'&');  // the shortcut's mark
        }
        for (const QLabel* label : dialog.findChildren<QLabel*>()) labels << label->text();
      },
      seen);
  widgets::TQtFileDialogService().GetSaveFileName(nullptr, u"Létrehozandó archív állomány:"_s,
                                                  u"ZIP állomány|*.zip"_s, QString());
  ASSERT_TRUE(seen);
  EXPECT_TRUE(buttons.contains(u"Mentés"_s)) << buttons.join(u", "_s).toStdString();
  EXPECT_TRUE(buttons.contains(u"Mégse"_s)) << buttons.join(u", "_s).toStdString();
  for (const QString& english : {u"Look in:"_s, u"File &name:"_s, u"File name:"_s}) {
    EXPECT_FALSE(labels.contains(english)) << english.toStdString();
  }
}

// A window's title reaches the window system as the window's own: with a display name set,
// Qt adds it to every title ("Figyelem: — Kulinex"), and narrow message boxes cut their
// caption. Without one, Qt's display name is the application's name, whatever it is.
TEST(ApplicationSetup, TitlesGetNoDisplayNameAdded) {
  EXPECT_EQ(QApplication::applicationName(), u"Kulinex"_s);
  QApplication::setApplicationName(u"Próba"_s);
  EXPECT_EQ(QApplication::applicationDisplayName(), u"Próba"_s);
  QApplication::setApplicationName(u"Kulinex"_s);
}

}  // namespace
}  // namespace kx
