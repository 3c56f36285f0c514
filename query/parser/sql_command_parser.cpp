// The statement grammar: INSERT, UPDATE, DELETE and the definition statements.
#include <array>

#include "platform/os/text.h"
#include "query/parser/sql_parser.h"

namespace vdb {

namespace {

// Pairs a name accepted after ENCRYPTION with the method it selects. Two names may select the same
// method, as "AES" and "Rijndael" both do.
struct TMethodName {
  std::u16string_view Name;
  TVdbEncryptionMethod Method;
};

// The names are distinct under ASCII case folding, so the order of the entries does not change
// which one FindEncryptionMethod returns.
constexpr std::array<TMethodName, 8> kEncryptionMethods = {{
    {u"Default", temDefault},
    {u"None", temNone},
    {u"Protection", temProtection},
    {u"Classic", temClassic},
    {u"Fast", temFastEncrypt},
    {u"Blowfish", temBlowfish},
    {u"AES", temRijndael},
    {u"Rijndael", temRijndael},
}};

// Scans the table linearly with an ASCII case-insensitive comparison. It returns a pointer into
// the static table, which lives as long as the program, or nullptr for an unknown name;
// ParseTableOptions turns that into error 50.
const TMethodName* FindEncryptionMethod(std::u16string_view name) {
  for (const TMethodName& method : kEncryptionMethods) {
    if (kx::SameTextAscii(method.Name, name)) return &method;
  }
  return nullptr;
}

// Only temDefault and temNone go without a password. ParseTableOptions uses this test in both
// directions: a password is required for every other method and refused for these two.
bool NeedsPassword(TVdbEncryptionMethod method) {
  return method != temDefault && method != temNone;
}

}  // namespace

// ---- data-changing statements ----

std::unique_ptr<TVdbSqlCommand> TSqlParser::ParseDelete() {
  // Steps over the statement keyword; FROM must come next.
  Next();
  Expect(sttFrom);
  auto command = std::make_unique<TVdbSqlDeleteCommand>();
  command->SetTableName(ParseName());
  // WHERE is optional. Without it no search condition is set on the command.
  if (Accept(sttWhere)) command->SetSearchCondition(ParseSearchCondition());
  return command;
}

// Accepts one bare identifier or reference token and nothing else. There is no "table." qualifier
// here, so "t.a = 1" in a SET list leaves ".a" for the caller, whose Expect then fails.
std::unique_ptr<TVdbExpression> TSqlParser::ParsePlainColumn() {
  if (Type() != sttIdentifier && Type() != sttReference) Unexpected(SqlTokenName(sttReference));
  std::u16string name = Token().Text;
  Next();
  return TVdbExpression::FromFactor(std::make_unique<TVdbSimpleFactor>(sftColumn, std::move(name)));
}

// A "(" right after "=" always starts a subquery.
std::unique_ptr<TVdbSqlCommand> TSqlParser::ParseUpdate() {
  Next();
  // The current token is left in place because ParseUpdateIndex reads whether it is INDEX or
  // FULLTEXTINDEX.
  if (Type() == sttIndex || Type() == sttFullTextIndex) return ParseUpdateIndex();
  auto command = std::make_unique<TVdbSqlUpdateCommand>();
  command->SetTableName(ParseName());
  Expect(sttSet);
  // Each SET item stores exactly one value source, either an expression or a subquery, and nullptr
  // for the other. The items are stored in the order written.
  do {
    std::unique_ptr<TVdbExpression> column = ParsePlainColumn();
    Expect(sttEqual);
    if (Type() == sttLeftParen) {
      command->AddItem(std::move(column), nullptr, ParseSubQuery());
    } else {
      command->AddItem(std::move(column), ParseExpression(), nullptr);
    }
  } while (Accept(sttComma));
  if (Accept(sttWhere)) command->SetSearchCondition(ParseSearchCondition());
  return command;
}

// INSERT INTO table [(columns)] followed by either a SELECT or VALUES (expressions).
std::unique_ptr<TVdbSqlCommand> TSqlParser::ParseInsert() {
  Next();
  Expect(sttInto);
  auto command = std::make_unique<TVdbSqlInsertCommand>();
  command->SetTableName(ParseName());
  // The column list is optional; hasColumns also decides the wording of the error below and
  // whether the value count is checked.
  const bool hasColumns = Accept(sttLeftParen);
  if (hasColumns) {
    command->Columns().push_back(ParsePlainColumn());
    while (Accept(sttComma)) command->Columns().push_back(ParsePlainColumn());
    Expect(sttRightParen);
  }
  // INSERT ... SELECT takes the query as the source and keeps any column list that was given.
  if (Type() == sttSelect) {
    command->SetSourceQuery(ParseQuery());
    return command;
  }
  // After a column list only VALUES can follow; without one, a "(" is also possible, so that token
  // is named instead.
  if (Type() != sttValues) Unexpected(hasColumns ? u"VALUES" : u"(");
  Next();
  Expect(sttLeftParen);
  auto& values = command->Values();
  values.push_back(ParseExpression());
  while (Accept(sttComma)) {
    // Raises as soon as a comma would start one value more than there are columns. Example: with
    // (a, b) VALUES (1, 2, 3), the comma after 2 finds 2 values and 2 columns and raises 150.
    // Fewer values than columns are not checked here.
    if (hasColumns && values.size() == command->Columns().size()) RaiseHere(150);
    values.push_back(ParseExpression());
  }
  Expect(sttRightParen);
  return command;
}

// ---- CREATE, ALTER, DROP, UPDATE INDEX ----

std::unique_ptr<TVdbSqlCommand> TSqlParser::ParseCreate() {
  // Steps over CREATE and dispatches on the kind of object.
  Next();
  switch (Type()) {
    case sttTable:
      return ParseCreateTable();
    case sttIndex:
      return ParseCreateIndex(false);
    case sttUnique:
      // UNIQUE must be followed by INDEX. The INDEX token is left for ParseCreateIndex, which
      // expects it itself.
      Next();
      if (Type() != sttIndex) Unexpected(u"INDEX");
      return ParseCreateIndex(true);
    case sttFullTextIndex:
      return ParseCreateFulltextIndex();
    default:
      Unexpected(u"TABLE");
  }
}

// COLLATE, ENCRYPTION, LEVEL and PASSWORD in any order. A method that encrypts needs a
// password, and a password needs such a method.
void TSqlParser::ParseTableOptions(TVdbSqlTableOptions& options) {
  // Tracks only whether PASSWORD appeared in this statement, not whether options.FKey already held
  // something.
  bool passwordGiven = false;
  for (;;) {
    if (Accept(sttCollate)) {
      options.FLanguage = ParseName(SqlTokenName(sttIdentifier));
    } else if (Accept(sttEncryption)) {
      if (!IsName()) Unexpected(SqlTokenName(sttIdentifier));
      // The name is looked up before Next, so an error for an unknown method points at the name
      // itself.
      const TMethodName* method = FindEncryptionMethod(Token().Text);
      if (method == nullptr) RaiseHere(50, {Token().Text});
      // A repeated ENCRYPTION overwrites the earlier one, so the last one given wins.
      options.FEncryptionMethod = method->Method;
      options.FEncryptionGiven = true;
      Next();
    } else if (Accept(sttLevel)) {
      // ParseNumberParameter already refuses anything that is not plain digits. The limit here
      // keeps the level within int16_t: 32767 passes and 32768 raises 46.
      const int level = ParseNumberParameter();
      if (level > 0x7FFF) RaiseHere(46, {Token().Text});
      options.FLevel = static_cast<int16_t>(level);
      options.FLevelGiven = true;
    } else if (Accept(sttPassword)) {
      // The password must be a string literal; its text is stored as the key.
      if (Type() != sttString) Unexpected(SqlTokenName(sttString));
      options.FKey = Token().Text;
      passwordGiven = true;
      Next();
    } else {
      break;
    }
  }
  // Checked after the loop, so the options may come in any order. Example: ENCRYPTION Blowfish
  // without PASSWORD names PASSWORD as missing, while PASSWORD 'x' with ENCRYPTION None names
  // ENCRYPTION.
  if (NeedsPassword(options.FEncryptionMethod) && !passwordGiven) Unexpected(u"PASSWORD");
  if (passwordGiven && !NeedsPassword(options.FEncryptionMethod)) Unexpected(u"ENCRYPTION");
}

// CREATE TABLE name [options] ( items ), where the options come before the parenthesis.
std::unique_ptr<TVdbSqlCommand> TSqlParser::ParseCreateTable() {
  Next();
  auto command = std::make_unique<TVdbSqlCreateTableCommand>();
  command->SetTableName(ParseName());
  ParseTableOptions(command->Options());
  Expect(sttLeftParen);
  // At least one item is required. Each item is a named constraint, an unnamed table constraint or
  // a column definition, chosen by its first token; an item starting with UNIQUE is therefore a
  // constraint, never a column.
  do {
    if (Type() == sttConstraint) {
      ParseConstraint(ParseConstraintName(), command->Constraints());
    } else if (IsConstraintStart()) {
      ParseConstraint(std::u16string(), command->Constraints());
    } else {
      command->ColumnDefinitions().push_back(ParseColumnDefinition());
    }
  } while (Accept(sttComma));
  Expect(sttRightParen);
  return command;
}

// The four tokens that can start a table constraint. CREATE TABLE, ALTER TABLE ADD and
// ParseConstraintName all dispatch on this test.
bool TSqlParser::IsConstraintStart() const {
  return Type() == sttCheck || Type() == sttForeign || Type() == sttPrimary || Type() == sttUnique;
}

// CONSTRAINT name, which must be followed by CHECK, FOREIGN, PRIMARY or UNIQUE.
std::u16string TSqlParser::ParseConstraintName() {
  Expect(sttConstraint);
  // A constraint name may be an identifier or a reference token, but not a string.
  if (Type() != sttIdentifier && Type() != sttReference) Unexpected(SqlTokenName(sttIdentifier));
  std::u16string name = Token().Text;
  Next();
  // The error names PRIMARY as one example of the keywords that are accepted here.
  if (!IsConstraintStart()) Unexpected(u"PRIMARY");
  return name;
}

// An empty name means the constraint is unnamed. The caller has already made sure the current
// token is CHECK, FOREIGN, PRIMARY or UNIQUE.
void TSqlParser::ParseConstraint(std::u16string name, TVdbSqlConstraints& constraints) {
  switch (Type()) {
    case sttCheck: {
      Next();
      Expect(sttLeftParen);
      std::unique_ptr<TVdbSearchCondition> condition = ParseSearchCondition();
      Expect(sttRightParen);
      constraints.FCheckConstraints.push_back(
          std::make_unique<TVdbSqlCheckConstraint>(std::move(name), std::move(condition)));
      break;
    }
    case sttPrimary:
    case sttUnique: {
      // PRIMARY must be followed by KEY; UNIQUE is followed by the name list directly. Both kinds
      // become candidate keys, told apart by the primary flag.
      const bool primary = Type() == sttPrimary;
      Next();
      if (primary) Expect(sttKey);
      constraints.FCandidateKeys.push_back(
          std::make_unique<TVdbCandidateKeyDef>(std::move(name), primary, ParseNameList()));
      break;
    }
    // Only FOREIGN can reach this branch, because callers check IsConstraintStart first. The
    // Expect calls still enforce FOREIGN KEY.
    default: {
      Expect(sttForeign);
      Expect(sttKey);
      std::vector<std::u16string> columns = ParseNameList();
      Expect(sttReferences);
      std::u16string parent = ParseName();
      std::vector<std::u16string> parentColumns;
      // The list of referenced columns is optional. It is read only when "(" follows, and stays
      // empty otherwise.
      if (Type() == sttLeftParen) parentColumns = ParseNameList();
      TVdbReferentialAction onDelete = traNone;
      TVdbReferentialAction onUpdate = traNone;
      // ON DELETE and ON UPDATE may come in either order and any number of times; a repeated
      // clause overwrites the earlier one. An action that is not given stays traNone.
      while (Accept(sttOn)) {
        if (Type() != sttDelete && Type() != sttUpdate) Unexpected(u"DELETE");
        // Which action is set is decided before Next consumes DELETE or UPDATE.
        TVdbReferentialAction& action = Type() == sttDelete ? onDelete : onUpdate;
        Next();
        action = ParseReferentialAction();
      }
      // The constructor takes onUpdate before onDelete, the reverse of the order in which the
      // locals are declared.
      constraints.FForeignKeys.push_back(std::make_unique<TVdbForeignKeyDef>(
          std::move(name), std::move(columns), std::move(parent), std::move(parentColumns),
          onUpdate, onDelete));
    }
  }
}

// CASCADE, or NO ACTION (the default: the change is refused).
TVdbReferentialAction TSqlParser::ParseReferentialAction() {
  // Only CASCADE and NO ACTION are accepted.
  if (Accept(sttCascade)) return traCascade;
  if (Type() != sttNo) Unexpected(u"CASCADE");
  Next();
  Expect(sttAction);
  return traNone;
}

// A column definition is a name, then a data type, then its column constraints.
std::unique_ptr<TVdbSqlColumnDefinition> TSqlParser::ParseColumnDefinition() {
  if (Type() != sttIdentifier && Type() != sttReference) Unexpected(SqlTokenName(sttIdentifier));
  std::u16string name = Token().Text;
  Next();
  auto column = std::make_unique<TVdbSqlColumnDefinition>(std::move(name), ParseDataType());
  ParseColumnConstraints(*column);
  return column;
}

// NOT NULL, then DEFAULT or SET. An auto-increment column is never NULL: NOT NULL is
// accepted without effect, and a following UNIQUE is kept in the may-be-null flag.
void TSqlParser::ParseColumnConstraints(TVdbSqlColumnDefinition& column) {
  // For an auto-increment column the may-be-null flag is cleared first, and NOT NULL is only
  // consumed.
  if (column.SqlType() == sqlAutoInc) {
    column.SetMayBeNull(false);
    if (Accept(sttNot)) Expect(sttNull);
    // Only auto-increment columns consume UNIQUE here. On any other column the UNIQUE token is
    // left in place, and the enclosing list then fails at its comma-or-")" check.
    if (Accept(sttUnique)) column.SetMayBeNull(true);
  } else if (Accept(sttNot)) {
    Expect(sttNull);
    column.SetMayBeNull(false);
  }
  // At most one of DEFAULT or SET is taken. The flag passed along is true for DEFAULT and false
  // for SET.
  if (Accept(sttDefault)) {
    column.SetExpression(ParseExpression(), true);
  } else if (Accept(sttSet)) {
    column.SetExpression(ParseExpression(), false);
  }
}

// ALTER TABLE name [options] followed by any number of actions, possibly none.
std::unique_ptr<TVdbSqlCommand> TSqlParser::ParseAlterTable() {
  Next();
  if (Type() != sttTable) Unexpected(u"TABLE");
  Next();
  auto command = std::make_unique<TVdbSqlAlterTableCommand>();
  command->SetTableName(ParseName());
  ParseTableOptions(command->Options());
  // Each pass handles one ADD, DROP, MODIFY or RENAME action. The commas between actions are
  // optional, and the loop stops at the first token that starts none of them.
  for (;;) {
    if (Accept(sttAdd)) {
      std::u16string name;
      if (Type() == sttConstraint) name = ParseConstraintName();
      // COLUMN is optional and is accepted even after a constraint name.
      Accept(sttColumn);
      // A constraint name, or a constraint keyword, makes this a constraint; anything else is read
      // as a new column definition with an empty old name.
      if (!name.empty() || IsConstraintStart()) {
        ParseConstraint(std::move(name), command->Constraints());
      } else {
        command->AddColumnAction(sacAdd, std::u16string(), ParseColumnDefinition());
      }
    } else if (Accept(sttDrop)) {
      // DROP CONSTRAINT collects the name in its own list. DROP [COLUMN] name records a drop
      // action without a definition.
      if (Accept(sttConstraint)) {
        command->DeletedConstraintNames().push_back(ParseName(SqlTokenName(sttIdentifier)));
      } else {
        Accept(sttColumn);
        command->AddColumnAction(sacDrop, ParseName(SqlTokenName(sttIdentifier)), nullptr);
      }
    } else if (Accept(sttModify)) {
      Accept(sttColumn);
      std::unique_ptr<TVdbSqlColumnDefinition> column = ParseColumnDefinition();
      // The name is copied before the call because the definition is moved in the same call, and
      // argument evaluation order is unspecified.
      std::u16string name = column->ColumnName();
      command->AddColumnAction(sacModify, std::move(name), std::move(column));
    } else if (Accept(sttRename)) {
      Accept(sttColumn);
      std::u16string oldName = ParseName(SqlTokenName(sttIdentifier));
      Expect(sttTo);
      std::u16string newName = ParseName(SqlTokenName(sttIdentifier));
      // A rename records the old name, no definition, and the new name.
      command->AddColumnAction(sacRename, std::move(oldName), nullptr, std::move(newName));
    } else {
      break;
    }
    Accept(sttComma);
  }
  return command;
}

// CREATE [UNIQUE] INDEX name ON table (levels), the commas between levels optional.
std::unique_ptr<TVdbSqlCommand> TSqlParser::ParseCreateIndex(bool unique) {
  // Also reached after CREATE UNIQUE, which leaves the INDEX token for this Expect.
  Expect(sttIndex);
  auto command = std::make_unique<TVdbSqlCreateIndexCommand>(ParseName(), unique);
  Expect(sttOn);
  command->SetTableName(ParseName());
  Expect(sttLeftParen);
  // At least one column is required, and the loop ends once ")" is accepted. A column is ascending
  // unless DESC follows it; an ASC after it is consumed.
  do {
    const std::u16string column = ParseName(SqlTokenName(sttIdentifier));
    const bool asc = !Accept(sttDesc);
    Accept(sttAsc);
    command->SortSpecifications().emplace_back(column, asc);
    Accept(sttComma);
  } while (!Accept(sttRightParen));
  return command;
}

// FULLTEXTINDEX name ON table (fields) DICTIONARY name [CREATE] [UPDATE] [separators 'chars'].
std::unique_ptr<TVdbSqlCommand> TSqlParser::ParseCreateFulltextIndex() {
  Expect(sttFullTextIndex);
  auto command = std::make_unique<TVdbSqlCreateFulltextIndexCommand>(ParseName());
  Expect(sttOn);
  command->SetTableName(ParseName());
  command->FieldNames() = ParseNameList();
  Expect(sttDictionary);
  std::u16string dictionary = ParseName();
  // CREATE and UPDATE are separate optional flags, and CREATE must come first when both are given.
  const bool create = Accept(sttCreate);
  const bool update = Accept(sttUpdate);
  std::u16string separators;
  // "separators" is not a keyword token. It is recognised as an identifier by ASCII
  // case-insensitive text and must be followed by a string literal.
  if (Type() == sttIdentifier && kx::SameTextAscii(Token().Text, u"separators")) {
    Next();
    if (Type() != sttString) Unexpected(SqlTokenName(sttString));
    separators = Token().Text;
    Next();
  }
  command->SetDictionary(std::move(dictionary), create, update, std::move(separators));
  return command;
}

// Reads table "." index. When star is true, "table.*" is also accepted and gives "*" as the index
// name.
std::pair<std::u16string, std::u16string> TSqlParser::ParseQualifiedIndex(bool star) {
  std::u16string table = ParseName();
  Expect(sttPeriod);
  if (star && Accept(sttAsterisk)) return {std::move(table), u"*"};
  return {std::move(table), ParseName()};
}

std::unique_ptr<TVdbSqlCommand> TSqlParser::ParseDrop() {
  Next();
  std::unique_ptr<TVdbSqlDropCommand> command;
  if (Type() == sttIndex || Type() == sttFullTextIndex) {
    // Whether the index is full-text is read from the keyword before Next consumes it.
    const bool fulltext = Type() == sttFullTextIndex;
    Next();
    auto [table, index] = ParseQualifiedIndex(false);
    command = std::make_unique<TVdbSqlDropCommand>(std::move(index), fulltext);
    command->SetTableName(std::move(table));
  } else if (Accept(sttTable)) {
    command = std::make_unique<TVdbSqlDropCommand>();
    command->SetTableName(ParseName());
  } else {
    Unexpected(u"TABLE");
  }
  return command;
}

// After UPDATE: INDEX or FULLTEXTINDEX, then table "." (index or "*").
std::unique_ptr<TVdbSqlCommand> TSqlParser::ParseUpdateIndex() {
  // The current token is still the INDEX or FULLTEXTINDEX that ParseUpdate dispatched on. "*" is
  // allowed here, unlike in DROP.
  const bool fulltext = Type() == sttFullTextIndex;
  Next();
  auto [table, index] = ParseQualifiedIndex(true);
  auto command = std::make_unique<TVdbSqlUpdateIndexCommand>(std::move(index), fulltext);
  command->SetTableName(std::move(table));
  return command;
}

}  // namespace vdb
