/*
 * Implements the data-definition statement trees: CREATE and ALTER TABLE with their column
 * definitions, constraints and table options, CREATE INDEX and full-text index, UPDATE INDEX, and
 * DROP. Each command renders SQL text, compares itself and clones itself through the base's
 * SameBase and CopyBaseTo, like the data-manipulation commands. Column definitions and check
 * constraints are syntax nodes, so a traversal reaches their expressions and conditions. Candidate
 * and foreign keys are plain definitions that are only rendered, compared field by field and
 * cloned. The anonymous-namespace helpers build the key, name-list and qualified-index fragments
 * that the table and index commands share.
 */
#include "query/syntax/sql_definition_commands.h"

#include "query/syntax/sql_tree_support.h"

namespace vdb {

namespace {

// Wraps the bracketed names, joined by SqlJoinTexts, in parentheses. Key column lists, referenced
// column lists and full-text field lists all use it.
std::u16string NamesText(const std::vector<std::u16string>& names) {
  return u"(" + SqlJoinTexts(names, [](const std::u16string& n) { return SqlBracketName(n); }) +
         u")";
}

// An unnamed constraint gets no prefix, so its text starts directly with its key words. A named
// one gets CONSTRAINT, its bracketed name and a trailing space.
std::u16string ConstraintPrefix(const std::u16string& name) {
  return name.empty() ? std::u16string() : u"CONSTRAINT " + SqlBracketName(name) + u" ";
}

// Every action other than traCascade renders as NO ACTION. ForeignKeyText skips traNone before
// calling, so traNone never reaches the output.
std::u16string_view ActionWords(TVdbReferentialAction action) {
  return action == traCascade ? u"CASCADE" : u"NO ACTION";
}

// Primary and unique keys differ only in their key words; the column list follows after a space.
std::u16string CandidateKeyText(const TVdbCandidateKeyDef& key) {
  return ConstraintPrefix(key.GetName()) + (key.IsPrimary() ? u"PRIMARY KEY " : u"UNIQUE ") +
         NamesText(key.GetColumnNames());
}

std::u16string ForeignKeyText(const TVdbForeignKeyDef& key) {
  std::u16string text = ConstraintPrefix(key.GetName()) + u"FOREIGN KEY " +
                        NamesText(key.GetColumnNames()) + u" REFERENCES " +
                        SqlBracketName(key.GetParentTableName());
  // The referenced column list is optional and is left out when empty, leaving just REFERENCES and
  // the parent table.
  if (!key.GetParentColumnNames().empty()) text += u" " + NamesText(key.GetParentColumnNames());
  // ON DELETE and ON UPDATE appear only for an action other than traNone, and ON DELETE always
  // comes first.
  if (key.GetDeleteAction() != traNone) {
    text += u" ON DELETE " + std::u16string(ActionWords(key.GetDeleteAction()));
  }
  if (key.GetUpdateAction() != traNone) {
    text += u" ON UPDATE " + std::u16string(ActionWords(key.GetUpdateAction()));
  }
  return text;
}

// Keys are compared field by field, not as syntax nodes; name, primary flag and column names must
// all match.
bool SameCandidateKey(const TVdbCandidateKeyDef& a, const TVdbCandidateKeyDef& b) {
  return a.GetName() == b.GetName() && a.IsPrimary() == b.IsPrimary() &&
         a.GetColumnNames() == b.GetColumnNames();
}

bool SameForeignKey(const TVdbForeignKeyDef& a, const TVdbForeignKeyDef& b) {
  return a.GetName() == b.GetName() && a.GetColumnNames() == b.GetColumnNames() &&
         a.GetParentTableName() == b.GetParentTableName() &&
         a.GetParentColumnNames() == b.GetParentColumnNames() &&
         a.GetUpdateAction() == b.GetUpdateAction() && a.GetDeleteAction() == b.GetDeleteAction();
}

// Compares two owned lists position by position, so the same definitions in another order count as
// different. Lists of different length fail before any element is read.
template <typename T, typename Same>
bool SameDefs(const std::vector<std::unique_ptr<T>>& a, const std::vector<std::unique_ptr<T>>& b,
              Same&& same) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!same(*a[i], *b[i])) return false;
  }
  return true;
}

constexpr std::u16string_view kMethodNames[] = {u"Default", u"None",     u"Protection", u"Classic",
                                                u"Fast",    u"Blowfish", u"AES"};

// The index name "*" is kept bare while any other name is bracketed. For example, table T with
// index * gives the bracketed T followed by .*.
std::u16string QualifiedIndexText(const std::u16string& table, const std::u16string& index) {
  return SqlBracketName(table) + u"." + (index == u"*" ? index : SqlBracketName(index));
}

}  // namespace

// ---- column definitions ----

TVdbSqlColumnDefinition::TVdbSqlColumnDefinition(std::u16string name, const TVdbSqlColumnType& type)
    : FColumnName(std::move(name)),
      FSqlType(type.SqlType),
      FSize(type.Size),
      FPrecision(type.Precision),
      FStringParam(type.StringParam),
      FTypeText(type.Text) {}

TVdbSqlColumnDefinition::~TVdbSqlColumnDefinition() = default;

// isDefault chooses between the DEFAULT and SET forms when the column is rendered. The flag is
// stored even when the expression is null.
void TVdbSqlColumnDefinition::SetExpression(std::unique_ptr<TVdbExpression> expression,
                                            bool isDefault) {
  FExpression = std::move(expression);
  FExpressionIsDefault = isDefault;
}

// Rebuilds the type from the fields the constructor split it into, so Clone can pass it back to
// the constructor.
TVdbSqlColumnType TVdbSqlColumnDefinition::ColumnType() const {
  return TVdbSqlColumnType{FSqlType, FSize, FPrecision, FStringParam, FTypeText};
}

void TVdbSqlColumnDefinition::ForEachChild(const std::function<void(TVdbSyntaxNode&)>& fn) {
  if (FExpression) fn(*FExpression);
}

// The type is rendered from its stored text, not from the parsed type fields.
std::u16string TVdbSqlColumnDefinition::SqlText() const {
  std::u16string text = SqlBracketName(FColumnName) + u" " + FTypeText;
  // Auto-increment columns render nullability differently. With FMayBeNull set they get UNIQUE;
  // without it they get nothing. Any other column gets NOT NULL only when FMayBeNull is false.
  if (FSqlType == sqlAutoInc) {
    if (FMayBeNull) text += u" UNIQUE";
  } else if (!FMayBeNull) {
    text += u" NOT NULL";
  }
  if (FExpression) {
    text += (FExpressionIsDefault ? u" DEFAULT " : u" SET ") + FExpression->SqlText();
  }
  return text;
}

// The type is compared both by its parsed fields and by its text, so two spellings of the same
// type count as different.
bool TVdbSqlColumnDefinition::IsSyntacticallyEqual(const TVdbSqlColumnDefinition& other) const {
  return FColumnName == other.FColumnName && FSqlType == other.FSqlType && FSize == other.FSize &&
         FPrecision == other.FPrecision && FStringParam == other.FStringParam &&
         FTypeText == other.FTypeText && FMayBeNull == other.FMayBeNull &&
         FExpressionIsDefault == other.FExpressionIsDefault &&
         SqlSameNode(FExpression.get(), other.FExpression.get());
}

// FMayBeNull is not a constructor argument, so it is copied separately. SetExpression carries over
// the DEFAULT/SET flag together with the cloned expression.
std::unique_ptr<TVdbSqlColumnDefinition> TVdbSqlColumnDefinition::Clone() const {
  auto copy = std::make_unique<TVdbSqlColumnDefinition>(FColumnName, ColumnType());
  copy->FMayBeNull = FMayBeNull;
  copy->SetExpression(SqlCloneNode(FExpression), FExpressionIsDefault);
  return copy;
}

// ---- check constraints ----

TVdbSqlCheckConstraint::TVdbSqlCheckConstraint(std::u16string name,
                                               std::unique_ptr<TVdbSearchCondition> condition)
    : FName(std::move(name)), FSearchCondition(std::move(condition)) {}

TVdbSqlCheckConstraint::~TVdbSqlCheckConstraint() = default;

// The condition is dereferenced without a check here and in the other members, so a check
// constraint needs a condition from construction on.
void TVdbSqlCheckConstraint::NormalizeConditions() {
  FSearchCondition->Normalize();
}

void TVdbSqlCheckConstraint::ForEachChild(const std::function<void(TVdbSyntaxNode&)>& fn) {
  fn(*FSearchCondition);
}

// For example, a constraint named c with condition x > 0 gives CONSTRAINT, the bracketed c, then
// CHECK (x > 0).
std::u16string TVdbSqlCheckConstraint::SqlText() const {
  return ConstraintPrefix(FName) + u"CHECK (" + FSearchCondition->SqlText() + u")";
}

bool TVdbSqlCheckConstraint::IsSyntacticallyEqual(const TVdbSqlCheckConstraint& other) const {
  return FName == other.FName && FSearchCondition->IsSyntacticallyEqual(*other.FSearchCondition);
}

std::unique_ptr<TVdbSqlCheckConstraint> TVdbSqlCheckConstraint::Clone() const {
  return std::make_unique<TVdbSqlCheckConstraint>(FName, FSearchCondition->Clone());
}

// ---- constraints and options ----

void TVdbSqlConstraints::ForEachChild(const std::function<void(TVdbSyntaxNode&)>& fn) {
  // Only check constraints are visited; candidate and foreign keys hold no expressions and are not
  // passed to the callback.
  for (const auto& check : FCheckConstraints) fn(*check);
}

// Each kind of constraint is compared within its own list and in order, so reordering keys within
// a list makes the sets unequal.
bool TVdbSqlConstraints::IsSyntacticallyEqual(const TVdbSqlConstraints& other) const {
  return SameDefs(FCandidateKeys, other.FCandidateKeys, SameCandidateKey) &&
         SameDefs(FForeignKeys, other.FForeignKeys, SameForeignKey) &&
         SqlSameNodes(FCheckConstraints, other.FCheckConstraints);
}

// Every list is cloned deeply and replaces whatever the target held before.
void TVdbSqlConstraints::CopyTo(TVdbSqlConstraints& copy) const {
  copy.FCandidateKeys = SqlCloneNodes(FCandidateKeys);
  copy.FForeignKeys = SqlCloneNodes(FForeignKeys);
  copy.FCheckConstraints = SqlCloneNodes(FCheckConstraints);
}

// Every piece is prefixed with a comma and a space so the result can follow a column list
// directly. Candidate keys come first, then foreign keys, then check constraints.
std::u16string TVdbSqlConstraints::SqlText() const {
  std::u16string text;
  for (const auto& key : FCandidateKeys) text += u", " + CandidateKeyText(*key);
  for (const auto& key : FForeignKeys) text += u", " + ForeignKeyText(*key);
  for (const auto& check : FCheckConstraints) text += u", " + check->SqlText();
  return text;
}

// Each option is rendered only when set: COLLATE when a language is named, ENCRYPTION when it was
// given and the method index lies inside kMethodNames, and LEVEL when it was given. A method index
// outside the table is left out of the text.
std::u16string TVdbSqlTableOptions::SqlText() const {
  std::u16string text;
  if (!FLanguage.empty()) text += u" COLLATE " + SqlBracketName(FLanguage);
  if (FEncryptionGiven && FEncryptionMethod < std::size(kMethodNames)) {
    text += u" ENCRYPTION " + std::u16string(kMethodNames[FEncryptionMethod]);
  }
  if (FLevelGiven) text += u" LEVEL " + SqlNumberText(FLevel);
  // The password itself never reaches a message.
  if (!FKey.empty()) text += u" PASSWORD '***'";
  return text;
}

// ---- CREATE TABLE ----

TVdbSqlCreateTableCommand::TVdbSqlCreateTableCommand() {
  // Starting values of the options. Level and encryption are rendered only when their Given flags
  // are set, so these values alone do not change the text.
  FOptions.FLevel = 6;
  FOptions.FEncryptionMethod = temDefault;
}

TVdbSqlCreateTableCommand::~TVdbSqlCreateTableCommand() = default;

// Visits the column definitions first, then the check constraints through FConstraints.
void TVdbSqlCreateTableCommand::ForEachChild(const std::function<void(TVdbSyntaxNode&)>& fn) {
  for (const auto& column : FColumnDefinitions) fn(*column);
  FConstraints.ForEachChild(fn);
}

std::u16string TVdbSqlCreateTableCommand::SqlText() const {
  // Options are rendered between the table name and the opening parenthesis.
  std::u16string text = u"CREATE TABLE " + SqlBracketName(FTableName) + FOptions.SqlText() + u" (";
  text += SqlJoinTexts(FColumnDefinitions, [](const auto& c) { return c->SqlText(); });
  std::u16string constraints = FConstraints.SqlText();
  // The constraint text starts with a comma meant to follow the columns, so with no columns its
  // first two characters are removed. For example, a lone CHECK (x) renders as ", CHECK (x)" and
  // becomes "CHECK (x)".
  if (FColumnDefinitions.empty() && !constraints.empty()) constraints.erase(0, 2);
  return text + constraints + u")";
}

bool TVdbSqlCreateTableCommand::IsSyntacticallyEqual(const TVdbSqlCommand& other) const {
  if (!SameBase(other)) return false;
  const auto& create = static_cast<const TVdbSqlCreateTableCommand&>(other);
  // Options are compared with their own operator==, column definitions as syntax nodes, and
  // constraints list by list.
  return FOptions == create.FOptions &&
         SqlSameNodes(FColumnDefinitions, create.FColumnDefinitions) &&
         FConstraints.IsSyntacticallyEqual(create.FConstraints);
}

std::unique_ptr<TVdbSqlCommand> TVdbSqlCreateTableCommand::Clone() const {
  auto copy = std::make_unique<TVdbSqlCreateTableCommand>();
  CopyBaseTo(*copy);
  copy->FOptions = FOptions;
  copy->FColumnDefinitions = SqlCloneNodes(FColumnDefinitions);
  // CopyTo fills the copy's constraint lists in place, because the constraints object is a member,
  // not a pointer.
  FConstraints.CopyTo(copy->FConstraints);
  return copy;
}

// ---- ALTER TABLE ----

TVdbSqlAlterTableCommand::~TVdbSqlAlterTableCommand() = default;

// Appends one entry to each of four parallel lists, so index i describes one action. Parts an
// action does not use, such as a definition for DROP or RENAME, still take a slot holding whatever
// was passed.
void TVdbSqlAlterTableCommand::AddColumnAction(TVdbSqlAlterColumnAction action,
                                               std::u16string oldName,
                                               std::unique_ptr<TVdbSqlColumnDefinition> definition,
                                               std::u16string newName) {
  FColumnActions.push_back(action);
  FColumnNames.push_back(std::move(oldName));
  FColumnDefinitions.push_back(std::move(definition));
  FNewColumnNames.push_back(std::move(newName));
}

void TVdbSqlAlterTableCommand::ForEachChild(const std::function<void(TVdbSyntaxNode&)>& fn) {
  // Definition slots can be null, so only present definitions are visited.
  for (const auto& column : FColumnDefinitions) {
    if (column) fn(*column);
  }
  FConstraints.ForEachChild(fn);
}

std::u16string TVdbSqlAlterTableCommand::SqlText() const {
  std::vector<std::u16string> actions;
  for (size_t i = 0; i < FColumnActions.size(); ++i) {
    // ADD and MODIFY render the column definition at that index, while DROP and RENAME render only
    // the stored names. The first two therefore need a definition in their slot.
    switch (FColumnActions[i]) {
      case sacAdd:
        actions.push_back(u"ADD " + FColumnDefinitions[i]->SqlText());
        break;
      case sacDrop:
        actions.push_back(u"DROP " + SqlBracketName(FColumnNames[i]));
        break;
      case sacModify:
        actions.push_back(u"MODIFY " + FColumnDefinitions[i]->SqlText());
        break;
      case sacRename:
        actions.push_back(u"RENAME " + SqlBracketName(FColumnNames[i]) + u" TO " +
                          SqlBracketName(FNewColumnNames[i]));
        break;
    }
  }
  // Dropped constraints follow the column actions. Added candidate keys, foreign keys and checks
  // come last, each prefixed with ADD.
  for (const auto& name : FDeletedConstraintNames) {
    actions.push_back(u"DROP CONSTRAINT " + SqlBracketName(name));
  }
  std::u16string text = u"ALTER TABLE " + SqlBracketName(FTableName) + FOptions.SqlText() + u" ";
  for (const auto& key : FConstraints.FCandidateKeys)
    actions.push_back(u"ADD " + CandidateKeyText(*key));
  for (const auto& key : FConstraints.FForeignKeys)
    actions.push_back(u"ADD " + ForeignKeyText(*key));
  for (const auto& check : FConstraints.FCheckConstraints)
    actions.push_back(u"ADD " + check->SqlText());
  // The identity lambda lets SqlJoinTexts join the already rendered action strings after the table
  // name and options.
  return text + SqlJoinTexts(actions, [](const std::u16string& a) { return a; });
}

bool TVdbSqlAlterTableCommand::IsSyntacticallyEqual(const TVdbSqlCommand& other) const {
  if (!SameBase(other)) return false;
  const auto& alter = static_cast<const TVdbSqlAlterTableCommand&>(other);
  // Every parallel list is compared in order, so the same actions listed in another order make the
  // commands unequal.
  return FOptions == alter.FOptions && FColumnActions == alter.FColumnActions &&
         FColumnNames == alter.FColumnNames && FNewColumnNames == alter.FNewColumnNames &&
         SqlSameNodes(FColumnDefinitions, alter.FColumnDefinitions) &&
         FDeletedConstraintNames == alter.FDeletedConstraintNames &&
         FConstraints.IsSyntacticallyEqual(alter.FConstraints);
}

std::unique_ptr<TVdbSqlCommand> TVdbSqlAlterTableCommand::Clone() const {
  auto copy = std::make_unique<TVdbSqlAlterTableCommand>();
  CopyBaseTo(*copy);
  copy->FOptions = FOptions;
  // Each parallel list is copied whole, so the lists stay aligned in the copy.
  copy->FColumnNames = FColumnNames;
  copy->FColumnDefinitions = SqlCloneNodes(FColumnDefinitions);
  copy->FColumnActions = FColumnActions;
  copy->FNewColumnNames = FNewColumnNames;
  copy->FDeletedConstraintNames = FDeletedConstraintNames;
  FConstraints.CopyTo(copy->FConstraints);
  return copy;
}

// ---- indexes ----

std::u16string TVdbSqlCreateIndexCommand::SqlText() const {
  // UNIQUE is inserted only for unique indexes. The indexed columns come from the sort
  // specifications, so their order is part of the text.
  return std::u16string(u"CREATE ") + (FUnique ? u"UNIQUE " : u"") + u"INDEX " +
         SqlBracketName(FIndexName) + u" ON " + SqlBracketName(FTableName) + u" (" +
         SqlSortListText(FSortSpecifications) + u")";
}

bool TVdbSqlCreateIndexCommand::IsSyntacticallyEqual(const TVdbSqlCommand& other) const {
  if (!SameBase(other)) return false;
  const auto& create = static_cast<const TVdbSqlCreateIndexCommand&>(other);
  return FIndexName == create.FIndexName && FUnique == create.FUnique &&
         FSortSpecifications == create.FSortSpecifications;
}

std::unique_ptr<TVdbSqlCommand> TVdbSqlCreateIndexCommand::Clone() const {
  // The index name and unique flag go through the constructor; the table name comes from
  // CopyBaseTo.
  auto copy = std::make_unique<TVdbSqlCreateIndexCommand>(FIndexName, FUnique);
  CopyBaseTo(*copy);
  copy->FSortSpecifications = FSortSpecifications;
  return copy;
}

// Sets all dictionary options together; Clone reuses it to copy them.
void TVdbSqlCreateFulltextIndexCommand::SetDictionary(std::u16string name, bool create, bool update,
                                                      std::u16string separators) {
  FDictionaryName = std::move(name);
  FCreateDictionary = create;
  FUpdateDictionary = update;
  FSeparators = std::move(separators);
}

std::u16string TVdbSqlCreateFulltextIndexCommand::SqlText() const {
  std::u16string text = u"CREATE FULLTEXTINDEX " + SqlBracketName(FIndexName) + u" ON " +
                        SqlBracketName(FTableName) + u" " + NamesText(FFieldNames) +
                        u" DICTIONARY " + SqlBracketName(FDictionaryName);
  if (FCreateDictionary) text += u" CREATE";
  if (FUpdateDictionary) text += u" UPDATE";
  // Separators are written between single quotes exactly as stored, without bracketing, and only
  // when some are given.
  if (!FSeparators.empty()) text += u" separators '" + FSeparators + u"'";
  return text;
}

bool TVdbSqlCreateFulltextIndexCommand::IsSyntacticallyEqual(const TVdbSqlCommand& other) const {
  if (!SameBase(other)) return false;
  const auto& create = static_cast<const TVdbSqlCreateFulltextIndexCommand&>(other);
  return FIndexName == create.FIndexName && FFieldNames == create.FFieldNames &&
         FDictionaryName == create.FDictionaryName &&
         FCreateDictionary == create.FCreateDictionary &&
         FUpdateDictionary == create.FUpdateDictionary && FSeparators == create.FSeparators;
}

std::unique_ptr<TVdbSqlCommand> TVdbSqlCreateFulltextIndexCommand::Clone() const {
  auto copy = std::make_unique<TVdbSqlCreateFulltextIndexCommand>(FIndexName);
  CopyBaseTo(*copy);
  copy->FFieldNames = FFieldNames;
  copy->SetDictionary(FDictionaryName, FCreateDictionary, FUpdateDictionary, FSeparators);
  return copy;
}

std::u16string TVdbSqlUpdateIndexCommand::SqlText() const {
  // Full-text and plain indexes differ only in the key word. The index name is qualified by the
  // table through QualifiedIndexText.
  return std::u16string(FIsFulltext ? u"UPDATE FULLTEXTINDEX " : u"UPDATE INDEX ") +
         QualifiedIndexText(FTableName, FIndexName);
}

bool TVdbSqlUpdateIndexCommand::IsSyntacticallyEqual(const TVdbSqlCommand& other) const {
  if (!SameBase(other)) return false;
  const auto& update = static_cast<const TVdbSqlUpdateIndexCommand&>(other);
  return FIndexName == update.FIndexName && FIsFulltext == update.FIsFulltext;
}

std::unique_ptr<TVdbSqlCommand> TVdbSqlUpdateIndexCommand::Clone() const {
  auto copy = std::make_unique<TVdbSqlUpdateIndexCommand>(FIndexName, FIsFulltext);
  CopyBaseTo(*copy);
  return copy;
}

// ---- DROP ----

std::u16string TVdbSqlDropCommand::SqlText() const {
  // An empty index name means the table itself is dropped; otherwise an index of that table is
  // dropped.
  if (FIndexName.empty()) return u"DROP TABLE " + SqlBracketName(FTableName);
  return std::u16string(FIsFulltext ? u"DROP FULLTEXTINDEX " : u"DROP INDEX ") +
         QualifiedIndexText(FTableName, FIndexName);
}

bool TVdbSqlDropCommand::IsSyntacticallyEqual(const TVdbSqlCommand& other) const {
  if (!SameBase(other)) return false;
  const auto& drop = static_cast<const TVdbSqlDropCommand&>(other);
  return FIndexName == drop.FIndexName && FIsFulltext == drop.FIsFulltext;
}

std::unique_ptr<TVdbSqlCommand> TVdbSqlDropCommand::Clone() const {
  // The index name and full-text flag go through the constructor; CopyBaseTo supplies the table
  // name.
  auto copy = std::make_unique<TVdbSqlDropCommand>(FIndexName, FIsFulltext);
  CopyBaseTo(*copy);
  return copy;
}

}  // namespace vdb
