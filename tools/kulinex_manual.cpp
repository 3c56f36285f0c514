// kulinex-manual INPUT.md OUTPUT.pdf [--images DIR]...: lays the user manual out as a PDF.
#include <QGuiApplication>

#include "tools/manual/manual_pdf.h"

int main(int argc, char** argv) {
  // Fonts need a GUI application; the tool runs during the build, without a display.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  return kx::RunManualTool(QGuiApplication::arguments().mid(1));
}
