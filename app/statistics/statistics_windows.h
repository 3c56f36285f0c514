#pragma once

namespace kx {

class TForm144;

// Makes the main window's "Étel típusok" and "Jellemző hozzávaló" (its Actions
// FoodTypeStatistics and MainIngredientStatistics) show the food type window (TForm3) and
// the characteristic ingredient window (TForm4) modally over it; each is made when it is
// asked for and lives while it is shown. The main window is borrowed.
void ConnectStatisticsWindows(TForm144& form);

}  // namespace kx
