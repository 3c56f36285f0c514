#pragma once

#include <QImage>

#include "tools/screenshots/window_shot.h"

namespace kx {

// Pictures of the recipe entry, modification and deletion windows over the main window,
// opened on the database of the context as the program opens it, showing the pictured
// recipe: the entry window filled with it (its ingredients in the scratch list, emptied
// again when the window closes), the other two on it as the current recipe. A message box
// the windows would show makes the picture fail (kx::Exception).
QImage EntryWindowShot(const TShotContext& context);
QImage ModificationWindowShot(const TShotContext& context);
QImage DeletionWindowShot(const TShotContext& context);

}  // namespace kx
