#pragma once

#include <QRect>
#include <QString>

class QFrame;
class QLabel;
class QPushButton;
class QWidget;

namespace kx {

// Controls the search and filter windows build alike. Each carries its component name
// as its object name and has a fixed place in its parent.

// The toolbar along the top of a window width pixels wide.
QFrame* MakeToolbar(QWidget& window, int width);
QLabel* MakeLabel(QWidget& parent, const QString& name, const QString& caption, QRect place,
                  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
QPushButton* MakeButton(QWidget& parent, const QString& name, const QString& caption,
                        const QString& hint, QRect place);
// "Befejezés" (hint "Befejezés !") at the right end of a toolbar width pixels wide, named
// name; the window connects it to closing.
QPushButton* MakeCloseButton(QWidget& toolbar, int width,
                             const QString& name = QStringLiteral("BitBtn1"));

}  // namespace kx
