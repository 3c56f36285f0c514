// Reads the input (UTF-8) as a filter condition over a small recipe table and as a value
// expression, the way a table's filter and a calculation compile them (local formats and
// jokers on), and evaluates what compiles on every record, with the index choice of the
// condition.
//
// A text must compile or fail with an engine error (a parser error carries its row and
// column inside the text); it must never crash, hang or raise anything else. A failed
// compile leaves the condition unprepared. A condition that compiled evaluates on every
// record to TRUE, FALSE or UNKNOWN or fails with an engine error, its copy is equal to it,
// and the index range it chooses holds every record it accepts.
//
// The seed corpus is fuzz/condition_seeds.

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/catalog/catalog.h"
#include "engine/catalog/local_session.h"
#include "engine/cursor/accessor.h"
#include "engine/cursor/accessor_set.h"
#include "engine/definitions/table_creation.h"
#include "fuzz/fuzz_environment.h"
#include "platform/os/text.h"
#include "query/binding/sql_condition.h"
#include "query/binding/sql_query_services.h"
#include "query/tokens/sql_errors.h"
#include "storage/pages/page_manager.h"

namespace {

using namespace vdb;

using kx::fuzz::Require;

TVdbColumnRequest Column(std::u16string name, int16_t type, int32_t maxLength = 0) {
  return TextColumnRequest(std::move(name), maxLength, type, coNullable,
                           type == dtWideString ? u"Hungarian" : u"");
}

// A recipe table of four records (one with every column NULL) in a session of its own.
struct TRecipes {
  TRecipes() : session(manager) {
    std::string pattern = (std::filesystem::temp_directory_path() / "kx-fuzz-XXXXXX").string();
    Require(mkdtemp(pattern.data()) != nullptr, "no temporary directory");
    dir = pattern;
    session.Initialize(1);
    TVdbSqlQueryServices::Install(session.Services());
    Require(session.OpenDb(kx::FromUtf8(dir.string()), {}) == 0, "no database");
    TVdbTableCreation creation;
    creation.StorageName = u"Recept";
    TVdbColumnRequest memo = Column(u"LEIRAS", dtMemo);
    memo.Options = 0;
    creation.Columns = {Column(u"NEV", dtWideString, 40),
                        Column(u"JALAPA", dtWideString, 20),
                        Column(u"ELKIDO", dtInteger),
                        Column(u"SZORZO", dtFloat),
                        Column(u"NAP", dtDate),
                        Column(u"BEJ", dtDateTime),
                        Column(u"VEGA", dtBoolean),
                        Column(u"KOD", dtString, 10),
                        memo};
    creation.Indexes = {{u"NEV", u"NEV"}, {u"JALAPA", u"JALAPA"}, {u"IDO", u"-ELKIDO, NEV"}};
    TVdbLastError errors;
    std::unique_ptr<TVdbTableDefinition> definition;
    Require(VdbDefineTable(creation, nullptr, errors, definition) == 0, "no definition");
    TVdbCatalog& catalog = session.Catalog();
    Require(catalog.CreateTable(*definition) == 0, "no table");
    slot = catalog.OpenTable(u"Recept", {}, rrAll);
    Require(slot > 0, "table not opened");
    table = catalog.GetBaseTable(slot);
    const char16_t* rows[][8] = {
        {u"Gulyásleves", u"Hús", u"90", u"1.5", u"15.03.2020", u"15.03.2020_10:30", u"False",
         u"abc"},
        {u"Lecsó", u"Paprika", u"40", u"2.25", u"01.07.2021", u"01.07.2021_18:00", u"True", u"x*y"},
        {u"Őszibarack", u"hús", u"-5", u"-1e300", u"29.02.2000", u"01.01.0001_00:00", u"True", u""},
        {u"", u"", u"", u"", u"", u"", u"", u""},
    };
    for (const auto& row : rows) {
      std::vector<uint8_t> record(static_cast<size_t>(table->RecordSize()));
      Require(table->InitRecord(record.data(), false) == 0, "no record");
      for (int column = 0; column < 8; ++column) {
        Require(table->SetAsStringW(record.data(), column + 1, row[column]) == 0, "bad value");
      }
      Require(table->AppendRecord(record.data(), {{9, {}, u"Leírás 50%"}}) > 0, "not appended");
    }
    context = std::make_unique<TVdbAccessorSet>(catalog);
    accessor = &context->AddNew(slot, u"Fuzz");
  }
  ~TRecipes() {
    context.reset();
    session.CloseDb();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }

  std::filesystem::path dir;
  TVdbPageManager manager;
  TVdbLocalSession session;
  int slot = 0;
  TVdbBaseTable* table = nullptr;
  std::unique_ptr<TVdbAccessorSet> context;
  TVdbAccessor* accessor = nullptr;
};

TRecipes& Recipes() {
  static TRecipes recipes;
  return recipes;
}

void RequireEnginePlace(const ESqlParser& error, const std::u16string& text) {
  Require(error.Row() >= 1 && error.Column() >= 1, "a parser error without its place");
  Require(static_cast<size_t>(error.Column()) <= text.size() + 1, "a column past the text");
}

// Every record's result, and that the chosen index range holds every accepted record.
void EvaluateEverywhere(TRecipes& recipes, TVdbSqlCondition& condition) {
  std::vector<bool> accepted;
  for (int32_t recNo = 1; recNo <= recipes.table->RecordCount(); ++recNo) {
    Require(recipes.accessor->GotoRecord(recNo) == recNo, "record not reached");
    bool passes = false;
    try {
      const TVdbTruth truth = condition.Evaluate();
      Require(truth == tvTrue || truth == tvFalse || truth == tvUnknown, "not a truth value");
      passes = truth == tvTrue;
    } catch (const EVdbEngine&) {
      // An evaluation error (overflow, division by zero, ...) is a valid answer.
    }
    accepted.push_back(passes);
  }
  std::vector<uint8_t> lower;
  std::vector<uint8_t> upper;
  int indexNo = -1;
  try {
    indexNo = condition.FindBestIndexAndBounds(recipes.slot, lower, upper);
  } catch (const EVdbEngine&) {
    return;
  }
  if (indexNo < 0) return;
  Require(indexNo < recipes.table->IndexCount(), "no such index");
  TVdbAccessor walker(*recipes.table);
  Require(walker.SetAccess(tatIndex, indexNo) == 0, "index order refused");
  Require(walker.SetRange(lower, upper) == 0, "range refused");
  std::vector<bool> inRange(accepted.size(), false);
  for (int32_t r = walker.First(); r > 0; r = walker.Next()) {
    inRange[static_cast<size_t>(r - 1)] = true;
  }
  for (size_t i = 0; i < accepted.size(); ++i) {
    Require(!accepted[i] || inRange[i], "the index range misses an accepted record");
  }
}

void CompileCondition(TRecipes& recipes, const std::u16string& text) {
  TVdbSqlCondition condition(text, *recipes.context);
  try {
    condition.Prepare(tpoLocalFormats | tpoUseJokers | tpoNativeJokers);
  } catch (const ESqlParser& error) {
    RequireEnginePlace(error, text);
    Require(!condition.IsPrepared(), "prepared after an error");
    return;
  } catch (const EVdbEngine&) {
    Require(!condition.IsPrepared(), "prepared after an error");
    return;
  }
  if (text.empty()) return;
  Require(condition.IsPrepared(), "not prepared");
  Require(condition.SearchCondition()->Clone()->IsSyntacticallyEqual(*condition.SearchCondition()),
          "a copy differs");
  EvaluateEverywhere(recipes, condition);
}

void CompileCalculation(TRecipes& recipes, const std::u16string& text) {
  TVdbSqlCalculation calculation(text, *recipes.context);
  try {
    calculation.Prepare(tpoLocalFormats);
  } catch (const ESqlParser& error) {
    RequireEnginePlace(error, text);
    return;
  } catch (const EVdbEngine&) {
    return;
  }
  Require(calculation.ValueType() != nullptr, "no value type");
  for (int32_t recNo = 1; recNo <= recipes.table->RecordCount(); ++recNo) {
    Require(recipes.accessor->GotoRecord(recNo) == recNo, "record not reached");
    TVdbDataValue value;
    try {
      calculation.Calculate(value);
      const TVdbDataType& type = *calculation.ValueType();
      if (!type.IsNull(value)) {
        try {
          type.ConvertToString(value);
        } catch (const kx::Exception&) {
          // Types without a text form (binaries) may refuse.
        }
      }
    } catch (const EVdbEngine&) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  TRecipes& recipes = Recipes();
  const std::u16string text =
      kx::FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  CompileCondition(recipes, text);
  CompileCalculation(recipes, text);
  return 0;
}
