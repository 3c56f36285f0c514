#pragma once

// Test helpers for the definitions: a fake expression compiler and short column makers.

#include <memory>
#include <string>
#include <string_view>

#include "engine/definitions/calculation.h"
#include "engine/definitions/column_defs.h"
#include "engine/definitions/column_validation.h"
#include "engine/types/data_type.h"
#include "platform/os/text.h"
#include "storage/errors/engine_error.h"

namespace vdb::testing {

// A compiled calculation of the fake language; the same text (letter case ignored) is
// the same calculation.
class TFakeCalculation : public TVdbCalculation {
 public:
  TFakeCalculation(std::u16string source, TVdbExpressionSyntax syntax, const TVdbDataType* type)
      : TVdbCalculation(std::move(source), syntax, type) {}
  bool IsSame(const TVdbCalculation& other) const override {
    return other.IsCompiled() && kx::SameTextAscii(GetSource(), other.GetSource());
  }
  std::unique_ptr<TVdbCalculation> Clone() const override {
    return std::make_unique<TFakeCalculation>(GetSource(), GetSyntax(), GetResultType());
  }
};

class TFakeCondition : public TVdbCondition {
 public:
  using TVdbCondition::TVdbCondition;
  bool IsCompiled() const override { return true; }
  std::unique_ptr<TVdbCondition> Clone() const override {
    return std::make_unique<TFakeCondition>(GetSource(), GetSyntax());
  }
};

// Understands only the query language, and in it: a column name (its value), LEN(column)
// (an Integer) and MEMO (a memo). Anything else fails with error 25. The procedural
// language is not handled (nullptr).
class TFakeFactory : public TVdbExpressionFactory {
 public:
  std::unique_ptr<TVdbCalculation> CreateCalculation(std::u16string_view source,
                                                     TVdbExpressionSyntax syntax, int16_t level,
                                                     const TVdbColumnDefs& columns) override {
    ++Calls;
    if (syntax != tesVelmoraSQL) return nullptr;
    const TVdbDataType* type = nullptr;
    if (kx::SameTextAscii(source, u"MEMO")) {
      type = TVdbDataType::GetDataType(dtMemo, false, level);
    } else if (source.size() > 5 && kx::SameTextAscii(source.substr(0, 4), u"LEN(") &&
               source.back() == u')' && columns.Find(source.substr(4, source.size() - 5)) >= 0) {
      type = TVdbDataType::GetDataType(dtInteger, false, level);
    } else if (const int position = columns.Find(source); position >= 0) {
      type = columns.At(position).GetDataType();
    }
    if (type == nullptr) VdbRaise(25, {source});
    return std::make_unique<TFakeCalculation>(std::u16string(source), syntax, type);
  }
  std::unique_ptr<TVdbCondition> CreateCondition(std::u16string_view source,
                                                 TVdbExpressionSyntax syntax, int16_t /*level*/,
                                                 const TVdbColumnDefs& /*columns*/) override {
    ++Calls;
    if (source == u"ERR") VdbRaise(7, {source});
    return std::make_unique<TFakeCondition>(std::u16string(source), syntax);
  }

  int Calls = 0;
};

// Column requests in one line, under the short names the tests use.
inline TVdbColumnRequest Column(std::u16string name, int16_t type, uint32_t options = 0) {
  return ColumnRequest(std::move(name), type, options);
}
inline TVdbColumnRequest StringColumn(std::u16string name, int32_t maxLength,
                                      int16_t type = dtString, uint32_t options = 0) {
  return TextColumnRequest(std::move(name), maxLength, type, options);
}

}  // namespace vdb::testing
