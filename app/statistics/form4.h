#pragma once

#include "app/statistics/statistics_window.h"

namespace kx {

// The recipes by characteristic ingredient: "Étel receptek megoszlása jellemző  hozzávaló
// szerint:" (two spaces), a row per non-empty JALAPA with its number of recipes
// ("Jellemző hozzávalók" counts the rows).
class TForm4 final : public TStatisticsWindow {
 public:
  explicit TForm4(QWidget* parent = nullptr);
};

}  // namespace kx
