#pragma once

#include <functional>

#include "platform/report/recipe_sheet.h"

class QPainter;
class QPaintDevice;

namespace kx::report {

// Hands out the painter for page pageIndex (0 for the first), already set up for that
// page, or nullptr when that page is only to be laid out, not painted.
using TPageSource = std::function<QPainter*(int pageIndex)>;

// Lays the sheet out on A4 pages measured for device (its resolution decides the text
// metrics) and paints each page through the painter the source hands out; coordinates
// are device pixels from the paper's top-left corner. Answers the number of pages.
int LayOutRecipeSheet(QPaintDevice& device, const TRecipeSheet& sheet, const TSheetPrintInfo& info,
                      const TPageSource& pages);

}  // namespace kx::report
