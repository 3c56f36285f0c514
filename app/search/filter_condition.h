#pragma once

#include <QString>
#include <string>

namespace kx {

// The filter condition the filter window builds for tbl_Recept.

// The six comparisons a line of the filter window offers, in the order of its operator
// box: "=", "<", ">", "<=", ">=", "<>".
inline constexpr const char16_t* kFilterOperators[] = {u"=", u"<", u">", u"<=", u">=", u"<>"};

// True when text is exactly one of the six comparisons (no spaces, nothing else).
bool IsFilterOperator(const QString& text);

// One line of the filter window: whether it is ticked, its comparison and the value
// chosen in its list (empty when none is chosen).
struct TFilterLine {
  bool ticked = false;
  QString comparison;
  QString value;
};

// The text of value in a condition: enclosed in single quotes, every quote inside doubled.
std::u16string QuotedText(const QString& value);

// The condition of the two lines: JALAPA compared with the first line's value, ETELTIP
// with the second's, joined by " and " when both are ticked, without spaces around the
// comparisons (JALAPA>='Hús' and ETELTIP='Leves'); empty when neither is ticked. The
// comparisons are taken as they are: the caller checks them first.
std::u16string FilterCondition(const TFilterLine& mainIngredient, const TFilterLine& foodType);

}  // namespace kx
