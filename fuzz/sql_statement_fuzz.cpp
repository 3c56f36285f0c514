// Reads the input (UTF-8) as a text of SQL statements, the way a statement is given its
// text: every statement is parsed and optimised in turn, and a text that parses is then run
// as a statement (prepared and executed) against a fresh copy of a small recipe database.
//
// A text must parse or fail with a parser error whose row and column lie inside the text;
// it must never crash, hang or raise anything else. Every statement that parsed is equal
// to its copy, and the copy renders the same SQL text. Running it answers a result or an
// error and raises nothing; afterwards every table of the database opens and passes the
// table check.
//
// The seed corpus is fuzz/sql_seeds.

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/catalog/catalog.h"
#include "engine/catalog/local_session.h"
#include "engine/definitions/table_creation.h"
#include "engine/relation/base_table.h"
#include "engine/relation/table_check.h"
#include "fuzz/fuzz_environment.h"
#include "platform/os/text.h"
#include "query/binding/sql_query_services.h"
#include "query/parser/sql_parser.h"
#include "query/statements/statement.h"
#include "query/tokens/sql_errors.h"

namespace {

using namespace vdb;

using kx::fuzz::Require;

// Whether row and column name a place of the text: a row that exists, and a column no
// further than one past the end of that row.
bool InsideText(const std::u16string& text, int row, int column) {
  if (row < 1 || column < 1) return false;
  size_t start = 0;
  for (int r = 1; r < row; ++r) {
    const size_t feed = text.find(u'\n', start);
    if (feed == std::u16string::npos) return false;
    start = feed + 1;
  }
  const size_t end = std::min(text.find(u'\n', start), text.size());
  return static_cast<size_t>(column - 1) <= end - start;
}

void CheckCommand(TVdbSqlCommand& command) {
  command.Optimize();
  const std::u16string text = command.SqlText();
  std::unique_ptr<TVdbSqlCommand> copy = command.Clone();
  Require(copy->IsSyntacticallyEqual(command), "a copy differs from its statement");
  Require(command.IsSyntacticallyEqual(*copy), "a statement differs from its copy");
  Require(copy->SqlText() == text, "a copy renders another text");
}

TVdbColumnRequest Column(std::u16string name, int16_t type, int32_t maxLength = 0) {
  return TextColumnRequest(std::move(name), maxLength, type, coNullable,
                           type == dtWideString || type == dtMemo ? u"Hungarian" : u"");
}

// A database of recipes and their ingredients, made once; each run gets a copy of it.
class TRecipeDatabase {
 public:
  TRecipeDatabase()
      : FPristine(kx::fuzz::Env().dir / "pristine"), FWork(kx::fuzz::Env().dir / "work") {
    std::filesystem::create_directories(FPristine);
    TVdbLocalSession session(FManager);
    Open(session, FPristine);
    TVdbTableCreation recipes;
    recipes.StorageName = u"Recept";
    recipes.CollationName = u"Hungarian";
    recipes.Columns = {Column(u"NEV", dtWideString, 40), Column(u"ETELTIP", dtWideString, 20),
                       Column(u"ELKIDO", dtInteger),     Column(u"SZORZO", dtFloat),
                       Column(u"NAP", dtDate),           Column(u"LEIRAS", dtMemo)};
    recipes.Indexes = {{u"NEV", u"NEV", true}, {u"ETELTIP", u"ETELTIP"}, {u"IDO", u"-ELKIDO, NEV"}};
    Create(session, recipes,
           {{u"Gulyás", u"Leves", u"90", u"1.5", u"15.03.2020", u"Hús és paprika"},
            {u"Lecsó", u"Főzelék", u"40", u"2.25", u"01.07.2021", u"Paprika"},
            {u"Őszibarack", u"Édesség", u"-5", u"-1e300", u"29.02.2000", u""},
            {u"Üres", u"", u"", u"", u"", u""}});
    TVdbTableCreation ingredients;
    ingredients.StorageName = u"Hozzavalo";
    ingredients.CollationName = u"Hungarian";
    ingredients.Columns = {Column(u"NEV", dtWideString, 40), Column(u"HV_NEV", dtWideString, 25),
                           Column(u"MENNY", dtFloat)};
    ingredients.Indexes = {{u"NEV", u"NEV"}};
    Create(session, ingredients,
           {{u"Gulyás", u"paprika", u"2"},
            {u"Gulyás", u"hús", u"0.5"},
            {u"Lecsó", u"paprika", u"4"},
            {u"Pörkölt", u"hagyma", u""}});
    session.CloseDb();
  }

  // Runs text on a fresh copy; every table then opens and passes the check.
  void Run(const std::u16string& text) {
    std::filesystem::remove_all(FWork);
    std::filesystem::copy(FPristine, FWork, std::filesystem::copy_options::recursive);
    {
      TVdbLocalSession session(FManager);
      Open(session, FWork);
      TVdbStatement statement(session.Catalog());
      if (statement.SetText(text) == 0 && statement.Prepare() == 0) statement.Execute();
      statement.Unprepare();
      session.CloseDb();
    }
    CheckTables();
  }

 private:
  void Open(TVdbLocalSession& session, const std::filesystem::path& dir) {
    session.Initialize(1);
    TVdbSqlQueryServices::Install(session.Services());
    Require(session.OpenDb(kx::FromUtf8(dir.string()), {}) == 0, "no database");
  }

  static void Create(TVdbLocalSession& session, TVdbTableCreation& creation,
                     const std::vector<std::vector<const char16_t*>>& rows) {
    TVdbLastError errors;
    std::unique_ptr<TVdbTableDefinition> definition;
    Require(VdbDefineTable(creation, nullptr, errors, definition) == 0, "no definition");
    TVdbCatalog& catalog = session.Catalog();
    Require(catalog.CreateTable(*definition) == 0, "no table");
    TVdbBaseTable& table =
        *catalog.GetBaseTable(catalog.OpenTable(creation.StorageName, {}, rrAll));
    for (const auto& row : rows) {
      std::vector<uint8_t> record(static_cast<size_t>(table.RecordSize()));
      Require(table.InitRecord(record.data(), false) == 0, "no record");
      std::vector<TVdbBlobData> blobs;
      for (size_t i = 0; i < row.size(); ++i) {
        const int column = static_cast<int>(i) + 1;
        if (table.ColumnDefs().ByNo(column)->GetColumnType() == dtMemo) {
          blobs.push_back({static_cast<int16_t>(column), {}, row[i]});
        } else {
          Require(table.SetAsStringW(record.data(), column, row[i]) == 0, "bad value");
        }
      }
      Require(table.AppendRecord(record.data(), blobs) > 0, "not appended");
    }
  }

  void CheckTables() {
    TVdbLocalSession session(FManager);
    Open(session, FWork);
    std::vector<std::u16string> names;
    Require(session.Catalog().GetTableNames(names) == 0, "tables not listed");
    for (const std::u16string& name : names) {
      const int slot = session.Catalog().OpenTable(name, {}, rrAll);
      Require(slot > 0, "a table does not open after a statement");
      TVdbBaseTable& table = *session.Catalog().GetBaseTable(slot);
      bool clean = true;
      TVdbTableCheck(table, [&](const TVdbCheckFinding&) { clean = false; }).Check();
      Require(clean, "a table fails its check after a statement");
    }
    session.CloseDb();
  }

  TVdbPageManager FManager;
  std::filesystem::path FPristine;
  std::filesystem::path FWork;
};

TRecipeDatabase& Database() {
  static TRecipeDatabase database;
  return database;
}

// Each table named in the text is read at most this often, so that cross joins and nested
// subqueries of the tiny tables stay small.
bool SmallEnoughToRun(const std::u16string& text) {
  std::u16string upper = text;
  std::transform(upper.begin(), upper.end(), upper.begin(), [](char16_t c) {
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
  });
  int mentions = 0;
  for (const std::u16string_view name : {u"RECEPT", u"HOZZAVALO", u"SELECT"}) {
    for (size_t at = upper.find(name); at != std::u16string::npos; at = upper.find(name, at + 1)) {
      ++mentions;
    }
  }
  return text.size() <= 2048 && mentions <= 8;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  const std::u16string text =
      kx::FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  TSqlParser parser(text);
  try {
    for (auto command = parser.ParseFirstStatement(); command;
         command = parser.ParseNextStatement()) {
      CheckCommand(*command);
    }
  } catch (const ESqlParser& error) {
    Require(InsideText(text, error.Row(), error.Column()), "an error placed outside the text");
    return 0;
  }
  if (SmallEnoughToRun(text)) Database().Run(text);
  return 0;
}
