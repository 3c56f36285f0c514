#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/definitions/calculation.h"
#include "engine/types/data_value.h"
#include "storage/errors/engine_error.h"

namespace vdb {

class TVdbAccessorSet;

// The three-valued result of a predicate or condition. Only TRUE lets a record pass.
enum TVdbTruth : uint8_t { tvFalse, tvTrue, tvUnknown };

// How a condition or calculation is prepared (a set of these bits).
enum TVdbPrepareOption : uint8_t {
  tpoLocalFormats = 0x01,     // literals and numbers follow the user's locale
  tpoCaseInsensitive = 0x02,  // text comparisons ignore case
  tpoUseJokers = 0x04,        // a trailing "*" in a compared string literal is a wildcard
  tpoNativeJokers = 0x08,
};
using TVdbPrepareOptions = uint8_t;

// The relation slots whose values decided a result.
using TVdbRltnIdxSet = std::set<int>;

// A search condition compiled against a context: the accessors of the tables it may refer
// to. It is evaluated for the current records of those accessors. The query layer
// implements it; cursors use it for filters, locates and marks.
class TVdbContextCondition : public TVdbCondition {
 public:
  // The context is borrowed and must outlive the condition.
  TVdbContextCondition(std::u16string source, TVdbExpressionSyntax syntax, TVdbAccessorSet& context)
      : TVdbCondition(std::move(source), syntax), FContext(context) {}

  TVdbAccessorSet& Context() const { return FContext; }

  // Parses and prepares the source against the context. Raises EVdbEngine with the
  // parser's or preparation's message (position included) for a text that does not
  // compile; the condition then stays unprepared.
  virtual void Prepare(TVdbPrepareOptions options) = 0;
  // Drops the prepared form.
  virtual void Unprepare() = 0;
  // The result for the current records of the context's accessors; `decidedBy` (when
  // given) receives the slots whose columns decided it. An empty source is TRUE. Raises
  // EVdbEngine 7 for a source that is not prepared, and the evaluation's own errors.
  virtual TVdbTruth Evaluate(TVdbRltnIdxSet* decidedBy = nullptr) = 0;
  // The index of slot rltnIdx's table to scan for the records the condition may accept,
  // with the keys bounding the scan (a bound whose record-number field is 0 is absent);
  // negative for a scan in record-number order.
  virtual int FindBestIndexAndBounds(int rltnIdx, std::vector<uint8_t>& lowerKey,
                                     std::vector<uint8_t>& upperKey) = 0;
  // As Evaluate, with `record` standing for slot rltnIdx's current record: a candidate that
  // an accessor's record filter hook is given while it walks. Raises EVdbEngine 187 when
  // the condition cannot do this.
  virtual TVdbTruth EvaluateRecord(int /*rltnIdx*/, const uint8_t* /*record*/,
                                   TVdbRltnIdxSet* /*decidedBy*/ = nullptr) {
    VdbRaise(187, {u"record evaluation"});
  }

 private:
  TVdbAccessorSet& FContext;
};

// A value expression compiled against a context, computed for the current records of
// its accessors. The query layer implements it.
class TVdbContextCalculation : public TVdbCalculation {
 public:
  using TVdbCalculation::TVdbCalculation;
  // The value for the current records; raises EVdbEngine for evaluation errors.
  virtual void Calculate(TVdbDataValue& value) = 0;
  // Parses and prepares the source against the context (as TVdbContextCondition::Prepare);
  // nothing for a calculation that needs no preparing.
  virtual void Prepare(TVdbPrepareOptions /*options*/) {}
  // The type of the values Calculate gives; known once prepared (nullptr before).
  virtual const TVdbDataType* ValueType() const { return GetResultType(); }
};

// What the query layer offers the layers below it: compiling conditions and calculations
// over accessors. A session's services hold one (borrowed); without it, every request for
// a condition fails.
class TVdbQueryServices {
 public:
  virtual ~TVdbQueryServices() = default;
  // A condition over `context` in `syntax`, not yet prepared; null for a syntax the
  // query layer does not handle.
  virtual std::unique_ptr<TVdbContextCondition> CreateCondition(std::u16string_view source,
                                                                TVdbExpressionSyntax syntax,
                                                                TVdbAccessorSet& context) = 0;
  // The same for a value expression.
  virtual std::unique_ptr<TVdbContextCalculation> CreateCalculation(std::u16string_view source,
                                                                    TVdbExpressionSyntax syntax,
                                                                    TVdbAccessorSet& context) = 0;
};

}  // namespace vdb
