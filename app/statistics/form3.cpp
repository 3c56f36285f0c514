/*
 * Defines the food type statistics window by handing TStatisticsWindow a design that counts
 * recipes per non-empty ETELTIP and titles that column "Étel típus".
 */
#include "app/statistics/form3.h"

namespace kx {

using namespace Qt::StringLiterals;

TForm3::TForm3(QWidget* parent)
    : TStatisticsWindow({u"Form3"_s,
                         u"Étel receptek megoszlása étel típus szerint:"_s,
                         u"Étel típusok"_s,
                         {u"SELECT ETELTIP,  COUNT(ETELTIP)", u"FROM Recept",
                          u"WHERE ETELTIP <> ''", u"GROUP BY ETELTIP"},
                         u"ETELTIP"_s,
                         u"Étel típus"_s},
                        parent) {}

}  // namespace kx
