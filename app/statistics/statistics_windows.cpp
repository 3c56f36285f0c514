/*
 * Binds the main window's two statistics actions to modal showings of TForm3 and TForm4, with each
 * lambda capturing the main window by reference.
 */
#include "app/statistics/statistics_windows.h"

#include "app/statistics/form3.h"
#include "app/statistics/form4.h"
#include "app/windows/form144.h"
#include "app/windows/form_controls.h"

namespace kx {

using form_controls::ShowModal;

void ConnectStatisticsWindows(TForm144& form) {
  form.Actions.FoodTypeStatistics = [&form] { ShowModal<TForm3>(&form); };
  form.Actions.MainIngredientStatistics = [&form] { ShowModal<TForm4>(&form); };
}

}  // namespace kx
