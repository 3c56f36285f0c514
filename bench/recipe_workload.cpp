/*
 * Builds the same recipe workload on every run. Mix scrambles a recipe number into a hash, and
 * shifted slices of that hash pick the dish, style, food type, ingredients, units and sentences
 * from fixed word lists. MakeRecipe reuses RecipeName, so a name looked up by number matches the
 * one inserted for it.
 */
#include "bench/recipe_workload.h"

#include <array>
#include <cstdio>
#include <cstdlib>

#include "platform/os/format.h"

namespace bench {
namespace {

constexpr std::array<std::u16string_view, 16> kDishes = {
    u"Rakott krumpli", u"Töltött káposzta", u"Gulyásleves", u"Halászlé",
    u"Lecsó",          u"Paprikás csirke",  u"Rántott hús", u"Túrós csusza",
    u"Főzelék",        u"Somlói galuska",   u"Dobostorta",  u"Meggyleves",
    u"Pörkölt",        u"Töltött paprika",  u"Lángos",      u"Rétes"};
constexpr std::array<std::u16string_view, 8> kStyles = {
    u"nagyanyám módra", u"könnyedén", u"ünnepi",  u"gyorsan",
    u"erdélyi",         u"szegedi",   u"bácskai", u"őszi"};
constexpr std::array<std::u16string_view, 6> kFoodTypes = {u"Leves",    u"Főétel", u"Előétel",
                                                           u"Desszert", u"Saláta", u"Tészta"};
constexpr std::array<std::u16string_view, 24> kIngredients = {
    u"burgonya", u"vöröshagyma",  u"fokhagyma", u"paprika",   u"paradicsom", u"tojás",
    u"liszt",    u"tejföl",       u"vaj",       u"sertéshús", u"csirkemell", u"répa",
    u"zeller",   u"petrezselyem", u"só",        u"bors",      u"cukor",      u"tej",
    u"túró",     u"káposzta",     u"rizs",      u"olaj",      u"meggy",      u"dió"};
constexpr std::array<std::u16string_view, 6> kUnits = {u"g",  u"dkg", u"kg",
                                                       u"db", u"ml",  u"evőkanál"};
constexpr std::array<std::u16string_view, 10> kSentences = {
    u"A hagymát apróra vágjuk, és kevés olajon üvegesre pároljuk. ",
    u"Hozzáadjuk a felkockázott húst, és fehéredésig pirítjuk, közben gyakran megkeverjük. ",
    u"Megszórjuk őrölt pirospaprikával, sózzuk, borsozzuk, majd kevés vizet öntünk alá. ",
    u"Fedő alatt, lassú tűzön puhára pároljuk; ha elfő a leve, pótoljuk. ",
    u"A burgonyát meghámozzuk, karikára vágjuk, és sós vízben félpuhára főzzük. ",
    u"Egy kivajazott tűzálló tálba rétegezzük a hozzávalókat, a tetejére tejfölt kenünk. ",
    u"Előmelegített sütőben, 180 fokon negyven-ötven percig sütjük, amíg szép pirosra nem sül. ",
    u"Tálalás előtt néhány percig pihentetjük, friss petrezselyemmel megszórva kínáljuk. ",
    u"A tésztát lisztezett deszkán vékonyra nyújtjuk, és egyforma darabokra vágjuk. ",
    u"Őszintén ajánljuk: kenyérrel, savanyúsággal vagy üdítő salátával együtt az igazi. "};

// Spreads neighbouring numbers into unrelated hashes. Each xor-shift and each multiply by an odd
// constant can be undone modulo 2^64, so two distinct inputs always give distinct outputs.
uint64_t Mix(uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return x;
}

template <size_t N>
std::u16string_view Pick(const std::array<std::u16string_view, N>& list, uint64_t h) {
  // Callers shift h by a different amount for each choice (the style uses h >> 8), so that choices
  // taken from the same hash do not move in step.
  return list[h % N];
}

}  // namespace

// Aborts instead of returning; in a child process the parent's waitpid then sees an abnormal end
// and fails too.
void Fail(const std::string& what) {
  std::fprintf(stderr, "recipe_vs_sqlite: %s\n", what.c_str());
  std::abort();
}

std::u16string RecipeName(int64_t i) {
  const uint64_t h = Mix(static_cast<uint64_t>(i));
  // The zero-padded number (42 gives "0000042") keeps every name unique whatever dish and style it
  // draws. The hashed prefix scatters the names' sort order.
  return kx::Format(u"%s %s %07d",
                    {std::u16string(Pick(kDishes, h)), std::u16string(Pick(kStyles, h >> 8)), i});
}

TRecipe MakeRecipe(int64_t i) {
  // The offset keeps the hash that drives the recipe's fields apart from the one that chose its
  // name.
  const uint64_t h = Mix(static_cast<uint64_t>(i) + 0x9e3779b97f4a7c15ULL);
  TRecipe recipe;
  recipe.Name = RecipeName(i);
  recipe.FoodType = Pick(kFoodTypes, h);
  recipe.MainIngredient = Pick(kIngredients, h >> 4);
  // Time falls in 10..189, Difficulty in 1..5, Energy in 150..1049.
  recipe.Time = static_cast<int32_t>(10 + (h >> 12) % 180);
  recipe.Difficulty = static_cast<int32_t>(1 + (h >> 20) % 5);
  recipe.Energy = static_cast<int32_t>(150 + (h >> 24) % 900);
  // About 1.2 KB of text in paragraphs separated by line breaks.
  uint64_t s = h;
  // Stops after the sentence that reaches 1150 characters, so a description is a little over 1150.
  while (recipe.Description.size() < 1150) {
    s = Mix(s);
    recipe.Description += Pick(kSentences, s);
    // About one sentence in four closes a paragraph.
    if (s % 4 == 0) recipe.Description += u"\r\n";
  }
  for (int k = 0; k < kIngredientsPerRecipe; ++k) {
    // Ingredient k hashes h + k, so one recipe may list the same ingredient twice.
    const uint64_t g = Mix(h + static_cast<uint64_t>(k));
    TIngredient ingredient;
    ingredient.Name = Pick(kIngredients, g);
    // Gives 0.01 to 500.00 in steps of 0.01.
    ingredient.Quantity = static_cast<double>(1 + g % 50000) / 100.0;
    ingredient.Unit = Pick(kUnits, g >> 16);
    ingredient.Remark = (g >> 24) % 3 == 0 ? u"" : u"ízlés szerint, frissen";
    recipe.Ingredients.push_back(std::move(ingredient));
  }
  return recipe;
}

}  // namespace bench
