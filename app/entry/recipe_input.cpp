/*
 * Checks and converts the recipe windows' text inputs without touching the database. Trimming
 * removes spaces only. A quantity's masked text is split at its comma and each side is checked and
 * read separately. The new-recipe and ingredient checks return the first refusing message in a
 * fixed order, or nothing when the inputs may be stored.
 */
#include "app/entry/recipe_input.h"

namespace kx {

using namespace Qt::StringLiterals;

const QStringList& QuantityUnits() {
  static const QStringList units = {
      u"gr"_s,          u"dkg"_s,         u"l"_s,        u"dl"_s,       u"cl"_s,
      u"darab"_s,       u"doboz"_s,       u"csomag"_s,   u"csokor"_s,   u"üveg"_s,
      u"gerezd"_s,      u"szelet"_s,      u"kiskanál"_s, u"evőkanál"_s, u"kávéskanál"_s,
      u"izlés szer."_s, u"szüks. szer."_s};
  return units;
}

QString TrimSpaces(const QString& text) {
  qsizetype first = 0;
  qsizetype last = text.size();
  while (first < last && text[first] == u' ') ++first;
  while (last > first && text[last - 1] == u' ') --last;
  return text.mid(first, last - first);
}

bool PassesDigitCheck(const QString& text) {
  // An empty or all-space text runs the loop zero times and passes.
  for (const QChar c : TrimSpaces(text)) {
    if (c < u'0' || c > u'9') return false;
  }
  return true;
}

namespace {

// The digits before and after the decimal comma, each without its blanks.
std::pair<QString, QString> QuantityParts(const QString& maskText) {
  // Splits at the first comma only. "1  ,2 5" gives "1  " and "2 5", and the gap in the second
  // part fails the check.
  const qsizetype comma = maskText.indexOf(u',');
  if (comma < 0) return {maskText, {}};
  return {maskText.left(comma), maskText.mid(comma + 1)};
}

}  // namespace

bool PassesQuantityCheck(const QString& maskText) {
  const auto [whole, fraction] = QuantityParts(maskText);
  return PassesDigitCheck(whole) && PassesDigitCheck(fraction);
}

std::optional<double> QuantityValue(const QString& maskText) {
  const auto [whole, fraction] = QuantityParts(maskText);
  const QString digits = TrimSpaces(whole);
  const QString decimals = TrimSpaces(fraction);
  if (digits.isEmpty() && decimals.isEmpty()) return std::nullopt;
  bool ok = false;
  const double value =
      (u"%1.%2"_s)
          .arg(digits.isEmpty() ? u"0"_s : digits, decimals.isEmpty() ? u"0"_s : decimals)
          .toDouble(&ok);
  if (!ok) return std::nullopt;
  return value;
}

std::optional<int> DigitsValue(const QString& text) {
  const QString trimmed = TrimSpaces(text);
  if (trimmed.isEmpty()) return std::nullopt;
  bool ok = false;
  // A digit string too long for int makes toInt fail, and the function then returns nothing.
  const int value = trimmed.toInt(&ok);
  if (!ok) return std::nullopt;
  return value;
}

std::optional<QString> NewRecipeInputError(const TRecipeInput& input) {
  using namespace entry_msg;
  // Checked in this order, so a text with both a blank name and a bad time reports only the
  // missing name.
  if (TrimSpaces(input.name).isEmpty()) return kNameMissing;
  if (TrimSpaces(input.foodType).isEmpty()) return kFoodTypeMissing;
  if (!PassesDigitCheck(input.time)) return kBadTime;
  if (!PassesDigitCheck(input.energy)) return kBadEnergy;
  // The difficulty is compared untrimmed: "3" passes, " 3" is refused, and an empty difficulty is
  // allowed.
  static const QStringList levels = {u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s};
  if (!input.difficulty.isEmpty() && !levels.contains(input.difficulty)) return kBadDifficulty;
  return std::nullopt;
}

std::optional<QString> IngredientInputError(const TIngredientInput& input) {
  if (TrimSpaces(input.name).isEmpty()) return entry_msg::kIngredientNameMissing;
  if (!PassesQuantityCheck(input.quantity)) return entry_msg::kBadQuantity;
  return std::nullopt;
}

}  // namespace kx
