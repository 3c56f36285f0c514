#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/definitions/constraint_defs.h"
#include "query/syntax/sql_commands.h"
#include "query/syntax/sql_types.h"
#include "storage/crypto/encryption_method.h"

namespace vdb {

// Syntax trees of the definition statements: CREATE TABLE, ALTER TABLE, CREATE [UNIQUE]
// INDEX, CREATE FULLTEXTINDEX, UPDATE INDEX and DROP.

// A column as a definition statement writes it: name, type with its parameters, NOT NULL,
// and a DEFAULT value or a calculated (SET) expression.
class TVdbSqlColumnDefinition final : public TVdbSyntaxNode {
 public:
  TVdbSqlColumnDefinition(std::u16string name, const TVdbSqlColumnType& type);
  ~TVdbSqlColumnDefinition() override;

  const std::u16string& ColumnName() const { return FColumnName; }
  TVdbSqlType SqlType() const { return FSqlType; }
  int32_t Size() const { return FSize; }
  int32_t Precision() const { return FPrecision; }
  // The collation, linked table, enumeration names joined by "," or the auto-increment
  // index specification.
  const std::u16string& StringParam() const { return FStringParam; }
  const std::u16string& TypeText() const { return FTypeText; }
  // Whether the column may be NULL. An auto-increment column is never NULL; for it the
  // flag records UNIQUE written after its type.
  bool MayBeNull() const { return FMayBeNull; }
  void SetMayBeNull(bool value) { FMayBeNull = value; }
  TVdbExpression* Expression() const { return FExpression.get(); }
  // True for DEFAULT, false for a calculated column (SET).
  bool ExpressionIsDefault() const { return FExpressionIsDefault; }
  void SetExpression(std::unique_ptr<TVdbExpression> expression, bool isDefault);
  // The type as written, for building the column.
  TVdbSqlColumnType ColumnType() const;

  void ForEachChild(const std::function<void(TVdbSyntaxNode&)>& fn) override;
  std::u16string SqlText() const override;
  bool IsSyntacticallyEqual(const TVdbSqlColumnDefinition& other) const;
  std::unique_ptr<TVdbSqlColumnDefinition> Clone() const;

 private:
  std::u16string FColumnName;
  TVdbSqlType FSqlType;
  int32_t FSize;
  int32_t FPrecision;
  std::u16string FStringParam;
  std::u16string FTypeText;
  bool FMayBeNull = true;
  std::unique_ptr<TVdbExpression> FExpression;
  bool FExpressionIsDefault = true;
};

// CONSTRAINT name CHECK (condition); the name is empty when none is given.
class TVdbSqlCheckConstraint final : public TVdbSyntaxNode, public TVdbSqlConditionOwner {
 public:
  TVdbSqlCheckConstraint(std::u16string name, std::unique_ptr<TVdbSearchCondition> condition);
  ~TVdbSqlCheckConstraint() override;

  const std::u16string& Name() const { return FName; }
  TVdbSearchCondition& SearchCondition() const { return *FSearchCondition; }

  void NormalizeConditions() override;
  void ForEachChild(const std::function<void(TVdbSyntaxNode&)>& fn) override;
  std::u16string SqlText() const override;
  bool IsSyntacticallyEqual(const TVdbSqlCheckConstraint& other) const;
  std::unique_ptr<TVdbSqlCheckConstraint> Clone() const;

 private:
  std::u16string FName;
  std::unique_ptr<TVdbSearchCondition> FSearchCondition;
};

// The constraints a CREATE TABLE lists or an ALTER TABLE adds.
struct TVdbSqlConstraints {
  std::vector<std::unique_ptr<TVdbCandidateKeyDef>> FCandidateKeys;
  std::vector<std::unique_ptr<TVdbForeignKeyDef>> FForeignKeys;
  std::vector<std::unique_ptr<TVdbSqlCheckConstraint>> FCheckConstraints;

  void ForEachChild(const std::function<void(TVdbSyntaxNode&)>& fn);
  bool IsSyntacticallyEqual(const TVdbSqlConstraints& other) const;
  void CopyTo(TVdbSqlConstraints& copy) const;
  // The constraints as table elements ("PRIMARY KEY ([a])", ...), each after ", ".
  std::u16string SqlText() const;
};

// The options of CREATE and ALTER TABLE: COLLATE, ENCRYPTION, LEVEL, PASSWORD.
struct TVdbSqlTableOptions {
  int16_t FLevel = 0;
  bool FLevelGiven = false;
  std::u16string FLanguage;
  TVdbEncryptionMethod FEncryptionMethod = temNone;
  // Whether ENCRYPTION was written (an ALTER without it keeps the table's encryption).
  bool FEncryptionGiven = false;
  std::u16string FKey;
  int32_t FCapacity = 0;

  bool operator==(const TVdbSqlTableOptions&) const = default;
  std::u16string SqlText() const;
};

// CREATE TABLE name [options] (elements).
class TVdbSqlCreateTableCommand final : public TVdbSqlCommand {
 public:
  TVdbSqlCreateTableCommand();
  ~TVdbSqlCreateTableCommand() override;

  TVdbSqlCommandKind Kind() const override { return sckCreateTable; }
  TVdbSqlTableOptions& Options() { return FOptions; }
  const TVdbSqlTableOptions& Options() const { return FOptions; }
  int16_t Level() const { return FOptions.FLevel; }
  const std::u16string& Language() const { return FOptions.FLanguage; }
  TVdbEncryptionMethod SecurityLevel() const { return FOptions.FEncryptionMethod; }
  const std::u16string& Key() const { return FOptions.FKey; }
  int32_t Capacity() const { return FOptions.FCapacity; }
  std::vector<std::unique_ptr<TVdbSqlColumnDefinition>>& ColumnDefinitions() {
    return FColumnDefinitions;
  }
  const std::vector<std::unique_ptr<TVdbSqlColumnDefinition>>& ColumnDefinitions() const {
    return FColumnDefinitions;
  }
  TVdbSqlConstraints& Constraints() { return FConstraints; }
  const TVdbSqlConstraints& Constraints() const { return FConstraints; }

  void ForEachChild(const std::function<void(TVdbSyntaxNode&)>& fn) override;
  std::u16string SqlText() const override;
  bool IsSyntacticallyEqual(const TVdbSqlCommand& other) const override;
  std::unique_ptr<TVdbSqlCommand> Clone() const override;

 private:
  TVdbSqlTableOptions FOptions;
  std::vector<std::unique_ptr<TVdbSqlColumnDefinition>> FColumnDefinitions;
  TVdbSqlConstraints FConstraints;
};

// What an ALTER TABLE does to a column, in statement order.
enum TVdbSqlAlterColumnAction : uint8_t {
  sacAdd,     // the definition is the new column
  sacDrop,    // the old name is the column; no definition
  sacModify,  // the old name is the column; the definition its new type
  sacRename,  // the old name is the column; NewName its new name; no definition
};

// ALTER TABLE name [options] actions. The column actions are parallel lists in statement
// order: the old name (empty for ADD), the definition (none for DROP and RENAME) and what
// is done.
class TVdbSqlAlterTableCommand final : public TVdbSqlCommand {
 public:
  TVdbSqlAlterTableCommand() = default;
  ~TVdbSqlAlterTableCommand() override;

  TVdbSqlCommandKind Kind() const override { return sckAlterTable; }
  TVdbSqlTableOptions& Options() { return FOptions; }
  const TVdbSqlTableOptions& Options() const { return FOptions; }

  void AddColumnAction(TVdbSqlAlterColumnAction action, std::u16string oldName,
                       std::unique_ptr<TVdbSqlColumnDefinition> definition,
                       std::u16string newName = {});
  int ColumnActionCount() const { return static_cast<int>(FColumnActions.size()); }
  TVdbSqlAlterColumnAction ColumnAction(int i) const { return FColumnActions[Index(i)]; }
  const std::u16string& ColumnName(int i) const { return FColumnNames[Index(i)]; }
  TVdbSqlColumnDefinition* ColumnDefinition(int i) const {
    return FColumnDefinitions[Index(i)].get();
  }
  const std::u16string& NewColumnName(int i) const { return FNewColumnNames[Index(i)]; }
  std::vector<std::u16string>& DeletedConstraintNames() { return FDeletedConstraintNames; }
  const std::vector<std::u16string>& DeletedConstraintNames() const {
    return FDeletedConstraintNames;
  }
  TVdbSqlConstraints& Constraints() { return FConstraints; }
  const TVdbSqlConstraints& Constraints() const { return FConstraints; }

  void ForEachChild(const std::function<void(TVdbSyntaxNode&)>& fn) override;
  std::u16string SqlText() const override;
  bool IsSyntacticallyEqual(const TVdbSqlCommand& other) const override;
  std::unique_ptr<TVdbSqlCommand> Clone() const override;

 private:
  static size_t Index(int i) { return static_cast<size_t>(i); }

  TVdbSqlTableOptions FOptions;
  std::vector<std::u16string> FColumnNames;
  std::vector<std::unique_ptr<TVdbSqlColumnDefinition>> FColumnDefinitions;
  std::vector<TVdbSqlAlterColumnAction> FColumnActions;
  std::vector<std::u16string> FNewColumnNames;
  std::vector<std::u16string> FDeletedConstraintNames;
  TVdbSqlConstraints FConstraints;
};

// CREATE [UNIQUE] INDEX name ON table (levels).
class TVdbSqlCreateIndexCommand final : public TVdbSqlCommand {
 public:
  TVdbSqlCreateIndexCommand(std::u16string indexName, bool unique)
      : FIndexName(std::move(indexName)), FUnique(unique) {}

  TVdbSqlCommandKind Kind() const override { return sckCreateIndex; }
  const std::u16string& IndexName() const { return FIndexName; }
  bool Unique() const { return FUnique; }
  TVdbSqlSortSpecificationList& SortSpecifications() { return FSortSpecifications; }
  const TVdbSqlSortSpecificationList& SortSpecifications() const { return FSortSpecifications; }

  void ForEachChild(const std::function<void(TVdbSyntaxNode&)>&) override {}
  std::u16string SqlText() const override;
  bool IsSyntacticallyEqual(const TVdbSqlCommand& other) const override;
  std::unique_ptr<TVdbSqlCommand> Clone() const override;

 private:
  std::u16string FIndexName;
  bool FUnique;
  TVdbSqlSortSpecificationList FSortSpecifications;
};

// CREATE FULLTEXTINDEX name ON table (columns) DICTIONARY name [CREATE] [UPDATE]
// [separators 'text'].
class TVdbSqlCreateFulltextIndexCommand final : public TVdbSqlCommand {
 public:
  explicit TVdbSqlCreateFulltextIndexCommand(std::u16string indexName)
      : FIndexName(std::move(indexName)) {}

  TVdbSqlCommandKind Kind() const override { return sckCreateFulltextIndex; }
  const std::u16string& IndexName() const { return FIndexName; }
  std::vector<std::u16string>& FieldNames() { return FFieldNames; }
  const std::vector<std::u16string>& FieldNames() const { return FFieldNames; }
  const std::u16string& DictionaryName() const { return FDictionaryName; }
  bool CreateDictionary() const { return FCreateDictionary; }
  bool UpdateDictionary() const { return FUpdateDictionary; }
  const std::u16string& Separators() const { return FSeparators; }
  void SetDictionary(std::u16string name, bool create, bool update, std::u16string separators);

  void ForEachChild(const std::function<void(TVdbSyntaxNode&)>&) override {}
  std::u16string SqlText() const override;
  bool IsSyntacticallyEqual(const TVdbSqlCommand& other) const override;
  std::unique_ptr<TVdbSqlCommand> Clone() const override;

 private:
  std::u16string FIndexName;
  std::vector<std::u16string> FFieldNames;
  std::u16string FDictionaryName;
  bool FCreateDictionary = false;
  bool FUpdateDictionary = false;
  std::u16string FSeparators;
};

// UPDATE INDEX table.name or table.* (FULLTEXTINDEX: a full-text index).
class TVdbSqlUpdateIndexCommand final : public TVdbSqlCommand {
 public:
  TVdbSqlUpdateIndexCommand(std::u16string indexName, bool isFulltext)
      : FIndexName(std::move(indexName)), FIsFulltext(isFulltext) {}

  TVdbSqlCommandKind Kind() const override { return sckUpdateIndex; }
  // The index's name, or "*" for all.
  const std::u16string& IndexName() const { return FIndexName; }
  bool IsFulltext() const { return FIsFulltext; }

  void ForEachChild(const std::function<void(TVdbSyntaxNode&)>&) override {}
  std::u16string SqlText() const override;
  bool IsSyntacticallyEqual(const TVdbSqlCommand& other) const override;
  std::unique_ptr<TVdbSqlCommand> Clone() const override;

 private:
  std::u16string FIndexName;
  bool FIsFulltext;
};

// DROP TABLE name (IndexName empty), DROP INDEX table.name or DROP FULLTEXTINDEX
// table.name.
class TVdbSqlDropCommand final : public TVdbSqlCommand {
 public:
  explicit TVdbSqlDropCommand(std::u16string indexName = {}, bool isFulltext = false)
      : FIndexName(std::move(indexName)), FIsFulltext(isFulltext) {}

  TVdbSqlCommandKind Kind() const override { return sckDrop; }
  const std::u16string& IndexName() const { return FIndexName; }
  bool IsFulltext() const { return FIsFulltext; }

  void ForEachChild(const std::function<void(TVdbSyntaxNode&)>&) override {}
  std::u16string SqlText() const override;
  bool IsSyntacticallyEqual(const TVdbSqlCommand& other) const override;
  std::unique_ptr<TVdbSqlCommand> Clone() const override;

 private:
  std::u16string FIndexName;
  bool FIsFulltext;
};

}  // namespace vdb
