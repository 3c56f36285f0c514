#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cursor/query_services.h"
#include "engine/types/data_type.h"
#include "query/syntax/evaluation_state.h"

namespace vdb {

class TVdbAccessorSet;
class TVdbBaseTable;
class TVdbColumnDefs;

// A column an operand refers to, as the context found it.
struct TVdbColumnRef {
  int RltnIdx = 0;  // the table's slot in the context
  int FieldNo = 0;  // from 1
  const TVdbDataType* DataType = nullptr;
  int32_t Position = 0;  // byte offset of the column in the table's records
};

// The tables an expression may refer to: how a column name is found, and where the
// current record of each table is. Conditions over cursors use the accessors of an
// accessor set (TVdbAccessorContext); expressions of table definitions use the columns
// of one table and a record the caller hands in (TVdbColumnsContext).
class TVdbExpressionContext {
 public:
  virtual ~TVdbExpressionContext() = default;

  // Finds column `name` of the table named `qualifier` (compared case-insensitively), or
  // of any table when the qualifier is empty (the primary table first). False when none
  // has it.
  virtual bool FindColumn(std::u16string_view qualifier, std::u16string_view name,
                          TVdbColumnRef& ref) = 0;
  // The current record of slot rltnIdx, or nullptr when it has none.
  virtual const uint8_t* Record(int rltnIdx) = 0;
  // The text of a memo or wide memo column in the current record. Raises EVdbEngine.
  virtual std::u16string ReadLargeValue(int rltnIdx, const TVdbColumnRef& column) = 0;
  // The stored table of slot rltnIdx, or nullptr.
  virtual TVdbBaseTable* Table(int rltnIdx) = 0;
  // The stored table named `name` in reach of the context (for CURRENTRECORDID), or
  // nullptr.
  virtual TVdbBaseTable* FindTable(std::u16string_view name) = 0;
};

// The context of a condition over accessors: slot by slot the accessors of the set, each
// giving its current record. While a candidate record is being tested (the filter hook of
// an accessor), that record stands for its slot's current record.
class TVdbAccessorContext final : public TVdbExpressionContext {
 public:
  // The set is borrowed and must outlive the context.
  explicit TVdbAccessorContext(TVdbAccessorSet& accessors) : FAccessors(accessors) {}

  TVdbAccessorSet& Accessors() const { return FAccessors; }
  // Makes record stand for slot rltnIdx's current record until it is cleared (rltnIdx 0).
  void SetCandidate(int rltnIdx, const uint8_t* record) {
    FCandidateRltnIdx = rltnIdx;
    FCandidate = record;
  }

  bool FindColumn(std::u16string_view qualifier, std::u16string_view name,
                  TVdbColumnRef& ref) override;
  const uint8_t* Record(int rltnIdx) override;
  std::u16string ReadLargeValue(int rltnIdx, const TVdbColumnRef& column) override;
  TVdbBaseTable* Table(int rltnIdx) override;
  TVdbBaseTable* FindTable(std::u16string_view name) override;

 private:
  bool FindInSlot(int rltnIdx, std::u16string_view name, TVdbColumnRef& ref);

  TVdbAccessorSet& FAccessors;
  int FCandidateRltnIdx = 0;
  const uint8_t* FCandidate = nullptr;
};

// The context of an expression in a table's definition: the columns of that one table
// (slot 1) and a record the caller sets before each evaluation. The columns are copied
// (name, type, position), so the context does not depend on the definition it was made
// from. Memo, wide memo and blob columns cannot be read here: their values are not in the
// record.
class TVdbColumnsContext final : public TVdbExpressionContext {
 public:
  static constexpr int kRltnIdx = 1;

  explicit TVdbColumnsContext(const TVdbColumnDefs& columns);

  void SetRecord(const uint8_t* record) { FRecord = record; }

  bool FindColumn(std::u16string_view qualifier, std::u16string_view name,
                  TVdbColumnRef& ref) override;
  const uint8_t* Record(int rltnIdx) override;
  std::u16string ReadLargeValue(int rltnIdx, const TVdbColumnRef& column) override;
  TVdbBaseTable* Table(int) override { return nullptr; }
  TVdbBaseTable* FindTable(std::u16string_view) override { return nullptr; }

 private:
  struct TColumn {
    std::u16string Name;
    TVdbColumnRef Ref;
  };
  std::vector<TColumn> FColumns;
  const uint8_t* FRecord = nullptr;
};

// A named variable of a statement: a parameter (":name") or an outer reference of a
// correlated subquery. Its type is fixed when the statement is prepared (by the value it
// was given, or by the column it is compared with); its value may change between
// evaluations.
class TVdbSqlVariable {
 public:
  explicit TVdbSqlVariable(std::u16string name) : FName(std::move(name)) {}
  TVdbSqlVariable(const TVdbSqlVariable&) = delete;
  TVdbSqlVariable& operator=(const TVdbSqlVariable&) = delete;

  const std::u16string& Name() const { return FName; }
  const TVdbDataType* DataType() const { return FDataType; }
  void SetDataType(const TVdbDataType* type) { FDataType = type; }
  bool HasValue() const { return FHasValue; }
  const TVdbDataValue& Value() const { return FValue; }
  // Takes a copy of value (of type), which also becomes the variable's type when it has
  // none.
  void SetValue(const TVdbDataValue& value, const TVdbDataType& type);
  void Clear();

 private:
  std::u16string FName;
  const TVdbDataType* FDataType = nullptr;
  TVdbDataValue FValue;
  bool FHasValue = false;
};

// The parameter list of a statement, in the order the parameters were first named.
class TVdbSqlVariableList {
 public:
  // The variable named name (case-insensitively), or nullptr.
  TVdbSqlVariable* Find(std::u16string_view name);
  // The variable named name, added when missing.
  TVdbSqlVariable& FindOrAdd(std::u16string_view name);
  int Count() const { return static_cast<int>(FVariables.size()); }
  TVdbSqlVariable& At(int i) { return *FVariables[static_cast<size_t>(i)]; }

 private:
  std::vector<std::unique_ptr<TVdbSqlVariable>> FVariables;
};

class TVdbSimpleFactor;
// Supplies a variable for a column name that no table of the context has (a column of
// an enclosing query), or nullptr.
using TVdbOuterReferenceResolver =
    std::function<TVdbSqlVariable*(std::u16string_view qualifier, std::u16string_view name)>;

// What a tree is prepared with, and what its preparation hands out: the nodes take their
// places in the evaluation state from Layout, so that a state made with the layout after
// preparing serves the tree (TVdbEvalState).
struct TVdbPrepareEnv {
  TVdbExpressionContext* Context = nullptr;  // null: no columns in reach
  TVdbSqlVariableList* Variables = nullptr;  // null: parameters are refused (50)
  TVdbPrepareOptions Options = 0;
  char16_t DecimalChar = u'.';
  TVdbOuterReferenceResolver OuterReferences;
  TVdbEvalLayout Layout;
};

}  // namespace vdb
