#pragma once

class QWidget;

namespace kx::widgets {

// Makes Enter (Return or the keypad's Enter, without Ctrl or Alt) in an input control of
// window move the focus to the next control in tab order, wrapping from the last to the
// first. The key is still passed on to the control it was pressed in (a line edit still
// reports that Return was pressed), but it goes no further: the window does not take it
// for a press of its default button.
//
// Buttons keep their own meaning of Enter, and multi-line text editors keep theirs (a new
// line): focus does not move from them.
//
// Installed once per window, while a QApplication exists; the filter belongs to the window
// and goes with it. Applies to controls added to the window later as well.
void InstallEnterMovesFocus(QWidget& window);

// The control that Tab would move the focus to from the window's focus control: the next
// enabled control visible in the window that takes focus by Tab, after the last one the
// first. nullptr when there is none.
QWidget* NextInTabOrder(QWidget& window);

}  // namespace kx::widgets
