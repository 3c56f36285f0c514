#pragma once

#include <QString>

class QAction;
class QStatusBar;
class QWidget;

namespace kx::widgets {

// A hint is one text "short|long": the short part is the tooltip, the long part the
// status tip, which the window's status bar shows while the mouse is over the control or
// the menu item. A hint without a bar is both.

// The text before the first bar, or the whole hint when it has none.
QString ShortHint(const QString& hint);
// The text after the first bar, or the whole hint when it has none.
QString LongHint(const QString& hint);

// Sets the tooltip and the status tip of a control or a menu item from hint.
void ApplyHint(QWidget& widget, const QString& hint);
void ApplyHint(QAction& action, const QString& hint);

// Shows the status tips of the controls of window in bar. A QMainWindow does this for its
// own status bar by itself; other windows with a status bar call this once. The bar must
// live as long as the window.
void ShowStatusTipsIn(QWidget& window, QStatusBar& bar);

}  // namespace kx::widgets
