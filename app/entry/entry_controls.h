#pragma once

#include <QApplication>
#include <QLabel>
#include <QRect>
#include <QString>

class QComboBox;
class QFrame;
class QPushButton;

namespace kx::data {
class TDataSource;
}
namespace kx::widgets {
class TDBGrid;
}

namespace kx::entry_controls {

// Builders of the controls the recipe entry, modification and deletion windows share.
// Every control gets its component name as object name and a fixed place.

template <typename T>
T* Make(QWidget& parent, const QString& name, QRect place) {
  auto* const widget = new T(&parent);
  widget->setObjectName(name);
  widget->setGeometry(place);
  return widget;
}

QLabel* MakeLabel(QWidget& parent, const QString& name, const QString& caption, QRect place,
                  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
// A push button that Enter does not press by default.
QPushButton* MakeButton(QWidget& parent, const QString& name, const QString& caption,
                        const QString& hint, QRect place);
// A text input with a drop-down whose text may also be typed, of at most limit characters.
QComboBox* MakeTextCombo(QWidget& parent, const QString& name, QRect place, int limit);
// Gives an input the highlighted background of the fields that matter most.
void Highlight(QWidget& widget);

// The windows' client width.
inline constexpr int kClientWidth = 640;

// The toolbar with the counter "Tárolt halételek száma" (Label1, the number in Label2).
struct TToolbar {
  QFrame* bar = nullptr;
  QLabel* caption = nullptr;
  QLabel* number = nullptr;
};
TToolbar MakeToolbar(QWidget& client);
// Places of the toolbar's three buttons, from the left.
QRect ToolbarButtonPlace(int index);

// The ingredient grid (columns "Név", "Mennyiség", "Menny. egység", "Egyéb") over source.
widgets::TDBGrid* MakeIngredientGrid(QWidget& parent, const QString& name,
                                     data::TDataSource& source, QRect place);

// The hourglass cursor while it lives.
class TWaitCursor {
 public:
  TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

}  // namespace kx::entry_controls
