#pragma once

class QApplication;

namespace kx {

// Gives the application what every window of the register expects: its name (the caption
// of the default error box; no display name, which the window system would add to every
// title), the font the windows are laid out for (Liberation Sans, metric-compatible with
// Arial, 9 points), the fixed style, and Qt's own dialogs and buttons in Hungarian (Qt's
// translations "qtbase_hu", when installed). Called once, right after the application
// object is made, by the program, its tools, its tests and the screenshot maker alike.
void SetUpApplication(QApplication& application);

}  // namespace kx
