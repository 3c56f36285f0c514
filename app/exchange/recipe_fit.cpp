/*
 * Fits a recipe's values to the limits of their columns and records each change in a
 * TFittedRecipe. FitToColumns moves the recipe into the result and passes each value to one check
 * of a TFitter that writes into that same result. A change that keeps the meaning goes to
 * Shortened. A cut goes to Faults as a problem paired with what fitting did. In both cases the
 * value is changed in place. Ingredients are checked in order, and messages name each by its
 * 1-based number.
 */
#include "app/exchange/recipe_fit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "app/exchange/ingredient_line.h"
#include "app/schema/recipe_schema.h"
#include "engine/types/collation.h"
#include "platform/locale/text_case.h"
#include "platform/os/format.h"
#include "platform/os/text.h"

namespace kx {

namespace {

constexpr size_t kQuotedLength = 60;
constexpr char16_t kUnknownChar = u'?';

// A unit a quantity too large is carried over to, with the factor between them.
struct TLargerUnit {
  std::u16string_view from;
  std::u16string_view to;
  double factor;
};
// Matched against the unit in lower case. A unit not listed here is never carried over, so a
// quantity that is too large for it is left to the range check.
constexpr std::array kLargerUnits = {
    TLargerUnit{u"g", u"kg", 1000},     TLargerUnit{u"gr", u"kg", 1000},
    TLargerUnit{u"gramm", u"kg", 1000}, TLargerUnit{u"dkg", u"kg", 100},
    TLargerUnit{u"dag", u"kg", 100},    TLargerUnit{u"ml", u"l", 1000},
    TLargerUnit{u"cl", u"l", 100},      TLargerUnit{u"dl", u"l", 10}};

// Characters a description may hold that the code page has not, and their plain forms.
struct TPlainForm {
  char32_t ch;
  std::u16string_view plain;
};
// PlainForm compares single UTF-16 code units only, so each character here must lie outside the
// surrogate range.
constexpr std::array kPlainForms = {
    TPlainForm{U'½', u"1/2"},    TPlainForm{U'⅓', u"1/3"},    TPlainForm{U'⅔', u"2/3"},
    TPlainForm{U'¼', u"1/4"},    TPlainForm{U'¾', u"3/4"},    TPlainForm{U'⅕', u"1/5"},
    TPlainForm{U'⅛', u"1/8"},    TPlainForm{U'⅜', u"3/8"},    TPlainForm{U'⅝', u"5/8"},
    TPlainForm{U'⅞', u"7/8"},    TPlainForm{U'⁄', u"/"},      TPlainForm{U'−', u"-"},
    TPlainForm{U'‐', u"-"},      TPlainForm{U'‑', u"-"},      TPlainForm{U'℃', u"°C"},
    TPlainForm{U'\u2009', u" "}, TPlainForm{U'\u202F', u" "}, TPlainForm{U'\u2007', u" "}};

// Collects what fitting a recipe takes; each check looks at one value.
class TFitter {
 public:
  explicit TFitter(TFittedRecipe& result) : FResult(result) {}

  void Text(std::u16string& value, const std::u16string& column, size_t limit) {
    // For example, a name of 45 units with a limit of 40 is cut by CutText to at most 40. The
    // fault quotes both the whole value and the cut one.
    if (value.size() <= limit) return;
    const std::u16string cut = CutText(value, limit);
    Fault(Format(u"%s túl hosszú (%d karakter, legfeljebb %d): %s",
                 {column, value.size(), limit, Quoted(value)}),
          Format(u"%s levágva: %s", {column, Quoted(cut)}));
    value = cut;
  }

  template <typename TNumber>
  void Range(std::optional<TNumber>& value, const std::u16string& column, TNumber min,
             TNumber max) {
    // An absent value is left alone. A value out of range is clamped to the nearer end, so an
    // ELKNF of 7 in the range 1 to 5 becomes 5 and is reported as a fault.
    if (!value || (*value >= min && *value <= max)) return;
    const TNumber fitted = std::clamp(*value, min, max);
    Fault(Format(u"%s értéke %s, de %s és %s között kell lennie",
                 {column, Number(*value), Number(min), Number(max)}),
          Format(u"%s értéke %s lett", {column, Number(fitted)}));
    value = fitted;
  }

  void Unit(std::u16string& unit, const std::u16string& column) {
    // A unit over the limit becomes its abbreviation only if the abbreviation fits; that counts as
    // a shortening, not a fault. Otherwise the unit is cut like any text.
    if (unit.size() <= static_cast<size_t>(kUnitLimit)) return;
    if (const std::optional<std::u16string> abbreviation = UnitAbbreviation(unit);
        abbreviation && abbreviation->size() <= static_cast<size_t>(kUnitLimit)) {
      Shorten(column, unit, *abbreviation);
      unit = *abbreviation;
      return;
    }
    Text(unit, column, kUnitLimit);
  }

  // A quantity too large carried over to a larger unit when one fits it.
  void Quantity(TSampleIngredient& ingredient, const std::u16string& prefix) {
    // For example, 1500 g is over the limit and gives round(1500 / 1000 * 100) / 100 = 1.5 kg. A
    // carried value still over the limit breaks off, leaving the clamp to Range.
    if (!ingredient.Quantity || *ingredient.Quantity <= kMaxQuantity) return;
    const std::u16string lower = locale::ToLower(ingredient.Unit);
    for (const TLargerUnit& larger : kLargerUnits) {
      if (lower != larger.from) continue;
      const double carried = std::round(*ingredient.Quantity / larger.factor * 100) / 100;
      if (carried > kMaxQuantity) break;
      Shorten(prefix + schema::kHV_MENNY,
              QuantityText(*ingredient.Quantity) + u" " + ingredient.Unit,
              QuantityText(carried) + u" " + std::u16string(larger.to));
      ingredient.Quantity = carried;
      ingredient.Unit = larger.to;
      return;
    }
  }

  // Characters of the description that its code page has not: plain forms for some, the
  // rest a fault.
  void Description(std::u16string& description) {
    const vdb::TVdbCollation& collation = vdb::TVdbCollation::Get(kRecipeCollation);
    // Round-tripping through the code page changes exactly the characters it lacks, so an
    // unchanged description needs no work.
    if (collation.ToWide(collation.ToAnsi(description)) == description) return;
    // plain and cut grow side by side. plain keeps the characters the code page lacks and is used
    // when every character was handled. cut has '?' in their place and is used when any character
    // was not.
    std::u16string plain;
    std::u16string cut;
    std::u16string unknown;
    std::vector<std::u16string> replaced;
    for (size_t i = 0; i < description.size();) {
      // A surrogate pair is taken as one character, so it is tested whole; PlainForm never matches
      // a pair.
      const size_t length = IsPair(description, i) ? 2 : 1;
      const std::u16string ch = description.substr(i, length);
      i += length;
      if (collation.ToWide(collation.ToAnsi(ch)) == ch) {
        plain += ch;
        cut += ch;
        continue;
      }
      if (const std::optional<std::u16string_view> form = PlainForm(ch)) {
        // A fraction after a digit stays apart from it: "1½" is "1 1/2".
        const bool afterDigit = !plain.empty() && plain.back() >= u'0' && plain.back() <= u'9';
        const std::u16string replacement =
            (afterDigit && IsDigitStart(*form) ? u" " : u"") + std::u16string(*form);
        plain += replacement;
        cut += replacement;
        AddOnce(replaced, Quoted(ch) + u" → " + Quoted(*form));
        continue;
      }
      plain += ch;
      cut += kUnknownChar;
      // Each unknown character is listed once, matched by its quoted form.
      if (unknown.find(Quoted(ch)) == std::u16string::npos) {
        unknown += (unknown.empty() ? u"" : u", ") + Quoted(ch);
      }
    }
    // Replacements are reported as shortenings even when unknown characters make the description a
    // fault as well.
    for (const std::u16string& note : replaced) FResult.Shortened.push_back(u"LEIRAS " + note);
    description = plain;
    if (unknown.empty()) return;
    Fault(
        u"LEIRAS olyan karaktert tartalmaz, amelyet a leírás kódlapja (1250) nem ismer: " + unknown,
        u"LEIRAS: ismeretlen karakterek helyett „?”");
    description = cut;
  }

 private:
  static bool IsPair(const std::u16string& text, size_t i) {
    // A high surrogate (D800 to DBFF) must be followed by a low one (DC00 to DFFF); a lone
    // surrogate counts as a single unit.
    return i + 1 < text.size() && text[i] >= 0xD800 && text[i] <= 0xDBFF && text[i + 1] >= 0xDC00 &&
           text[i + 1] <= 0xDFFF;
  }
  static bool IsDigitStart(std::u16string_view text) {
    return !text.empty() && text.front() >= u'0' && text.front() <= u'9';
  }
  static std::optional<std::u16string_view> PlainForm(const std::u16string& ch) {
    if (ch.size() != 1) return std::nullopt;
    for (const TPlainForm& form : kPlainForms) {
      if (static_cast<char32_t>(ch[0]) == form.ch) return form.plain;
    }
    return std::nullopt;
  }
  static void AddOnce(std::vector<std::u16string>& list, const std::u16string& item) {
    if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
  }
  static std::u16string Number(int value) { return FromUtf8(std::to_string(value)); }
  static std::u16string Number(double value) { return QuantityText(value); }

  void Fault(std::u16string problem, std::u16string fitted) {
    FResult.Faults.push_back({std::move(problem), std::move(fitted)});
  }
  void Shorten(const std::u16string& column, const std::u16string& from, const std::u16string& to) {
    FResult.Shortened.push_back(column + u" " + Quoted(from) + u" → " + Quoted(to));
  }

  TFittedRecipe& FResult;
};

}  // namespace

std::u16string CutText(const std::u16string& text, size_t limit) {
  size_t end = std::min(limit, text.size());
  // A cut that would end just after a high surrogate drops one unit more: with a limit of 40 and a
  // high surrogate at index 39, end becomes 39. Trailing spaces are then dropped as well, so the
  // result can be shorter still.
  if (end > 0 && end < text.size() && text[end - 1] >= 0xD800 && text[end - 1] <= 0xDBFF) --end;
  while (end > 0 && text[end - 1] == u' ') --end;
  return text.substr(0, end);
}

std::u16string Quoted(std::u16string_view value) {
  std::u16string text = u"„";
  if (value.size() > kQuotedLength) {
    text += CutText(std::u16string(value), kQuotedLength);
    text += u"…";
  } else {
    text += value;
  }
  return text + u"”";
}

TFittedRecipe FitToColumns(TSampleRecipe recipe) {
  TFittedRecipe result;
  result.Recipe = std::move(recipe);
  TSampleRecipe& fitted = result.Recipe;
  // fit holds a reference to result, and each check below changes fitted in place.
  TFitter fit(result);
  fit.Text(fitted.Name, schema::kNEV, kRecipeNameLimit);
  fit.Text(fitted.FoodType, schema::kETELTIP, kFoodTypeWidth);
  fit.Text(fitted.MainIngredient, schema::kJALAPA, kFoodTypeWidth);
  fit.Range(fitted.PreparationTime, schema::kELKIDO, 0, kMaxPreparationTime);
  fit.Range(fitted.Difficulty, schema::kELKNF, kMinDifficulty, kMaxDifficulty);
  fit.Range(fitted.Energy, schema::kENERG, 0, kMaxEnergy);
  fit.Description(fitted.Description);
  for (size_t i = 0; i < fitted.Ingredients.size(); ++i) {
    TSampleIngredient& ingredient = fitted.Ingredients[i];
    const std::u16string prefix = FromUtf8(std::to_string(i + 1) + ". hozzávaló ");
    fit.Text(ingredient.Name, prefix + schema::kHV_NEV, kIngredientNameLimit);
    // The carry runs before the range check, so a quantity that fits in kilograms or litres is not
    // clamped. The unit check comes after it, because the carry may replace the unit.
    fit.Quantity(ingredient, prefix);
    fit.Range(ingredient.Quantity, prefix + schema::kHV_MENNY, 0.0, kMaxQuantity);
    fit.Unit(ingredient.Unit, prefix + schema::kHV_MENNYE);
    fit.Text(ingredient.Remark, prefix + schema::kHV_MEGJ, kRemarkLimit);
  }
  return result;
}

}  // namespace kx
