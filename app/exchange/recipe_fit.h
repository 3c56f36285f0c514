#pragma once

// Fitting an imported recipe to the columns of the register: a value is never cut
// silently. It is shortened where a shorter form keeps its meaning; otherwise the value is
// a fault that refuses the recipe, unless the user asks for it to be fitted.

#include <string>
#include <vector>

#include "app/schema/sample_recipes.h"

namespace kx {

// A value of a recipe that its column cannot take as it is.
struct TRecipeFault {
  std::u16string Problem;  // the column, what is wrong and the value ("NEV túl hosszú …")
  std::u16string Fitted;   // what fitting does about it ("NEV levágva: „…”")
};

// A recipe within the limits of the columns, and what it took.
struct TFittedRecipe {
  TSampleRecipe Recipe;
  // Values that only cutting made fit: the recipe is stored only when the user agrees.
  std::vector<TRecipeFault> Faults;
  // Values shortened keeping their meaning ("HV_MENNYE „púpozott evőkanál” → „púpozott
  // ek”"); the recipe is stored with them.
  std::vector<std::u16string> Shortened;
};

// The limits: NEV 40 characters, ETELTIP and JALAPA 20, an ingredient's HV_NEV 25,
// HV_MENNYE 15 and HV_MEGJ 100; HV_MENNY 0 to 999.99, ELKIDO 0 to 999, ELKNF 1 to 5,
// ENERG 0 to 9999; LEIRAS only characters of the description's code page (1250).
//
// Shortened keeping the meaning: a unit too long by its known abbreviation; a quantity too
// large in grams, decagrams, millilitres, centilitres or decilitres by kilograms or litres
// (1500 g gives 1,5 kg); in the description, fraction characters and a few others by
// their plain forms (½ gives 1/2). Cut otherwise: a text to its limit (never inside a
// surrogate pair, without the spaces the cut leaves at its end), a number to the nearest
// end of its range, a character the code page does not have to "?".
TFittedRecipe FitToColumns(TSampleRecipe recipe);

// The first limit code units of text, not ending inside a surrogate pair, without the
// spaces the cut leaves at its end.
std::u16string CutText(const std::u16string& text, size_t limit);

// A value as a report quotes it: in Hungarian quotation marks, cut with "…" past 60
// characters.
std::u16string Quoted(std::u16string_view value);

}  // namespace kx
