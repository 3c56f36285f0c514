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
  // Values are read through the accessors (CurrentRecord, GetValue), never cached between
  // calls: an accessor testing a candidate for its filter makes it its current record
  // just for the call.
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

// An equate join between two relations of a context: each detail column equals the
// master column at its place (column numbers from 1).
struct TVdbEquateLink {
  int MasterRltnIdx = 0;
  std::vector<int> MasterColumns;
  int DetailRltnIdx = 0;
  std::vector<int> DetailColumns;
};

// Walks links between relations: the part of the query executor a detail cursor needs. The
// query layer implements it.
class TVdbLinkExecutor {
 public:
  virtual ~TVdbLinkExecutor() = default;
  // With the master fixed at record masterRecNo, appends to recNos every detail record
  // whose link columns equal the master record's (compared as the detail column's type
  // compares; a null master value matches nothing), in the order found: the order of an
  // index of the detail whose leading columns are the link's detail columns when there is
  // one, else record-number order. `context` holds an accessor for both slots (they are
  // moved). The caller holds read locks on both tables. Raises EVdbEngine.
  virtual void CollectLinkedRecords(TVdbAccessorSet& context, const TVdbEquateLink& link,
                                    int32_t masterRecNo, std::vector<int32_t>& recNos) = 0;
};

// What the query layer offers the layers below it: compiling conditions and calculations
// over accessors, and walking links. A session's services hold one (borrowed); without
// it, every request for a condition or a link fails.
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
  // The link walker (borrowed, lives as long as these services); null when not offered.
  virtual TVdbLinkExecutor* LinkExecutor() { return nullptr; }
};

}  // namespace vdb
