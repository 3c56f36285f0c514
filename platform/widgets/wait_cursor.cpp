/*
 * Pushes one wait cursor on Qt's override stack per object and pops it at most once.
 */
#include "platform/widgets/wait_cursor.h"

#include <QApplication>

namespace kx::widgets {

TWaitCursor::TWaitCursor() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
}

void TWaitCursor::Restore() {
  if (!FShown) return;
  FShown = false;
  QApplication::restoreOverrideCursor();
}

}  // namespace kx::widgets
