#pragma once

#include <QLabel>
#include <QRect>
#include <QString>
#include <QStyle>
#include <utility>
#include <vector>

class QFrame;
class QPushButton;

namespace kx::form_controls {

// Builders of the controls the program's windows place at fixed positions: each control
// gets its component name as object name and its place in its parent. A window's layout
// file builds its controls with them; the window's behaviour only connects them.

template <typename T>
T* Make(QWidget& parent, const QString& name, QRect place) {
  auto* const widget = new T(&parent);
  widget->setObjectName(name);
  widget->setGeometry(place);
  return widget;
}

// A column's name (schema::kNEV) as the data-aware controls take it.
inline QString Field(const char16_t* name) {
  return QString::fromUtf16(name);
}

// A caption, shown as plain text.
QLabel* MakeLabel(QWidget& parent, const QString& name, const QString& caption, QRect place,
                  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
// The same in bold: a number or a value the window fills in.
QLabel* MakeBoldLabel(QWidget& parent, const QString& name, const QString& caption, QRect place,
                      Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);

// A push button with its hint ("short|long") that Enter does not press by default, with the
// style's icon unless icon is kNoIcon.
inline constexpr QStyle::StandardPixmap kNoIcon = QStyle::SP_CustomBase;
QPushButton* MakeButton(QWidget& parent, const QString& name, const QString& caption,
                        const QString& hint, QRect place, QStyle::StandardPixmap icon = kNoIcon);
// "Befejezés" (hint "Befejezés !"), with the closing icon when withIcon; the window connects
// it to closing.
QPushButton* MakeCloseButton(QWidget& parent, const QString& name, QRect place,
                             bool withIcon = false);

// The toolbar ToolBar1: a panel along the top of the client area, width by height.
QFrame* MakeToolbar(QWidget& client, int width, int height);
// A counter in a toolbar: its caption Label1 above its number Label2 (bold), both centred
// in the column width pixels wide from left, the caption's top at top.
struct TCounter {
  QLabel* caption = nullptr;
  QLabel* number = nullptr;
};
TCounter MakeCounter(QWidget& toolbar, const QString& caption, const QString& number, int left,
                     int top, int width);

// Gives an input the highlighted background of the fields that matter most (of an editable
// combo box, its text field).
void Highlight(QWidget& input);

// Gives a window its component name as object name, its title and its fixed client size.
void SetUpFixedWindow(QWidget& window, const QString& name, const QString& title, QSize size);

// Sets the tab order of controls: each follows the one before it, in the order given (Tab
// and Enter walk them so), whatever order they were made in.
void SetTabOrder(const std::vector<QWidget*>& controls);

// Moves a window to the middle of the screen it is on.
void CenterOnScreen(QWidget& window);

// Makes a window of the kind from args, shows it modally and returns when it is closed: the
// window lives only while it is shown.
template <typename TWindow, typename... TArgs>
void ShowModal(TArgs&&... args) {
  TWindow window(std::forward<TArgs>(args)...);
  window.exec();
}

}  // namespace kx::form_controls
