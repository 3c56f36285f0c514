/*
 * Defines the characteristic ingredient statistics window by handing TStatisticsWindow a design
 * that counts recipes per non-empty JALAPA and titles that column "Jellemző hozzávaló".
 */
#include "app/statistics/form4.h"

namespace kx {

using namespace Qt::StringLiterals;

TForm4::TForm4(QWidget* parent)
    : TStatisticsWindow({u"Form4"_s,
                         u"Étel receptek megoszlása jellemző  hozzávaló szerint:"_s,
                         u"Jellemző hozzávalók"_s,
                         {u"SELECT JALAPA,  COUNT(JALAPA)", u"FROM Recept", u"WHERE JALAPA <> ''",
                          u"GROUP BY JALAPA"},
                         u"JALAPA"_s,
                         u"Jellemző hozzávaló"_s},
                        parent) {}

}  // namespace kx
