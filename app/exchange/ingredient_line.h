#pragma once

// One ingredient as a line of text ("20 dkg liszt, finomliszt") and back: the form a
// recipe's ingredients take in schema.org's recipeIngredient.

#include <optional>
#include <string>
#include <string_view>

#include "app/schema/sample_recipes.h"

namespace kx {

// The line of an ingredient: the quantity (decimal comma, at most two decimals, no
// trailing zeros), the unit, the name, and the remark after a comma, each part left out
// when empty ("20 dkg liszt, finomliszt", "só", "2 tojás").
std::u16string IngredientLineOf(const TSampleIngredient& ingredient);

// A quantity as the line writes it: rounded to hundredths, "2", "2,5", "0,25".
std::u16string QuantityText(double quantity);

// Reads a line as a cook writes it. The parts, in their order:
// - a quantity: an integer, a decimal with a comma or a point, a fraction ("1/2"), a
//   Unicode fraction character ("½"), a whole number with a fraction ("1 ½", "1½",
//   "1 1/2"), one of the Hungarian number words "egy", "két", "kettő", "három", "négy",
//   "öt", "fél", "másfél"; a range ("2-3", "2–3") gives its first number and keeps the range
//   in the remark; "kb." or "ca." before it goes to the remark. A unit may follow the
//   number without a space ("200g"). The value is rounded to hundredths.
// - a unit of the table of known units (Hungarian and English, with their abbreviations,
//   as written: "ek", "evőkanál", "tbsp."), also without a quantity when a name follows
//   ("csipet só"); "of" after it is dropped ("2 cups of flour").
// - the name; a text in parentheses in it goes to the remark ("sütőpor (12 g)"); without
//   any unit a closing "ízlés szerint", "szükség szerint", "to taste" or "as needed"
//   becomes the unit ("só ízlés szerint").
// - the remark: everything after the first comma that is not a decimal comma.
// Spaces are trimmed and runs of white space read as one space. A line of no words gives
// an ingredient with every part empty.
TSampleIngredient ParseIngredientLine(std::u16string_view line);

// The short form of a known unit, for a unit too long for its column ("púpozott evőkanál"
// gives "púpozott ek"); nothing for a unit the table does not know or that has no shorter
// form. Letter case aside.
std::optional<std::u16string> UnitAbbreviation(std::u16string_view unit);

}  // namespace kx
