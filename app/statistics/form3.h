#pragma once

#include "app/statistics/statistics_window.h"

namespace kx {

// The recipes by food type: "Étel receptek megoszlása étel típus szerint:", a row per
// non-empty ETELTIP with its number of recipes ("Étel típusok" counts the rows).
class TForm3 final : public TStatisticsWindow {
 public:
  explicit TForm3(QWidget* parent = nullptr);
};

}  // namespace kx
