// kulinex-screenshots DIR [NAME]...: renders the program's windows into PNG files.
#include <QApplication>

#include "tools/screenshots/window_shot.h"

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return kx::RunScreenshotsTool(QApplication::arguments().mid(1));
}
