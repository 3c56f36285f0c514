// kulinex-sheet DIR "Recipe name" OUT.pdf: writes the printed sheet of a recipe to a PDF.
#include <QGuiApplication>
#include <iostream>
#include <string>
#include <vector>

#include "tools/sheet/sheet_command.h"

int main(int argc, char** argv) {
  // The PDF writer needs fonts, and so a GUI application; no display is needed.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const std::vector<std::string> args(argv + 1, argv + argc);
  return kx::RunSheet(args, std::cout, std::cerr);
}
