/*
 * Binds the main window's about, manual and update actions to lambdas. An update needs the program
 * directory recorded in the main window. It makes that directory current, writes the update
 * request there and starts the updater from beside the executable. Only a successful start ends
 * the program without asking.
 */
#include "app/about/about_windows.h"

#include <QCoreApplication>
#include <QDir>

#include "app/about/about_box.h"
#include "app/about/update_request.h"
#include "app/about/user_manual.h"
#include "app/windows/form144.h"
#include "platform/widgets/message_box.h"

namespace kx {

using namespace Qt::StringLiterals;

namespace {

void RequestUpdate(TForm144& mainWindow) {
  const std::optional<QString> directory = mainWindow.RecordedProgramDirectory();
  if (!directory) {
    widgets::MessageBoxes().Show(u"Hiba történt:"_s, u"Program könyvtár nem állítható be !!!"_s);
    return;
  }
  // The updater gets only the request's file name and runs in this directory, so the request must
  // be written here first.
  QDir::setCurrent(*directory);
  WriteUpdateRequest(*directory);
  // The updater lies beside the program; when it cannot be started the register stays.
  if (!StartUpdater(QCoreApplication::applicationDirPath(), *directory)) {
    widgets::MessageBoxes().Show(u"Hiba történt:"_s, UpdaterNotStartedMessage());
    return;
  }
  mainWindow.EndWithoutAsking();
}

}  // namespace

QString UpdaterNotStartedMessage() {
  return u"A frissítő program (%1) nem indítható el, a frissítés elmarad !!!"_s.arg(
      kUpdaterProgramName);
}

void ConnectAboutWindows(TForm144& mainWindow) {
  // The lambdas capture the main window by reference, so it must outlive its actions.
  mainWindow.Actions.AboutBox = [&mainWindow] { ShowAboutBox(&mainWindow); };
  mainWindow.Actions.Manual = [] {
    OpenManual(QDir::currentPath(), QCoreApplication::applicationDirPath());
  };
  mainWindow.Actions.Update = [&mainWindow] { RequestUpdate(mainWindow); };
}

}  // namespace kx
