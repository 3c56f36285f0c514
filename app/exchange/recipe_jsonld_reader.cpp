// Reading the schema.org Recipes of a JSON(-LD) document.
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>

#include "app/exchange/exchange_errors.h"
#include "app/exchange/ingredient_line.h"
#include "app/exchange/recipe_jsonld.h"
#include "app/exchange/schema_values.h"
#include "app/schema/recipe_schema.h"
#include "platform/os/format.h"
#include "platform/os/text.h"

namespace kx {

namespace {

using nlohmann::json;

// Raised by the parser's callback; turned into EExchangeInput with the source's name.
struct TTooDeep {};

// Parses the whole text at once, and the callback refuses deep nesting before any deeper value is
// built. The callback receives the number of containers already open, so the outermost one has
// depth 0, 64 nested levels pass, and the 65th raises.
json ParseJson(std::string_view text, std::u16string_view source) {
  const auto limitDepth = [](int depth, json::parse_event_t event, json&) {
    if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
        depth >= kMaxJsonDepth) {
      // The callback cannot return a message, and returning false would only drop the value, so it
      // throws to leave the parser; the throw is caught below.
      throw TTooDeep{};
    }
    return true;
  };
  try {
    return json::parse(text.begin(), text.end(), limitDepth);
  } catch (const TTooDeep&) {
    throw EExchangeInput(Format(u"%s: túl mélyen egymásba ágyazott JSON (legfeljebb %d szint)",
                                {source, kMaxJsonDepth}));
  } catch (const json::parse_error& error) {
    // The place of the fault as an editor shows it.
    const size_t at = std::min<size_t>(error.byte > 0 ? error.byte - 1 : 0, text.size());
    const std::string_view before = text.substr(0, at);
    const size_t line = static_cast<size_t>(std::count(before.begin(), before.end(), '\n')) + 1;
    const size_t lineStart = before.rfind('\n');
    const size_t column = at - (lineStart == std::string_view::npos ? 0 : lineStart + 1) + 1;
    throw EExchangeInput(
        Format(u"%s: nem érvényes JSON (%d. sor, %d. oszlop)", {source, line, column}));
  } catch (const json::out_of_range&) {
    // Raised for a number the parser's number types cannot hold.
    throw EExchangeInput(Format(u"%s: nem érvényes JSON (túl nagy szám)", {source}));
  } catch (const json::exception&) {
    // Any other parser exception still becomes an input error naming the source.
    throw EExchangeInput(Format(u"%s: nem érvényes JSON", {source}));
  }
}

// Answers null for a value that is not an object, so callers can look into any value without
// checking its type first.
const json* Member(const json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// Only the prefixed spelling, such as "kulinex:difficulty", is looked up; the full IRI spelling is
// not.
std::string OwnName(const char* property) {
  return std::string(kOwnPrefix) + ":" + property;
}

const json* OwnMember(const json& object, const char* property) {
  return Member(object, OwnName(property).c_str());
}

// C0 control characters and DEL only; characters from 0x80 up are kept.
bool IsControl(char16_t ch) {
  return ch < 0x20 || ch == 0x7F;
}

// A text of one line: control characters become spaces.
std::u16string LineText(std::u16string text) {
  std::replace_if(text.begin(), text.end(), IsControl, u' ');
  return text;
}

// A text of lines: control characters other than line breaks and tabs are dropped.
std::u16string MultiLineText(const std::u16string& text) {
  // Unlike LineText, control characters here are dropped, not turned into spaces; carriage return,
  // line feed and tab are kept so that paragraphs survive.
  std::u16string out;
  for (const char16_t ch : text) {
    if (!IsControl(ch) || ch == u'\r' || ch == u'\n' || ch == u'\t') out += ch;
  }
  return out;
}

// Trims spaces, tabs and no-break spaces at both ends only; blanks inside the text are kept.
std::u16string Trimmed(std::u16string_view text) {
  const auto blank = [](char16_t ch) { return ch == u' ' || ch == u'\t' || ch == u'\u00A0'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::u16string(text);
}

// A value as text, control characters as they are: a string, a number, the first text of
// a list, an object's @value or name.
std::optional<std::u16string> RawText(const json& value) {
  if (value.is_string()) return FromUtf8(value.get_ref<const std::string&>());
  // A number is taken as its JSON form: 12 gives "12".
  if (value.is_number()) return FromUtf8(value.dump());
  // The first element with non-empty text wins: ["", "Leves"] gives "Leves". Nested lists are
  // searched the same way.
  if (value.is_array()) {
    for (const json& element : value) {
      if (std::optional<std::u16string> text = RawText(element); text && !text->empty()) {
        return text;
      }
    }
    return std::nullopt;
  }
  // @value is tried before name. When @value is present, its answer is final, even when it has no
  // text.
  for (const char* key : {"@value", "name"}) {
    if (const json* inner = Member(value, key)) return RawText(*inner);
  }
  // Booleans, null and objects with neither key give nothing.
  return std::nullopt;
}

// A missing or unreadable value becomes an empty text, which later counts as not given.
std::u16string TextOf(const json* value) {
  if (value == nullptr) return {};
  return LineText(RawText(*value).value_or(u""));
}

// How a value that could not be read is quoted.
std::u16string Shown(const json& value) {
  if (value.is_string()) return Quoted(FromUtf8(value.get_ref<const std::string&>()));
  return Quoted(FromUtf8(value.dump()));
}

// Matches the exact name, or the name after a '/' or ':', as in "schema:Recipe" or a full IRI.
// "MyRecipe" does not match, because the character before "Recipe" must be a separator. Entries
// that are not strings are ignored.
bool HasType(const json& object, std::string_view type) {
  const json* types = Member(object, "@type");
  if (types == nullptr) return false;
  const auto matches = [type](const json& value) {
    if (!value.is_string()) return false;
    const std::string& name = value.get_ref<const std::string&>();
    return name == type || (name.size() > type.size() && name.ends_with(type) &&
                            (name[name.size() - type.size() - 1] == '/' ||
                             name[name.size() - type.size() - 1] == ':'));
  };
  if (types->is_array()) return std::any_of(types->begin(), types->end(), matches);
  return matches(*types);
}

// Every Recipe of node, in document order; the nesting is bounded by the parser.
void FindRecipes(const json& node, std::vector<const json*>& found) {
  // A Recipe ends the descent, so Recipes nested inside it are not found separately.
  if (node.is_object() && HasType(node, "Recipe")) {
    found.push_back(&node);
    return;
  }
  if (node.is_object() || node.is_array()) {
    // For an object, this walks its values, so a Recipe under any property is found, in document
    // order.
    for (const json& child : node) FindRecipes(child, found);
  }
}

// Builds one candidate from a Recipe object.
class TRecipeReader {
 public:
  // FRecipe refers to candidate.Recipe, so every read fills the candidate in place.
  TRecipeReader(const json& object, TRecipeCandidate& candidate)
      : FObject(object), FCandidate(candidate), FRecipe(candidate.Recipe) {}

  // The reads share only the candidate. Faults are added in the order difficulty, time, energy.
  void Read() {
    FRecipe.Name = TextOf(Member(FObject, "name"));
    FRecipe.FoodType = TextOf(Member(FObject, "recipeCategory"));
    ReadMainIngredient();
    ReadDifficulty();
    ReadTime();
    ReadEnergy();
    ReadIngredients();
    ReadDescription();
  }

 private:
  // Each fault holds the refusal text and what becomes of the column when the recipe is stored
  // anyway.
  void Unreadable(const char16_t* column, const json& value) {
    FCandidate.Faults.push_back({Format(u"%s nem értelmezhető: %s", {column, Shown(value)}),
                                 Format(u"%s üresen marad", {column})});
  }

  void ReadMainIngredient() {
    // A present kulinex:mainIngredient counts as given even when its text is empty.
    if (const json* given = OwnMember(FObject, "mainIngredient")) {
      FRecipe.MainIngredient = TextOf(given);
      FCandidate.MainIngredientGiven = true;
    }
    const json* keywords = Member(FObject, "keywords");
    if (keywords == nullptr) return;
    const auto addKeywords = [this](const json& value) {
      const std::u16string text = TextOf(&value);
      // start may reach the text's length, so the piece after the last comma is taken too. "leves,
      // bab, ,gyors" gives leves, bab and gyors, and the blank piece is dropped.
      for (size_t start = 0; start <= text.size();) {
        const size_t comma = std::min(text.find(u',', start), text.size());
        if (std::u16string keyword =
                Trimmed(std::u16string_view(text).substr(start, comma - start));
            !keyword.empty()) {
          FCandidate.Keywords.push_back(std::move(keyword));
        }
        start = comma + 1;
      }
    };
    if (keywords->is_array()) {
      for (const json& keyword : *keywords) addKeywords(keyword);
    } else {
      addKeywords(*keywords);
    }
  }

  void ReadDifficulty() {
    const json* difficulty = OwnMember(FObject, "difficulty");
    // null counts as not given and is not a fault.
    if (difficulty == nullptr || difficulty->is_null()) return;
    if (const std::optional<int> value = WholeNumber(*difficulty)) {
      FRecipe.Difficulty = value;
    } else {
      Unreadable(schema::kELKNF, *difficulty);
    }
  }

  // A whole number given as a number or as digits; nothing past a million either way.
  static std::optional<int> WholeNumber(const json& value) {
    // The string path takes at most 7 digits, so no sign or decimal point. A JSON number such as
    // 5.0 passes as 5, while 2.5, and any value past a million, give nothing. The column's own
    // range is checked later.
    double number = 0;
    if (value.is_number()) {
      number = value.get<double>();
    } else if (value.is_string()) {
      const std::string& text = value.get_ref<const std::string&>();
      if (text.empty() || text.size() > 7 ||
          text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
      }
      number = std::stod(text);
    } else {
      return std::nullopt;
    }
    if (number != std::floor(number) || std::fabs(number) > 1e6) return std::nullopt;
    return static_cast<int>(number);
  }

  // totalTime, else prepTime plus cookTime, whichever of them are given.
  void ReadTime() {
    if (const json* total = Member(FObject, "totalTime")) {
      FRecipe.PreparationTime = Duration(*total);
      return;
    }
    std::optional<int> sum;
    for (const char* part : {"prepTime", "cookTime"}) {
      const json* value = Member(FObject, part);
      if (value == nullptr) continue;
      const std::optional<int> minutes = Duration(*value);
      if (!minutes) return;
      sum = sum.value_or(0) + *minutes;
    }
    FRecipe.PreparationTime = sum;
  }

  std::optional<int> Duration(const json& value) {
    // null is treated as absent. Any other value that is not a readable duration string is
    // recorded as unreadable.
    if (value.is_null()) return std::nullopt;
    std::optional<int> minutes;
    if (value.is_string()) minutes = DurationMinutes(value.get_ref<const std::string&>());
    if (!minutes) Unreadable(schema::kELKIDO, value);
    return minutes;
  }

  void ReadEnergy() {
    const json* nutrition = Member(FObject, "nutrition");
    const json* calories = nutrition != nullptr ? Member(*nutrition, "calories") : nullptr;
    if (calories == nullptr || calories->is_null()) return;
    std::optional<int> energy;
    if (calories->is_string()) {
      energy = EnergyCalories(calories->get_ref<const std::string&>());
    } else if (calories->is_number() && calories->get<double>() >= 0 &&
               calories->get<double>() < 1e9) {
      energy = static_cast<int>(std::lround(calories->get<double>()));
    }
    if (energy) {
      FRecipe.Energy = energy;
    } else {
      Unreadable(schema::kENERG, *calories);
    }
  }

  // The lines of recipeIngredient (or ingredients): its texts, split at line breaks.
  std::vector<std::u16string> IngredientLines() const {
    const json* list = Member(FObject, "recipeIngredient");
    if (list == nullptr) list = Member(FObject, "ingredients");
    std::vector<std::u16string> lines;
    if (list == nullptr) return lines;
    const auto addText = [&lines](const json& value) {
      const std::u16string text = RawText(value).value_or(u"");
      // Splits at each CR or LF. The empty piece between "\r\n" and blank lines are dropped, while
      // kept lines keep their blanks.
      for (size_t start = 0; start <= text.size();) {
        const size_t end = std::min(text.find_first_of(u"\r\n", start), text.size());
        if (std::u16string line = LineText(text.substr(start, end - start));
            !Trimmed(line).empty()) {
          lines.push_back(std::move(line));
        }
        start = end + 1;
      }
    };
    if (list->is_array()) {
      for (const json& element : *list) addText(element);
    } else {
      addText(*list);
    }
    return lines;
  }

  // The ingredients the program's own property keeps, or nothing when it is not a list of
  // ingredient objects.
  std::optional<std::vector<TSampleIngredient>> StoredIngredients() const {
    const json* list = OwnMember(FObject, "ingredients");
    if (list == nullptr || !list->is_array()) return std::nullopt;
    std::vector<TSampleIngredient> ingredients;
    for (const json& element : *list) {
      const json* quantity = Member(element, "quantity");
      if (!element.is_object() || quantity == nullptr ||
          !(quantity->is_null() || quantity->is_number())) {
        return std::nullopt;
      }
      TSampleIngredient ingredient;
      for (const auto& [key, text] :
           {std::pair{"name", &ingredient.Name}, std::pair{"unit", &ingredient.Unit},
            std::pair{"remark", &ingredient.Remark}}) {
        const json* value = Member(element, key);
        if (value == nullptr || !value->is_string()) return std::nullopt;
        *text = LineText(FromUtf8(value->get_ref<const std::string&>()));
      }
      // A null quantity leaves Quantity as default-constructed.
      if (quantity->is_number()) ingredient.Quantity = quantity->get<double>();
      ingredients.push_back(std::move(ingredient));
    }
    return ingredients;
  }

  void ReadIngredients() {
    const std::vector<std::u16string> lines = IngredientLines();
    const std::optional<std::vector<TSampleIngredient>> stored = StoredIngredients();
    // The stored list is trusted only position by position, and only when it has as many entries
    // as there are lines.
    const bool aligned = stored && stored->size() == lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
      // A line is taken from its stored form only when that form still writes back to the same
      // line. A line another program changed is parsed from its text, while its unchanged
      // neighbours keep their stored form.
      if (aligned && IngredientLineOf((*stored)[i]) == lines[i]) {
        FRecipe.Ingredients.push_back((*stored)[i]);
      } else {
        FRecipe.Ingredients.push_back(ParseIngredientLine(lines[i]));
      }
    }
  }

  static void AddParagraph(std::vector<std::u16string>& paragraphs, const json* value) {
    if (value == nullptr) return;
    // One value may give several paragraphs, as DescriptionParagraphs splits its text.
    for (std::u16string& paragraph :
         DescriptionParagraphs(MultiLineText(RawText(*value).value_or(u"")))) {
      paragraphs.push_back(std::move(paragraph));
    }
  }

  // The paragraphs of instructions in any of their shapes; nesting bounded by the parser.
  static void AddInstructions(std::vector<std::u16string>& paragraphs, const json& value) {
    if (value.is_array()) {
      for (const json& element : value) AddInstructions(paragraphs, element);
      return;
    }
    if (!value.is_object()) {
      AddParagraph(paragraphs, &value);
      return;
    }
    const json* items = Member(value, "itemListElement");
    // Sections and ItemLists give their name as a paragraph. Steps give their text, else their
    // name. Either kind then adds the paragraphs of its itemListElement.
    if (HasType(value, "HowToSection") || HasType(value, "ItemList")) {
      AddParagraph(paragraphs, Member(value, "name"));
    } else {
      const json* text = Member(value, "text");
      AddParagraph(paragraphs, text != nullptr ? text : Member(value, "name"));
    }
    if (items != nullptr) AddInstructions(paragraphs, *items);
  }

  void ReadDescription() {
    std::vector<std::u16string> paragraphs;
    if (const json* instructions = Member(FObject, "recipeInstructions")) {
      AddInstructions(paragraphs, *instructions);
    }
    const json* stored = OwnMember(FObject, "description");
    if (stored != nullptr && stored->is_string()) {
      std::u16string description = MultiLineText(FromUtf8(stored->get_ref<const std::string&>()));
      // The stored description is kept only when it splits into the very paragraphs the
      // instructions gave; otherwise the paragraphs are joined by DescriptionOf.
      if (DescriptionParagraphs(description) == paragraphs) {
        FRecipe.Description = std::move(description);
        return;
      }
    }
    FRecipe.Description = DescriptionOf(paragraphs);
  }

  const json& FObject;
  TRecipeCandidate& FCandidate;
  TSampleRecipe& FRecipe;
};

}  // namespace

std::vector<TRecipeCandidate> ReadJsonLdRecipes(std::string_view text, std::u16string_view source) {
  // The parsed document stays alive until every candidate has been read, since objects point into
  // it.
  const json document = ParseJson(text, source);
  std::vector<const json*> objects;
  FindRecipes(document, objects);
  std::vector<TRecipeCandidate> candidates(objects.size());
  for (size_t i = 0; i < objects.size(); ++i) {
    // Candidates are numbered from 1 in the order found, e.g. "teszt.json, 2. recept".
    candidates[i].Source = Format(u"%s, %d. recept", {source, i + 1});
    TRecipeReader(*objects[i], candidates[i]).Read();
  }
  return candidates;
}

}  // namespace kx
