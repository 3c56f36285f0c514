#include "app/exchange/ingredient_line.h"

#include <array>
#include <charconv>
#include <cmath>
#include <vector>

#include "platform/locale/text_case.h"
#include "platform/os/text.h"

namespace kx {

namespace {

// A unit as cooks write it (in lower case) and its short form, if it has one.
struct TUnit {
  std::u16string_view spelling;
  std::u16string_view abbreviation;
};

// The units a line may name, Hungarian and English, with the entry window's own among
// them. A unit is recognised in its longest spelling, so "gerezd" is not read as "g".
constexpr std::array kUnits = {
    // Weights.
    TUnit{u"g", u""}, TUnit{u"gr", u""}, TUnit{u"gramm", u"g"}, TUnit{u"gram", u"g"},
    TUnit{u"grams", u"g"}, TUnit{u"dkg", u""}, TUnit{u"dag", u""}, TUnit{u"deka", u"dkg"},
    TUnit{u"dekagramm", u"dkg"}, TUnit{u"kg", u""}, TUnit{u"kiló", u"kg"},
    TUnit{u"kilogramm", u"kg"}, TUnit{u"kilogram", u"kg"}, TUnit{u"kilograms", u"kg"},
    TUnit{u"oz", u""}, TUnit{u"ounce", u"oz"}, TUnit{u"ounces", u"oz"}, TUnit{u"lb", u""},
    TUnit{u"lbs", u"lb"}, TUnit{u"pound", u"lb"}, TUnit{u"pounds", u"lb"},
    // Volumes.
    TUnit{u"ml", u""}, TUnit{u"cl", u""}, TUnit{u"dl", u""}, TUnit{u"l", u""},
    TUnit{u"liter", u"l"}, TUnit{u"literes", u"l"}, TUnit{u"milliliter", u"ml"},
    TUnit{u"milliliters", u"ml"}, TUnit{u"deciliter", u"dl"}, TUnit{u"centiliter", u"cl"},
    TUnit{u"liters", u"l"}, TUnit{u"litre", u"l"}, TUnit{u"litres", u"l"}, TUnit{u"fl oz", u""},
    TUnit{u"cup", u""}, TUnit{u"cups", u""}, TUnit{u"bögre", u""}, TUnit{u"bögrényi", u"bögre"},
    TUnit{u"csésze", u""}, TUnit{u"pohár", u""}, TUnit{u"pohárnyi", u"pohár"},
    // Spoons, Hungarian and English, level and heaped.
    TUnit{u"ek", u""}, TUnit{u"evőkanál", u"ek"}, TUnit{u"evőkanálnyi", u"ek"}, TUnit{u"tk", u""},
    TUnit{u"teáskanál", u"tk"}, TUnit{u"teáskanálnyi", u"tk"}, TUnit{u"kk", u""},
    TUnit{u"kávéskanál", u"kk"}, TUnit{u"kávéskanálnyi", u"kk"}, TUnit{u"kiskanál", u"kk"},
    TUnit{u"kiskanálnyi", u"kk"}, TUnit{u"mk", u""}, TUnit{u"mokkáskanál", u"mk"},
    TUnit{u"mokkáskanálnyi", u"mk"}, TUnit{u"púpozott evőkanál", u"púpozott ek"},
    TUnit{u"púpozott teáskanál", u"púpozott tk"}, TUnit{u"púpozott kávéskanál", u"púpozott kk"},
    TUnit{u"csapott evőkanál", u"csapott ek"}, TUnit{u"csapott teáskanál", u"csapott tk"},
    TUnit{u"csapott kávéskanál", u"csapott kk"}, TUnit{u"tbsp", u""}, TUnit{u"tbsps", u"tbsp"},
    TUnit{u"tbs", u"tbsp"}, TUnit{u"tablespoon", u"tbsp"}, TUnit{u"tablespoons", u"tbsp"},
    TUnit{u"tsp", u""}, TUnit{u"tsps", u"tsp"}, TUnit{u"teaspoon", u"tsp"},
    TUnit{u"teaspoons", u"tsp"}, TUnit{u"heaping tablespoon", u"heaping tbsp"},
    TUnit{u"heaping tablespoons", u"heaping tbsp"}, TUnit{u"heaping teaspoon", u"heaping tsp"},
    TUnit{u"heaping teaspoons", u"heaping tsp"},
    // Pieces and packages.
    TUnit{u"db", u""}, TUnit{u"darab", u"db"}, TUnit{u"fej", u""}, TUnit{u"gerezd", u""},
    TUnit{u"csipet", u""}, TUnit{u"csipetnyi", u"csipet"}, TUnit{u"csomag", u""},
    TUnit{u"szelet", u""}, TUnit{u"doboz", u""}, TUnit{u"konzerv", u""}, TUnit{u"üveg", u""},
    TUnit{u"csokor", u""}, TUnit{u"szál", u""}, TUnit{u"levél", u""}, TUnit{u"ág", u""},
    TUnit{u"marék", u""}, TUnit{u"maréknyi", u"marék"}, TUnit{u"kocka", u""}, TUnit{u"tasak", u""},
    TUnit{u"tábla", u""}, TUnit{u"clove", u""}, TUnit{u"cloves", u""}, TUnit{u"pinch", u""},
    TUnit{u"pinches", u"pinch"}, TUnit{u"slice", u""}, TUnit{u"slices", u""}, TUnit{u"can", u""},
    TUnit{u"cans", u""}, TUnit{u"package", u"pkg"}, TUnit{u"packages", u"pkg"}, TUnit{u"pkg", u""},
    TUnit{u"stick", u""}, TUnit{u"sticks", u""}, TUnit{u"bunch", u""}, TUnit{u"handful", u""},
    TUnit{u"piece", u"pc"}, TUnit{u"pieces", u"pcs"},
    // Amounts left to the cook, as the entry window offers them and as lines say them.
    TUnit{u"izlés szer.", u""}, TUnit{u"ízlés szer.", u""}, TUnit{u"szüks. szer.", u""},
    TUnit{u"ízlés szerint", u"ízlés szer."}, TUnit{u"izlés szerint", u"izlés szer."},
    TUnit{u"szükség szerint", u"szüks. szer."}, TUnit{u"to taste", u""}, TUnit{u"as needed", u""}};

// What a name may end with in place of a quantity and a unit.
constexpr std::array<std::u16string_view, 8> kAmountPhrases = {
    u"ízlés szerint", u"izlés szerint", u"szükség szerint", u"ízlés szer.",
    u"izlés szer.",   u"szüks. szer.",  u"to taste",        u"as needed"};

struct TNumberWord {
  std::u16string_view word;
  double value;
};
constexpr std::array kNumberWords = {TNumberWord{u"egy", 1},   TNumberWord{u"két", 2},
                                     TNumberWord{u"kettő", 2}, TNumberWord{u"három", 3},
                                     TNumberWord{u"négy", 4},  TNumberWord{u"öt", 5},
                                     TNumberWord{u"fél", 0.5}, TNumberWord{u"másfél", 1.5}};

// Said before a quantity, kept in the remark.
constexpr std::array<std::u16string_view, 4> kApproximately = {u"kb.", u"kb", u"ca.", u"cca."};

struct TFractionChar {
  char16_t ch;
  double value;
};
constexpr std::array kFractionChars = {
    TFractionChar{u'½', 1.0 / 2}, TFractionChar{u'⅓', 1.0 / 3}, TFractionChar{u'⅔', 2.0 / 3},
    TFractionChar{u'¼', 1.0 / 4}, TFractionChar{u'¾', 3.0 / 4}, TFractionChar{u'⅕', 1.0 / 5},
    TFractionChar{u'⅖', 2.0 / 5}, TFractionChar{u'⅗', 3.0 / 5}, TFractionChar{u'⅘', 4.0 / 5},
    TFractionChar{u'⅙', 1.0 / 6}, TFractionChar{u'⅚', 5.0 / 6}, TFractionChar{u'⅐', 1.0 / 7},
    TFractionChar{u'⅛', 1.0 / 8}, TFractionChar{u'⅜', 3.0 / 8}, TFractionChar{u'⅝', 5.0 / 8},
    TFractionChar{u'⅞', 7.0 / 8}, TFractionChar{u'⅑', 1.0 / 9}, TFractionChar{u'⅒', 1.0 / 10}};

constexpr char16_t kFractionSlash = u'⁄';
// Larger quantities are no quantity a recipe means; they are kept below this so that
// they stay finite and print as numbers.
constexpr double kQuantityCeiling = 1e9;

bool IsDigit(char16_t ch) {
  return ch >= u'0' && ch <= u'9';
}

bool IsSpace(char16_t ch) {
  return ch == u' ' || ch == u'\t' || ch == u'\r' || ch == u'\n' || ch == u'\u00A0' ||
         ch == u'\u2009' || ch == u'\u202F' || ch == u'\u2007';
}

bool IsDash(char16_t ch) {
  return ch == u'-' || ch == u'\u2013' || ch == u'\u2014';
}

std::optional<double> FractionChar(char16_t ch) {
  for (const TFractionChar& fraction : kFractionChars) {
    if (fraction.ch == ch) return fraction.value;
  }
  return std::nullopt;
}

// The text with every run of white space as one space, without spaces at either end.
std::u16string Collapsed(std::u16string_view text) {
  std::u16string out;
  bool space = false;
  for (const char16_t ch : text) {
    if (IsSpace(ch)) {
      space = !out.empty();
      continue;
    }
    if (space) out += u' ';
    space = false;
    out += ch;
  }
  return out;
}

std::u16string_view Trimmed(std::u16string_view text) {
  while (!text.empty() && text.front() == u' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
  return text;
}

// Whether text at pos holds word (in lower case), letter case aside.
bool HasAt(std::u16string_view text, size_t pos, std::u16string_view word) {
  if (pos + word.size() > text.size()) return false;
  return locale::ToLower(text.substr(pos, word.size())) == word;
}

// Whether a word that ends at pos ends there: the text ends or a space follows.
bool WordEndsAt(std::u16string_view text, size_t pos) {
  return pos == text.size() || text[pos] == u' ';
}

// The first comma that begins the remark: outside parentheses and not between two digits.
size_t RemarkComma(std::u16string_view text) {
  int depth = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t ch = text[i];
    if (ch == u'(') ++depth;
    if (ch == u')' && depth > 0) --depth;
    if (ch != u',' || depth > 0) continue;
    const bool decimal =
        i > 0 && IsDigit(text[i - 1]) && i + 1 < text.size() && IsDigit(text[i + 1]);
    if (!decimal) return i;
  }
  return std::u16string_view::npos;
}

// A whole number of digits at pos; its value (kept below the ceiling) and where it ends.
std::optional<std::pair<double, size_t>> ReadDigits(std::u16string_view text, size_t pos) {
  size_t end = pos;
  double value = 0;
  while (end < text.size() && IsDigit(text[end])) {
    value = std::min(value * 10 + (text[end] - u'0'), kQuantityCeiling);
    ++end;
  }
  if (end == pos) return std::nullopt;
  return std::make_pair(value, end);
}

struct TNumber {
  double value = 0;
  size_t end = 0;
};

// "n/d" at pos (with a slash or the fraction slash); nothing for a zero denominator.
std::optional<TNumber> ReadSlashFraction(std::u16string_view text, size_t pos) {
  const auto numerator = ReadDigits(text, pos);
  if (!numerator) return std::nullopt;
  size_t at = numerator->second;
  if (at >= text.size() || (text[at] != u'/' && text[at] != kFractionSlash)) return std::nullopt;
  const auto denominator = ReadDigits(text, at + 1);
  if (!denominator || denominator->first == 0) return std::nullopt;
  return TNumber{numerator->first / denominator->first, denominator->second};
}

// A number written with digits at pos: integer, decimal, fraction, mixed number.
std::optional<TNumber> ReadNumeral(std::u16string_view text, size_t pos) {
  if (pos < text.size()) {
    if (const std::optional<double> fraction = FractionChar(text[pos])) {
      return TNumber{*fraction, pos + 1};
    }
  }
  if (const std::optional<TNumber> fraction = ReadSlashFraction(text, pos)) return fraction;
  const auto whole = ReadDigits(text, pos);
  if (!whole) return std::nullopt;
  TNumber number{whole->first, whole->second};
  size_t& at = number.end;
  if (at + 1 < text.size() && (text[at] == u',' || text[at] == u'.') && IsDigit(text[at + 1])) {
    const auto decimals = ReadDigits(text, at + 1);
    number.value +=
        decimals->first / std::pow(10.0, static_cast<double>(decimals->second - at - 1));
    at = decimals->second;
    return number;
  }
  if (at < text.size()) {
    if (const std::optional<double> fraction = FractionChar(text[at])) {
      number.value += *fraction;
      ++at;
      return number;
    }
  }
  if (at + 1 < text.size() && text[at] == u' ') {
    if (const std::optional<double> fraction = FractionChar(text[at + 1])) {
      number.value += *fraction;
      at += 2;
    } else if (const std::optional<TNumber> mixed = ReadSlashFraction(text, at + 1)) {
      number.value += mixed->value;
      at = mixed->end;
    }
  }
  return number;
}

std::optional<TNumber> ReadNumberWord(std::u16string_view text, size_t pos) {
  for (const TNumberWord& word : kNumberWords) {
    if (HasAt(text, pos, word.word) && WordEndsAt(text, pos + word.word.size()) &&
        pos + word.word.size() < text.size()) {
      return TNumber{word.value, pos + word.word.size()};
    }
  }
  return std::nullopt;
}

// The longest known unit at the start of text, as written there (with a period that
// follows it); nothing when none ends at a word's end.
std::optional<std::u16string> ReadUnit(std::u16string_view text) {
  std::optional<std::u16string> best;
  for (const TUnit& unit : kUnits) {
    const std::u16string_view spelling = unit.spelling;
    if (best && spelling.size() <= best->size()) continue;
    if (!HasAt(text, 0, spelling)) continue;
    size_t end = spelling.size();
    if (!spelling.ends_with(u'.') && end < text.size() && text[end] == u'.') ++end;
    if (WordEndsAt(text, end)) best = std::u16string(text.substr(0, end));
  }
  return best;
}

// Takes the texts in parentheses out of text into remarks; an unclosed one stays.
std::u16string WithoutParentheses(std::u16string_view text, std::vector<std::u16string>& remarks) {
  std::u16string out;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != u'(') {
      out += text[i++];
      continue;
    }
    int depth = 0;
    size_t close = i;
    for (; close < text.size(); ++close) {
      if (text[close] == u'(') ++depth;
      if (text[close] == u')' && --depth == 0) break;
    }
    if (close == text.size()) {
      out += text.substr(i);
      break;
    }
    const std::u16string_view inner = Trimmed(text.substr(i + 1, close - i - 1));
    if (!inner.empty()) remarks.emplace_back(inner);
    out += u' ';
    i = close + 1;
  }
  return Collapsed(out);
}

// The quantity at the start of head, with what it says besides the number (a range, an
// approximation) added to remarks; head is left at what follows it.
std::optional<double> TakeQuantity(std::u16string_view& head,
                                   std::vector<std::u16string>& remarks) {
  size_t pos = 0;
  std::u16string_view approximately;
  for (const std::u16string_view word : kApproximately) {
    if (word.size() + 1 < head.size() && HasAt(head, 0, word) && WordEndsAt(head, word.size()) &&
        (IsDigit(head[word.size() + 1]) || FractionChar(head[word.size() + 1]))) {
      approximately = head.substr(0, word.size());
      pos = word.size() + 1;
      break;
    }
  }
  std::optional<TNumber> number = ReadNumeral(head, pos);
  if (!number && approximately.empty()) number = ReadNumberWord(head, pos);
  if (!number) return std::nullopt;
  if (!approximately.empty()) remarks.emplace_back(approximately);

  // A range: its first number is the quantity, the range itself a remark.
  size_t at = number->end;
  while (at < head.size() && head[at] == u' ') ++at;
  if (at < head.size() && IsDash(head[at])) {
    size_t second = at + 1;
    while (second < head.size() && head[second] == u' ') ++second;
    if (const std::optional<TNumber> upper = ReadNumeral(head, second)) {
      remarks.emplace_back(head.substr(pos, upper->end - pos));
      number->end = upper->end;
    }
  }
  head = Trimmed(head.substr(number->end));
  return std::round(number->value * 100) / 100;
}

}  // namespace

std::u16string QuantityText(double quantity) {
  if (!std::isfinite(quantity) || std::fabs(quantity) >= 1e12) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, quantity);
    return FromUtf8(std::string_view(buffer, static_cast<size_t>(result.ptr - buffer)));
  }
  const long long hundredths = std::llround(std::fabs(quantity) * 100);
  std::u16string text = quantity < 0 && hundredths != 0 ? u"-" : u"";
  text += FromUtf8(std::to_string(hundredths / 100));
  const int fraction = static_cast<int>(hundredths % 100);
  if (fraction != 0) {
    text += u',';
    text += static_cast<char16_t>(u'0' + fraction / 10);
    if (fraction % 10 != 0) text += static_cast<char16_t>(u'0' + fraction % 10);
  }
  return text;
}

std::u16string IngredientLineOf(const TSampleIngredient& ingredient) {
  std::u16string line;
  const auto add = [&line](std::u16string_view part) {
    if (part.empty()) return;
    if (!line.empty()) line += u' ';
    line += part;
  };
  if (ingredient.Quantity) add(QuantityText(*ingredient.Quantity));
  add(ingredient.Unit);
  add(ingredient.Name);
  if (!ingredient.Remark.empty()) {
    line += u", ";
    line += ingredient.Remark;
  }
  return line;
}

TSampleIngredient ParseIngredientLine(std::u16string_view line) {
  const std::u16string text = Collapsed(line);
  const size_t comma = RemarkComma(text);
  std::u16string_view head = Trimmed(std::u16string_view(text).substr(0, comma));
  std::vector<std::u16string> remarks;
  TSampleIngredient ingredient;
  ingredient.Quantity = TakeQuantity(head, remarks);

  const std::u16string rest = WithoutParentheses(head, remarks);
  std::u16string_view name = rest;
  if (std::optional<std::u16string> unit = ReadUnit(rest)) {
    const std::u16string_view after = Trimmed(name.substr(unit->size()));
    // Without a quantity only a word of some length before a name is a unit: "csipet só",
    // but not the "L" of a name.
    if (ingredient.Quantity || (unit->size() >= 3 && !after.empty())) {
      ingredient.Unit = std::move(*unit);
      name = after;
      if (HasAt(name, 0, u"of") && WordEndsAt(name, 2)) name = Trimmed(name.substr(2));
    }
  }
  if (ingredient.Unit.empty()) {
    for (const std::u16string_view phrase : kAmountPhrases) {
      if (name.size() < phrase.size() || !HasAt(name, name.size() - phrase.size(), phrase)) {
        continue;
      }
      const size_t start = name.size() - phrase.size();
      if (start > 0 && name[start - 1] != u' ') continue;
      ingredient.Unit = name.substr(start);
      name = Trimmed(name.substr(0, start));
      break;
    }
  }
  ingredient.Name = name;
  if (comma != std::u16string::npos) {
    const std::u16string_view tail = Trimmed(std::u16string_view(text).substr(comma + 1));
    if (!tail.empty()) remarks.emplace_back(tail);
  }
  for (const std::u16string& remark : remarks) {
    if (!ingredient.Remark.empty()) ingredient.Remark += u", ";
    ingredient.Remark += remark;
  }
  return ingredient;
}

std::optional<std::u16string> UnitAbbreviation(std::u16string_view unit) {
  const std::u16string lower = locale::ToLower(unit);
  for (const TUnit& known : kUnits) {
    if (lower == known.spelling && !known.abbreviation.empty()) {
      return std::u16string(known.abbreviation);
    }
  }
  return std::nullopt;
}

}  // namespace kx
