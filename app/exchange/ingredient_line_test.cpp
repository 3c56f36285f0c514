/*
 * Runs ParseIngredientLine over a table of lines, then writes ingredients with IngredientLineOf
 * and reads them back, then checks UnitAbbreviation. Lines go in through FromUtf8, and the parts
 * are compared through ToUtf8, so each failure prints the line that caused it.
 */
#include "app/exchange/ingredient_line.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/os/text.h"

namespace kx {
namespace {

// One line and the parts expected from it. An empty text means the part is expected empty, and
// nullopt means no quantity is expected.
struct TLineCase {
  const char* line;
  const char* name;
  std::optional<double> quantity;
  const char* unit;
  const char* remark;
};

// Lines as recipe sites and cooks write them, and what each gives.
const TLineCase kLines[] = {
    // Hungarian weights and volumes.
    {"20 dkg liszt, finomliszt", "liszt", 20, "dkg", "finomliszt"},
    {"25 dkg cukor", "cukor", 25, "dkg", ""},
    {"1 kg liszt (BL55)", "liszt", 1, "kg", "BL55"},
    {"10 g élesztő", "élesztő", 10, "g", ""},
    {"200g vaj", "vaj", 200, "g", ""},
    {"1,5 kg sertéslapocka", "sertéslapocka", 1.5, "kg", ""},
    {"0.5 kg burgonya", "burgonya", 0.5, "kg", ""},
    {"2,5 dl tej, langyos", "tej", 2.5, "dl", "langyos"},
    {"1 l tej", "tej", 1, "l", ""},
    {"5 cl rum", "rum", 5, "cl", ""},
    {"500 ml víz", "víz", 500, "ml", ""},
    {"3 dl tejföl (20%-os)", "tejföl", 3, "dl", "20%-os"},
    // Spoons and pinches.
    {"2 ek olívaolaj", "olívaolaj", 2, "ek", ""},
    {"1 evőkanál pirospaprika", "pirospaprika", 1, "evőkanál", ""},
    {"1 tk. sütőpor", "sütőpor", 1, "tk.", ""},
    {"½ teáskanál só", "só", 0.5, "teáskanál", ""},
    {"1 kk őrölt kömény", "őrölt kömény", 1, "kk", ""},
    {"1 kávéskanál majoránna", "majoránna", 1, "kávéskanál", ""},
    {"2 púpozott evőkanál liszt", "liszt", 2, "púpozott evőkanál", ""},
    {"egy csipet szerecsendió", "szerecsendió", 1, "csipet", ""},
    {"csipet só", "só", std::nullopt, "csipet", ""},
    // Pieces, packages, cloves, bunches.
    {"2 tojás", "tojás", 2, "", ""},
    {"3 nagy tojás", "nagy tojás", 3, "", ""},
    {"2 db tojássárgája", "tojássárgája", 2, "db", ""},
    {"4 gerezd fokhagyma, zúzva", "fokhagyma", 4, "gerezd", "zúzva"},
    {"2-3 gerezd fokhagyma", "fokhagyma", 2, "gerezd", "2-3"},
    {"3–4 db alma, savanykás", "alma", 3, "db", "3–4, savanykás"},
    {"1 fej vöröshagyma", "vöröshagyma", 1, "fej", ""},
    {"1 csokor petrezselyem", "petrezselyem", 1, "csokor", ""},
    {"2 szál újhagyma", "újhagyma", 2, "szál", ""},
    {"1 csomag (10 g) vaníliás cukor", "vaníliás cukor", 1, "csomag", "10 g"},
    {"1 üveg (720 ml) savanyú káposzta", "savanyú káposzta", 1, "üveg", "720 ml"},
    {"3 szelet kenyér", "kenyér", 3, "szelet", ""},
    {"másfél bögre liszt", "liszt", 1.5, "bögre", ""},
    {"2 pohár tejföl", "tejföl", 2, "pohár", ""},
    {"fél citrom leve", "citrom leve", 0.5, "", ""},
    {"kb. 20 dkg füstölt szalonna", "füstölt szalonna", 20, "dkg", "kb."},
    // No quantity.
    {"só, bors ízlés szerint", "só", std::nullopt, "", "bors ízlés szerint"},
    {"Só ízlés szerint", "Só", std::nullopt, "ízlés szerint", ""},
    {"olaj a sütéshez", "olaj a sütéshez", std::nullopt, "", ""},
    {"izlés szer. bors", "bors", std::nullopt, "izlés szer.", ""},
    // English.
    {"1 cup all-purpose flour", "all-purpose flour", 1, "cup", ""},
    {"1 ½ cups sugar", "sugar", 1.5, "cups", ""},
    {"1 1/2 cups milk", "milk", 1.5, "cups", ""},
    {"2½ cups milk", "milk", 2.5, "cups", ""},
    {"⅓ cup honey", "honey", 0.33, "cup", ""},
    {"1/2 cup (120 ml) milk", "milk", 0.5, "cup", "120 ml"},
    {"3 tablespoons butter, melted", "butter", 3, "tablespoons", "melted"},
    {"2 tbsp. olive oil", "olive oil", 2, "tbsp.", ""},
    {"1 tsp vanilla extract", "vanilla extract", 1, "tsp", ""},
    {"8 oz cream cheese, softened", "cream cheese", 8, "oz", "softened"},
    {"1 lb ground beef", "ground beef", 1, "lb", ""},
    {"2 cups of flour", "flour", 2, "cups", ""},
    {"2 cloves garlic, minced", "garlic", 2, "cloves", "minced"},
    {"1 (14 oz) can coconut milk", "coconut milk", 1, "can", "14 oz"},
    {"salt and pepper to taste", "salt and pepper", std::nullopt, "to taste", ""},
    {"  1\u00A0kg   liszt  ", "liszt", 1, "kg", ""},
    // Words that only look like units stay in the name.
    {"1 lime", "lime", 1, "", ""},
    {"4 gomba", "gomba", 4, "", ""},
    {"Lime", "Lime", std::nullopt, "", ""},
};

TEST(IngredientLineTest, ReadsTheShapesCooksWrite) {
  // Keeps the table from shrinking below forty lines.
  static_assert(std::size(kLines) >= 40);
  for (const TLineCase& c : kLines) {
    const TSampleIngredient ingredient = ParseIngredientLine(FromUtf8(c.line));
    EXPECT_EQ(ToUtf8(ingredient.Name), c.name) << c.line;
    EXPECT_EQ(ToUtf8(ingredient.Unit), c.unit) << c.line;
    EXPECT_EQ(ToUtf8(ingredient.Remark), c.remark) << c.line;
    // Whether a quantity is present is checked first, so that a missing or extra quantity fails
    // here rather than going unchecked. The value is then compared with EXPECT_DOUBLE_EQ, so "⅓
    // cup honey" only has to match 0.33, which is the third rounded to hundredths (round(33.33) /
    // 100).
    EXPECT_EQ(ingredient.Quantity.has_value(), c.quantity.has_value()) << c.line;
    if (ingredient.Quantity && c.quantity) {
      EXPECT_DOUBLE_EQ(*ingredient.Quantity, *c.quantity) << c.line;
    }
  }
}

// Each case is written to a line and parsed again. For example, {"Só", none, "izlés szer.", ""} is
// written as "izlés szer. Só". ReadUnit finds "izlés szer." at the start, and with no quantity it
// is taken as the unit because it is at least three letters long and a name follows it. {"bors",
// 1.05, ...} is written as "1,05 csipet bors, frissen őrölt", whose decimal comma is not a remark
// comma.
TEST(IngredientLineTest, WritesTheLineItReadsBack) {
  const TSampleIngredient cases[] = {
      {u"liszt", 20, u"dkg", u"finomliszt"},
      {u"tej", 2.5, u"dl", u""},
      {u"fahéj", 0.25, u"kk", u""},
      {u"Só", std::nullopt, u"izlés szer.", u""},
      {u"tojás", 2, u"", u""},
      {u"vaj", std::nullopt, u"", u"a kenéshez"},
      {u"bors", 1.05, u"csipet", u"frissen őrölt"},
  };
  for (const TSampleIngredient& ingredient : cases) {
    const std::u16string line = IngredientLineOf(ingredient);
    const TSampleIngredient back = ParseIngredientLine(line);
    EXPECT_EQ(back.Name, ingredient.Name) << ToUtf8(line);
    EXPECT_EQ(back.Quantity, ingredient.Quantity) << ToUtf8(line);
    EXPECT_EQ(back.Unit, ingredient.Unit) << ToUtf8(line);
    EXPECT_EQ(back.Remark, ingredient.Remark) << ToUtf8(line);
  }
  // The aggregate order of TSampleIngredient is Name, Quantity, Unit, Remark.
  EXPECT_EQ(IngredientLineOf({u"liszt", 20, u"dkg", u"finomliszt"}), u"20 dkg liszt, finomliszt");
  EXPECT_EQ(QuantityText(0.5), u"0,5");
  // 999.99 is 99999 hundredths: 99999 / 100 gives "999" and 99999 % 100 gives ",99". 0.5 gives 50
  // hundredths, which is ",5" once the trailing zero is dropped.
  EXPECT_EQ(QuantityText(999.99), u"999,99");
  EXPECT_EQ(QuantityText(3), u"3");
}

// The lookup lower-cases its input, so "Púpozott" matches the table. "dkg" is known but has an
// empty abbreviation, so it gives nothing, just as a word missing from the table does.
TEST(IngredientLineTest, KnowsTheShortFormsOfLongUnits) {
  EXPECT_EQ(UnitAbbreviation(u"Púpozott evőkanál"), u"púpozott ek");
  EXPECT_EQ(UnitAbbreviation(u"teaspoons"), u"tsp");
  EXPECT_EQ(UnitAbbreviation(u"dkg"), std::nullopt);
  EXPECT_EQ(UnitAbbreviation(u"marékocskányi"), std::nullopt);
}

}  // namespace
}  // namespace kx
