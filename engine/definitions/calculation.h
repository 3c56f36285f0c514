#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/types/data_value.h"

namespace vdb {

class TVdbDataType;
class TVdbColumnDefs;

// The language an expression is written in: the engine's procedural language or its
// query language. The numbers are stored.
enum TVdbExpressionSyntax : uint8_t {
  tesVelmoraPL = 0,
  tesVelmoraSQL = 1,
};

// The mark that a stored expression text carries in front of a query-language source
// (written at table level 5 and above only).
inline constexpr char16_t kVdbQuerySyntaxMark = u'@';

// The stored text of an expression: the source, with the query mark in front when the
// table level is 5 or higher and the source is in the query language.
std::u16string VdbStoredExpressionText(std::u16string_view source, TVdbExpressionSyntax syntax,
                                       int16_t level);
// Splits a stored expression text: a leading query mark selects the query language and is
// removed; any other text is in the procedural language.
void VdbSplitExpressionText(std::u16string_view text, std::u16string& source,
                            TVdbExpressionSyntax& syntax);

// An expression that computes one value per record: a column's default value or
// calculation, or the key of a calculated index.
//
// This class itself is the uncompiled form: it keeps the source text and its language,
// so that definitions can be stored and read back without a compiler. The query layer
// derives the compiled forms (which add a result type, evaluation and a structural
// IsSame). Immutable once made; Clone gives an independent copy.
class TVdbCalculation {
 public:
  TVdbCalculation(std::u16string source, TVdbExpressionSyntax syntax)
      : FSource(std::move(source)), FSyntax(syntax) {}
  virtual ~TVdbCalculation() = default;
  TVdbCalculation(const TVdbCalculation&) = delete;
  TVdbCalculation& operator=(const TVdbCalculation&) = delete;

  const std::u16string& GetSource() const { return FSource; }
  TVdbExpressionSyntax GetSyntax() const { return FSyntax; }
  // The type of the value computed; nullptr while the source is not compiled.
  const TVdbDataType* GetResultType() const { return FResultType; }
  bool IsCompiled() const { return FResultType != nullptr; }

  // Whether other computes the same value. The uncompiled form compares language and
  // source text exactly; compiled forms compare their expression trees.
  virtual bool IsSame(const TVdbCalculation& other) const;
  virtual std::unique_ptr<TVdbCalculation> Clone() const;
  // The value for a record of the table the calculation was compiled for (its bytes laid
  // out as the table's records): value receives a value of GetResultType(). Compiled forms
  // keep scratch state while computing, so one thread at a time. The uncompiled form
  // raises EVdbEngine 69 "Missing formula"; compiled forms raise their evaluation errors.
  virtual void CalculateRecord(const uint8_t* record, TVdbDataValue& value) const;

 protected:
  TVdbCalculation(std::u16string source, TVdbExpressionSyntax syntax,
                  const TVdbDataType* resultType)
      : FSource(std::move(source)), FSyntax(syntax), FResultType(resultType) {}

 private:
  const std::u16string FSource;
  const TVdbExpressionSyntax FSyntax;
  const TVdbDataType* const FResultType = nullptr;
};

// A search condition over a table's columns (a check constraint). This class is the
// uncompiled form that keeps the source text; the query layer derives the compiled one.
class TVdbCondition {
 public:
  TVdbCondition(std::u16string source, TVdbExpressionSyntax syntax)
      : FSource(std::move(source)), FSyntax(syntax) {}
  virtual ~TVdbCondition() = default;
  TVdbCondition(const TVdbCondition&) = delete;
  TVdbCondition& operator=(const TVdbCondition&) = delete;

  const std::u16string& GetSource() const { return FSource; }
  TVdbExpressionSyntax GetSyntax() const { return FSyntax; }
  virtual bool IsCompiled() const { return false; }
  virtual std::unique_ptr<TVdbCondition> Clone() const;
  // Whether the condition is FALSE for a record of the table it was compiled for; TRUE and
  // UNKNOWN do not reject it (a check constraint lets NULL values pass). The uncompiled
  // form raises EVdbEngine 7 "The search-condition is invalid"; compiled forms raise their
  // evaluation errors. One thread at a time.
  virtual bool RejectsRecord(const uint8_t* record) const;

 private:
  const std::u16string FSource;
  const TVdbExpressionSyntax FSyntax;
};

// Compiles expression sources for the definitions; the query layer implements it.
// Definitions that are handed no factory keep their sources uncompiled (and expression
// index specifications then fail).
class TVdbExpressionFactory {
 public:
  virtual ~TVdbExpressionFactory() = default;

  // Compiles source, written in syntax, as an expression of a table of `level` whose
  // columns are `columns`, and prepares it against them. The result is compiled (it has
  // a result type). Answers nullptr when the factory does not handle the syntax (the
  // caller then keeps the source uncompiled where it may). Raises EVdbEngine for a
  // source that does not compile.
  virtual std::unique_ptr<TVdbCalculation> CreateCalculation(std::u16string_view source,
                                                             TVdbExpressionSyntax syntax,
                                                             int16_t level,
                                                             const TVdbColumnDefs& columns) = 0;
  // The same for a search condition; the result's IsCompiled is true.
  virtual std::unique_ptr<TVdbCondition> CreateCondition(std::u16string_view source,
                                                         TVdbExpressionSyntax syntax, int16_t level,
                                                         const TVdbColumnDefs& columns) = 0;
};

}  // namespace vdb
