#pragma once

#include <QLabel>
#include <QRect>
#include <QString>

class QPushButton;

namespace kx::form_controls {

// Builders of the controls the program's windows place at fixed positions: each control
// gets its component name as object name and its place in the client area.

template <typename T>
T* Make(QWidget& parent, const QString& name, QRect place) {
  auto* const widget = new T(&parent);
  widget->setObjectName(name);
  widget->setGeometry(place);
  return widget;
}

QLabel* MakeLabel(QWidget& parent, const QString& name, const QString& caption, QRect place,
                  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
// A push button with its hint ("short|long") that Enter does not press by default.
QPushButton* MakeButton(QWidget& parent, const QString& name, const QString& caption,
                        const QString& hint, QRect place);

}  // namespace kx::form_controls
