#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/cursor/query_services.h"
#include "engine/definitions/calculation.h"
#include "query/binding/expression_context.h"
#include "query/syntax/syntax_tree.h"

namespace vdb {

class TVdbServices;

// An expression of a table's definition (a calculated index key, a column's default value
// or calculation), compiled against the table's columns and computed on its records. It
// computes in an evaluation state of its own: one thread at a time; a clone is independent.
class TVdbSqlRecordCalculation final : public TVdbCalculation {
 public:
  // Parses source (which must be one expression and nothing more) and prepares it against
  // columns. Raises ESqlParser for a text that does not parse and EVdbEngine for one that
  // does not prepare (50 for an unknown column, 44 for a memo, blob or relation column, 144
  // for a value without a type).
  static std::unique_ptr<TVdbSqlRecordCalculation> Compile(std::u16string_view source,
                                                           const TVdbColumnDefs& columns);
  ~TVdbSqlRecordCalculation() override;

  // The same expression tree (syntactically, names compared ignoring letter case).
  bool IsSame(const TVdbCalculation& other) const override;
  std::unique_ptr<TVdbCalculation> Clone() const override;
  void CalculateRecord(const uint8_t* record, TVdbDataValue& value) const override;

 private:
  TVdbSqlRecordCalculation(std::u16string source, std::unique_ptr<TVdbColumnsContext> context,
                           std::unique_ptr<TVdbExpression> expression,
                           const TVdbEvalLayout& layout);

  std::unique_ptr<TVdbColumnsContext> FContext;
  std::unique_ptr<TVdbExpression> FExpression;
  std::unique_ptr<TVdbEvalState> FState;
};

// A check constraint compiled against a table's columns and evaluated on its records (in a
// state of its own, as TVdbSqlRecordCalculation).
class TVdbSqlRecordCondition final : public TVdbCondition {
 public:
  // Parses and prepares source as a condition over columns (errors as above; a text that
  // does not parse gives code 25 as for filters).
  static std::unique_ptr<TVdbSqlRecordCondition> Compile(std::u16string_view source,
                                                         const TVdbColumnDefs& columns);
  ~TVdbSqlRecordCondition() override;

  bool IsCompiled() const override { return true; }
  std::unique_ptr<TVdbCondition> Clone() const override;
  bool RejectsRecord(const uint8_t* record) const override;
  // The result for a record.
  TVdbTruth EvaluateRecord(const uint8_t* record) const;

 private:
  TVdbSqlRecordCondition(std::u16string source, std::unique_ptr<TVdbColumnsContext> context,
                         std::unique_ptr<TVdbSearchCondition> condition,
                         const TVdbEvalLayout& layout);

  std::unique_ptr<TVdbColumnsContext> FContext;
  std::unique_ptr<TVdbSearchCondition> FCondition;
  std::unique_ptr<TVdbEvalState> FState;
};

// The query layer's compilers for the engine: conditions and calculations over accessors
// (tesVelmoraSQL; the procedural language is not handled and gives nullptr), and the
// expressions of table definitions. Holds no state: one instance serves every session.
class TVdbSqlQueryServices final : public TVdbQueryServices, public TVdbExpressionFactory {
 public:
  // The process-wide instance.
  static TVdbSqlQueryServices& Instance();
  // Lets a session's services compile through the instance (both of their factories).
  static void Install(TVdbServices& services);

  std::unique_ptr<TVdbContextCondition> CreateCondition(std::u16string_view source,
                                                        TVdbExpressionSyntax syntax,
                                                        TVdbAccessorSet& context) override;
  std::unique_ptr<TVdbContextCalculation> CreateCalculation(std::u16string_view source,
                                                            TVdbExpressionSyntax syntax,
                                                            TVdbAccessorSet& context) override;
  std::unique_ptr<TVdbCalculation> CreateCalculation(std::u16string_view source,
                                                     TVdbExpressionSyntax syntax, int16_t level,
                                                     const TVdbColumnDefs& columns) override;
  std::unique_ptr<TVdbCondition> CreateCondition(std::u16string_view source,
                                                 TVdbExpressionSyntax syntax, int16_t level,
                                                 const TVdbColumnDefs& columns) override;
};

}  // namespace vdb
