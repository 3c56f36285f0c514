// kulinex-screenshots DIR [--db DBDIR] [NAME]... (or --list): renders the program's windows
// into PNG files, in the program's look.
#include <QApplication>

#include "app/windows/application_setup.h"
#include "tools/screenshots/window_shot.h"

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  kx::SetUpApplication(app);
  return kx::RunScreenshotsTool(QApplication::arguments().mid(1));
}
