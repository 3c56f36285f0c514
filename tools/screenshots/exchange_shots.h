#pragma once

#include <QImage>

#include "tools/screenshots/window_shot.h"

namespace kx {

// The recipe import window over the main window, opened on the database of the context,
// after a trial ("Próba") of a file with a recipe the sample database lacks and one it
// has: the report shows what an import would do. Nothing is stored. A message box the
// window would show makes the picture fail (kx::Exception).
QImage ImportWindowShot(const TShotContext& context);

}  // namespace kx
