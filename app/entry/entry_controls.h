#pragma once

#include <QLabel>
#include <QRect>
#include <QString>

#include "app/windows/form_controls.h"

class QComboBox;
class QFrame;

namespace kx::data {
class TDataSource;
}
namespace kx::widgets {
class TDBEdit;
class TDBGrid;
}  // namespace kx::widgets

namespace kx::entry_controls {

using form_controls::Field;
using form_controls::Highlight;
using form_controls::Make;
using form_controls::MakeButton;
using form_controls::MakeLabel;

// Builders of the controls the recipe entry, modification and deletion windows share.
// Every control gets its component name as object name and a fixed place.

// A text input with a drop-down whose text may also be typed, of at most limit characters.
QComboBox* MakeTextCombo(QWidget& parent, const QString& name, QRect place, int limit);

// The windows' client width.
inline constexpr int kClientWidth = 640;

// The toolbar with the counter "Tárolt halételek száma" (Label1, the number in Label2).
struct TToolbar {
  QFrame* bar = nullptr;
  form_controls::TCounter counter;
};
TToolbar MakeCounterToolbar(QWidget& client);
// Places of the toolbar's three buttons, from the left.
QRect ToolbarButtonPlace(int index);

// The rows of a recipe's inputs, from the top left: a caption, then its input.
QLabel* MakeRowLabel(QWidget& parent, int row, const QString& name, const QString& caption);
QRect RowInputPlace(int row, int width);
// An input bound to a field of the recipe in a row, with its caption.
widgets::TDBEdit* MakeBoundRow(QWidget& parent, int row, const QString& labelName,
                               const QString& caption, const QString& name,
                               data::TDataSource& source, const QString& field, int width);

// The ingredient grid (columns "Név", "Mennyiség", "Menny. egység", "Egyéb") over source.
widgets::TDBGrid* MakeIngredientGrid(QWidget& parent, const QString& name,
                                     data::TDataSource& source, QRect place);

}  // namespace kx::entry_controls
