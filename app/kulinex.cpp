// kulinex: the recipe register. It works on the database in the working directory, which
// must hold the seven tables of the register (kulinex-newdb makes a new one).
#include <QApplication>
#include <QDir>
#include <exception>
#include <iostream>

#include "app/about/about_windows.h"
#include "app/backup/backup_windows.h"
#include "app/data_module/data_module2.h"
#include "app/entry/entry_windows.h"
#include "app/exchange_windows/exchange_windows.h"
#include "app/search/search_windows.h"
#include "app/statistics/statistics_windows.h"
#include "app/windows/application_setup.h"
#include "app/windows/database_directory.h"
#include "app/windows/form144.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  kx::SetUpApplication(application);
  // Without a database here there is nothing to show: one message says how to make one.
  if (!kx::DatabaseDirectoryUsable(QDir::currentPath())) return 1;
  try {
    // The data module only names the database and the tables (opening nothing), so it is
    // made first and the main window binds its controls to it; the main window opens
    // everything when it is shown. The window goes before the data module. Each family of
    // windows is wired to the main window by its Connect… function.
    kx::TDataModule2 dataModule2;
    kx::TForm144 form144(dataModule2);
    kx::ConnectAboutWindows(form144);
    kx::ConnectEntryWindows(form144, dataModule2);
    kx::ConnectSearchWindows(form144, dataModule2);
    kx::ConnectStatisticsWindows(form144);
    kx::ConnectBackupWindows(form144, dataModule2);
    kx::ConnectExchangeWindows(form144, dataModule2);
    form144.show();
    return QApplication::exec();
  } catch (const std::exception& error) {
    std::cerr << "kulinex: " << error.what() << '\n';
    return 1;
  }
}
