#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace kx {

// Pictures of the program's windows for the user manual and for looking at a window's
// layout, rendered without a display (QT_QPA_PLATFORM=offscreen).

// The window as the user sees it: a plain title bar with the window's title above its
// client area. Shows the window (not modally) when it is hidden, so that it fills itself
// as it does when shown, and leaves it shown.
QImage WindowShot(QWidget& window);

// One window the screenshot tool renders: the picture's file name ("TForm136.png") and
// how the window is made.
struct TWindowShot {
  QString fileName;
  std::function<std::unique_ptr<QWidget>()> make;
};

// The windows the tool renders, in order.
const std::vector<TWindowShot>& ProgramWindows();

// The command line of the tool: kulinex-screenshots DIR [NAME]... writes the picture of
// every window (or of those whose file names are given, without ".png") into DIR, made
// when missing. Answers the exit code; errors go to standard error. Needs a QApplication.
int RunScreenshotsTool(const QStringList& arguments);

}  // namespace kx
