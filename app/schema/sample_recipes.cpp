/*
 * Parses the sample recipe text into TSampleRecipe values. ReadSampleRecipes reads the file's
 * bytes, and ParseSampleRecipes passes them to a new TSampleParser. The parser drops a UTF-8 byte
 * order mark, converts the text to UTF-16 and feeds it one line at a time to a section state
 * machine: before the first recipe, fields, ingredients, description. Each "### " heading finishes
 * the open recipe and starts the next, and the end of the text finishes the last one. Every fault
 * throws ESampleRecipes with the source name and line number. SampleRecipesBesideExecutable finds
 * the file beside the running executable.
 */
#include "app/schema/sample_recipes.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>

#include "app/schema/recipe_schema.h"
#include "engine/types/collation.h"
#include "platform/os/text.h"

namespace kx {

namespace {

constexpr std::u16string_view kRecipeStart = u"### ";
constexpr std::u16string_view kFoodTypeKey = u"Étel típus";
constexpr std::u16string_view kMainIngredientKey = u"Jellemző hozzávaló";
constexpr std::u16string_view kTimeKey = u"Elkészítési idő";
constexpr std::u16string_view kDifficultyKey = u"Nehézségi fok";
constexpr std::u16string_view kEnergyKey = u"Energia tartalom";
constexpr std::u16string_view kIngredientsHeading = u"Hozzávalók:";
constexpr std::u16string_view kDescriptionHeading = u"Elkészítés:";
// Written after every description paragraph, and once more between paragraphs.
constexpr std::u16string_view kLineEnd = u"\r\n";
// A line containing this character is refused as invalid UTF-8, so a literal U+FFFD in the file is
// refused too.
constexpr char16_t kReplacementChar = u'\uFFFD';

// Strips only spaces and tabs, for example "  Lecsó \t" gives "Lecsó". A line of blanks only gives
// an empty view.
std::u16string_view Trim(std::u16string_view text) {
  constexpr std::u16string_view kBlanks = u" \t";
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::u16string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

bool IsComment(std::u16string_view line) {
  // Any line starting with '#' is a comment except a "### " heading. "###Lecsó", with no space
  // after the hashes, is therefore a comment.
  return line.starts_with(u'#') && !line.starts_with(kRecipeStart);
}

// Reads the recipes line by line; every fault raises ESampleRecipes naming its line.
class TSampleParser {
 public:
  explicit TSampleParser(std::string_view source)
      : FSource(source), FCollation(vdb::TVdbCollation::Get(kRecipeCollation)) {}

  std::vector<TSampleRecipe> Parse(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    const std::u16string wide = FromUtf8(text);
    // The loop runs while start <= size, so empty text, or text ending in '\n', still yields one
    // final empty line, which is counted like any other. find returns npos on the last line, and
    // min turns that into the end of the text.
    for (size_t start = 0; start <= wide.size();) {
      const size_t end = std::min(wide.find(u'\n', start), wide.size());
      std::u16string_view line(wide.data() + start, end - start);
      start = end + 1;
      // Lines of a CRLF file lose their '\r' here.
      if (line.ends_with(u'\r')) line.remove_suffix(1);
      ++FLineNo;
      if (line.find(kReplacementChar) != std::u16string_view::npos) {
        Fail("a sor nem érvényes UTF-8 szöveg");
      }
      ReadLine(line);
    }
    // Finishes the last recipe. Text holding only comments and blanks gives an empty list.
    FinishRecipe();
    return std::move(FRecipes);
  }

 private:
  enum class TSection { kBeforeFirst, kFields, kIngredients, kDescription };

  [[noreturn]] void Fail(const std::string& what) const {
    throw ESampleRecipes(std::string(FSource) + ", " + std::to_string(FLineNo) + ". sor: " + what);
  }

  void ReadLine(std::u16string_view line) {
    // Headings are checked before comments, because a heading also starts with '#'.
    if (line.starts_with(kRecipeStart)) {
      FinishRecipe();
      StartRecipe(Trim(line.substr(kRecipeStart.size())));
      return;
    }
    // Comments are skipped in every section, so a description line cannot begin with '#'.
    if (IsComment(line)) return;
    const std::u16string_view trimmed = Trim(line);
    switch (FSection) {
      case TSection::kBeforeFirst:
        if (!trimmed.empty()) Fail("az első recept neve (### Név) előtt csak megjegyzés állhat");
        break;
      case TSection::kFields:
        ReadField(trimmed);
        break;
      case TSection::kIngredients:
        // Blank ingredient lines are skipped. Once the description heading is read there is no way
        // back to fields or ingredients.
        if (trimmed == kDescriptionHeading) {
          FSection = TSection::kDescription;
        } else if (!trimmed.empty()) {
          ReadIngredient(trimmed);
        }
        break;
      case TSection::kDescription:
        ReadDescriptionLine(trimmed);
        break;
    }
  }

  void StartRecipe(std::u16string_view name) {
    if (name.empty()) Fail("üres a recept neve");
    CheckLength(name, kRecipeNameLimit, "a recept neve");
    for (const TSampleRecipe& earlier : FRecipes) {
      // Names are compared under the Hungarian collation rather than by code units, and the error
      // cites the line of the earlier recipe.
      if (FCollation.Compare(earlier.Name, name) == 0) {
        Fail("már van ilyen nevű recept (" + std::to_string(earlier.Line) + ". sor)");
      }
    }
    // Resets all per-recipe state, so keys and paragraphs from the previous recipe cannot carry
    // over.
    FRecipe = TSampleRecipe{};
    FRecipe.Name = name;
    FRecipe.Line = FLineNo;
    FSeenKeys.clear();
    FParagraphs.clear();
    FParagraphOpen = false;
    FSection = TSection::kFields;
  }

  void FinishRecipe() {
    // With no recipe open this does nothing, so every heading can call it.
    if (FSection == TSection::kBeforeFirst) return;
    if (Trim(FRecipe.FoodType).empty()) {
      // The missing food type is reported at the recipe's heading line, not at the line being
      // read.
      FLineNo = FRecipe.Line;
      Fail("hiányzik az étel típusa (" + ToUtf8(kFoodTypeKey) + ")");
    }
    // Paragraphs "A" and "B" become "A\r\n\r\nB\r\n": each ends with CRLF, and an extra CRLF goes
    // between them.
    for (const std::u16string& paragraph : FParagraphs) {
      if (!FRecipe.Description.empty()) FRecipe.Description += kLineEnd;
      FRecipe.Description += paragraph;
      FRecipe.Description += kLineEnd;
    }
    FRecipes.push_back(std::move(FRecipe));
    FSection = TSection::kBeforeFirst;
  }

  void ReadField(std::u16string_view line) {
    if (line.empty()) return;
    if (line == kIngredientsHeading) {
      FSection = TSection::kIngredients;
      return;
    }
    if (line == kDescriptionHeading) {
      FSection = TSection::kDescription;
      return;
    }
    // Splits at the first colon, so the value may contain colons. A key given twice is refused,
    // and so is an unknown key. An empty food type is caught later, in FinishRecipe.
    const size_t colon = line.find(u':');
    if (colon == std::u16string_view::npos) Fail("„Mező: érték” sort vártam: " + ToUtf8(line));
    const std::u16string_view key = Trim(line.substr(0, colon));
    const std::u16string_view value = Trim(line.substr(colon + 1));
    for (const std::u16string& seen : FSeenKeys) {
      if (seen == key) Fail("kétszer szerepel: " + ToUtf8(key));
    }
    FSeenKeys.emplace_back(key);
    if (key == kFoodTypeKey) {
      CheckLength(value, kFoodTypeWidth, "az étel típusa");
      FRecipe.FoodType = value;
    } else if (key == kMainIngredientKey) {
      CheckLength(value, kFoodTypeWidth, "a jellemző hozzávaló");
      FRecipe.MainIngredient = value;
    } else if (key == kTimeKey) {
      FRecipe.PreparationTime = Whole(value, 0, kMaxPreparationTime, "elkészítési idő");
    } else if (key == kDifficultyKey) {
      FRecipe.Difficulty = Whole(value, kMinDifficulty, kMaxDifficulty, "nehézségi fok");
    } else if (key == kEnergyKey) {
      FRecipe.Energy = Whole(value, 0, kMaxEnergy, "energia tartalom");
    } else {
      Fail("ismeretlen mező: " + ToUtf8(key));
    }
  }

  void ReadIngredient(std::u16string_view line) {
    std::vector<std::u16string_view> parts;
    for (size_t start = 0;;) {
      const size_t bar = line.find(u'|', start);
      // With no bar left, substr takes the rest of the line. For example "Liszt | 25 | dkg |"
      // gives "Liszt", "25", "dkg" and an empty remark.
      parts.push_back(Trim(line.substr(start, bar - start)));
      if (bar == std::u16string_view::npos) break;
      start = bar + 1;
    }
    if (parts.size() != 4) {
      Fail("a hozzávaló sora négy mezőből áll: név | mennyiség | egység | megjegyzés");
    }
    TSampleIngredient ingredient;
    if (parts[0].empty()) Fail("üres a hozzávaló neve");
    CheckLength(parts[0], kIngredientNameLimit, "a hozzávaló neve");
    CheckLength(parts[2], kUnitLimit, "a mértékegység");
    CheckLength(parts[3], kRemarkLimit, "a megjegyzés");
    ingredient.Name = parts[0];
    ingredient.Quantity = Quantity(parts[1]);
    ingredient.Unit = parts[2];
    ingredient.Remark = parts[3];
    FRecipe.Ingredients.push_back(std::move(ingredient));
  }

  void ReadDescriptionLine(std::u16string_view line) {
    if (line.empty()) {
      FParagraphOpen = false;
      return;
    }
    // The line must come back unchanged from a round trip through the collation's code page,
    // because the description is stored in a memo.
    if (FCollation.ToWide(FCollation.ToAnsi(line)) != line) {
      Fail("az elkészítés olyan karaktert tartalmaz, amelyet a leírás kódlapja (1250) nem ismer");
    }
    // A blank line closes the paragraph. Lines that follow without a blank one join the open
    // paragraph, separated by a single space.
    if (!FParagraphOpen || FParagraphs.empty()) {
      FParagraphs.emplace_back(line);
      FParagraphOpen = true;
    } else {
      FParagraphs.back() += u' ';
      FParagraphs.back() += line;
    }
  }

  void CheckLength(std::u16string_view value, int limit, const std::string& what) const {
    // Lengths are counted in UTF-16 code units.
    if (value.size() > static_cast<size_t>(limit)) {
      Fail(what + " legfeljebb " + std::to_string(limit) + " karakter lehet");
    }
  }

  // A whole number of digits only, from min to max; empty is no value.
  std::optional<int> Whole(std::u16string_view value, int min, int max,
                           const std::string& what) const {
    if (value.empty()) return std::nullopt;
    const std::string digits = ToUtf8(value);
    int number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // from_chars accepts a leading '-', so the explicit check refuses "-0", which would otherwise
    // pass a minimum of 0. Leading zeros pass, for example "007" gives 7, while "1000" as a time
    // falls outside 0–999.
    if (error != std::errc() || end != digits.data() + digits.size() || digits[0] == '-' ||
        number < min || number > max) {
      Fail("hibás " + what + ": " + digits + " (" + std::to_string(min) + "–" +
           std::to_string(max) + ")");
    }
    return number;
  }

  // Up to three digits, optionally a decimal comma and one or two more; empty is none.
  std::optional<double> Quantity(std::u16string_view value) const {
    if (value.empty()) return std::nullopt;
    const std::string text = ToUtf8(value);
    const size_t comma = text.find(',');
    const std::string whole = text.substr(0, comma);
    const std::string fraction = comma == std::string::npos ? "" : text.substr(comma + 1);
    const auto allDigits = [](const std::string& s) {
      return s.find_first_not_of("0123456789") == std::string::npos;
    };
    // Only a decimal comma is accepted: "3," and ",5" are refused, and so is "2.5".
    if (whole.empty() || whole.size() > 3 || !allDigits(whole) || fraction.size() > 2 ||
        !allDigits(fraction) || (comma != std::string::npos && fraction.empty())) {
      Fail("hibás mennyiség: " + text + " (0–999,99, legfeljebb két tizedesjeggyel)");
    }
    // The value is built from whole hundredths. For example "12,5" pads to "50", giving 1250
    // hundredths and so 12.5.
    const int hundredths =
        std::stoi(whole) * 100 + (fraction.empty() ? 0 : std::stoi((fraction + "0").substr(0, 2)));
    return hundredths / 100.0;
  }

  // A view of the caller's source name. The parser lives only inside ParseSampleRecipes, while
  // that name still exists.
  const std::string_view FSource;
  const vdb::TVdbCollation& FCollation;
  int FLineNo = 0;
  TSection FSection = TSection::kBeforeFirst;
  TSampleRecipe FRecipe;
  std::vector<std::u16string> FSeenKeys;
  std::vector<std::u16string> FParagraphs;
  bool FParagraphOpen = false;
  std::vector<TSampleRecipe> FRecipes;
};

}  // namespace

std::vector<TSampleRecipe> ParseSampleRecipes(std::string_view text, std::string_view source) {
  return TSampleParser(source).Parse(text);
}

std::vector<TSampleRecipe> ReadSampleRecipes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw ESampleRecipes(file.string() + ": a fájl nem olvasható");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // An empty file gets past this check and parses to no recipes.
  if (in.bad()) throw ESampleRecipes(file.string() + ": a fájl nem olvasható");
  return ParseSampleRecipes(text, file.string());
}

std::filesystem::path SampleRecipesBesideExecutable() {
  std::error_code error;
  // On failure read_symlink yields an empty path, so the result is the bare file name, which then
  // resolves against the working directory.
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  return executable.parent_path() / kSampleRecipesFileName;
}

}  // namespace kx
