/*
 * Turns the two lines of the filter window into a condition text for tbl_Recept. Comparisons are
 * checked against kFilterOperators, each value becomes a text literal through the dataset's own
 * literal routine, and the ticked lines' terms are joined.
 */
#include "app/search/filter_condition.h"

#include <algorithm>

#include "app/schema/recipe_schema.h"
#include "dataset/components/vdb_dataset.h"
#include "engine/types/data_value.h"
#include "platform/widgets/qt_text.h"

namespace kx {

bool IsFilterOperator(const QString& text) {
  return std::ranges::any_of(kFilterOperators, [&](const char16_t* comparison) {
    // The whole text must match, so " =" or "= " is not a comparison.
    return text == QString::fromUtf16(comparison);
  });
}

std::u16string QuotedText(const QString& value) {
  std::u16string literal;
  // A text value always has a literal in a text column.
  dataset::TVdbDataSet::ConditionLiteral(data::TFieldValue{widgets::ToU16(value)}, vdb::dtString, 0,
                                         literal);
  return literal;
}

std::u16string FilterCondition(const TFilterLine& mainIngredient, const TFilterLine& foodType) {
  const auto term = [](const char16_t* column, const TFilterLine& line) {
    // Nothing is put between the parts: JALAPA, ">=" and 'Hús' give JALAPA>='Hús'.
    return column + widgets::ToU16(line.comparison) + QuotedText(line.value);
  };
  std::u16string condition;
  if (mainIngredient.ticked) condition = term(schema::kJALAPA, mainIngredient);
  if (foodType.ticked) {
    // " and " goes in only after a first term, so a lone food-type line has no leading
    // conjunction.
    if (!condition.empty()) condition += u" and ";
    condition += term(schema::kETELTIP, foodType);
  }
  return condition;
}

}  // namespace kx
