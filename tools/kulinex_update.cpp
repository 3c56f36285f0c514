// kulinex-update update.nfo: the updater the register starts from "Frissítés" (see
// tools/update/updater.h).
#include <QApplication>

#include "app/windows/application_setup.h"
#include "tools/update/updater.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  kx::SetUpApplication(application);
  return kx::RunUpdater(QApplication::arguments().mid(1), QApplication::applicationDirPath(),
                        kx::UpdaterSettingsFile());
}
