/*
 * Chooses, for one table slot of a prepared condition, an index and the key range to scan it by.
 * Rating walks only the AND-ed predicates and turns each comparison of one of the slot's columns
 * with a constant, or with a column of another slot, into a rating that carries prepared copies of
 * its bound expressions; Add merges these per column and joined slot. FindBestIndex scores each
 * index by the ratings of its leading key columns against an ideal built from the two best
 * columns. CalculateIndexBounds evaluates the chosen bounds into two records and builds keys from
 * them. The first call that needs the ratings computes them, through FRated.
 */
#include "query/binding/index_choice.h"

#include <algorithm>

#include "engine/relation/base_table.h"
#include "engine/types/string_type.h"
#include "engine/types/type_errors.h"
#include "query/functions/sql_function.h"

namespace vdb {

namespace {

// 2147483647 is the largest int32 value, so the upper key sorts after, and the lower key (record
// 1) at or before, every record whose key items equal the bounds.
constexpr int32_t kLowerRecordNo = 1;
constexpr int32_t kUpperRecordNo = 2147483647;

// The operator a NOT turns the predicate into, or tcoNone when there is none.
TVdbComparisonOperator Negated(TVdbComparisonOperator op) {
  // tcoEqualNull and every operator not listed give tcoNone, which RatingOfOperator rates 0, so a
  // negated predicate of that kind bounds nothing.
  switch (op) {
    case tcoEqual:
      return tcoUnequal;
    case tcoUnequal:
      return tcoEqual;
    case tcoLess:
      return tcoGreaterOrEqual;
    case tcoLessOrEqual:
      return tcoGreater;
    case tcoGreater:
      return tcoLessOrEqual;
    case tcoGreaterOrEqual:
      return tcoLess;
    case tcoIsNull:
      return tcoIsNotNull;
    case tcoIsNotNull:
      return tcoIsNull;
    default:
      return tcoNone;
  }
}

// The operator with its sides exchanged.
TVdbComparisonOperator Mirrored(TVdbComparisonOperator op) {
  // Used when the constant or the other slot's column is on the left: 5 < x becomes x > 5, so the
  // rated column can be treated as the left operand.
  switch (op) {
    case tcoLess:
      return tcoGreater;
    case tcoGreater:
      return tcoLess;
    case tcoLessOrEqual:
      return tcoGreaterOrEqual;
    case tcoGreaterOrEqual:
      return tcoLessOrEqual;
    default:
      return op;
  }
}

// How narrow a predicate's range is: an equality fixes the key item, and a closed comparison beats
// an open one; 0 (unequal, IS NULL, IS NOT NULL and others) means the predicate gives no range.
int16_t RatingOfOperator(TVdbComparisonOperator op) {
  switch (op) {
    case tcoEqual:
    case tcoEqualNull:
      return 4;
    case tcoLike:
      return 3;
    case tcoLessOrEqual:
    case tcoGreaterOrEqual:
      return 2;
    case tcoLess:
    case tcoGreater:
      return 1;
    default:
      return 0;
  }
}

// Columns of these types are left out of the ideal key in FindBestIndex, so their ratings do not
// raise the score an index has to beat.
bool CanIndex(int16_t columnType) {
  return columnType != dtMemo && columnType != dtBlob && columnType != dtRelation &&
         columnType != dtWideMemo;
}

}  // namespace

TVdbIndexChoice::TVdbIndexChoice(TVdbSearchCondition& condition, int rltnIdx, TVdbBaseTable& table,
                                 TVdbPrepareEnv env)
    : FCondition(condition), FTable(table), FEnv(std::move(env)) {
  FRatings.RltnIdx = rltnIdx;
}

TVdbIndexChoice::~TVdbIndexChoice() = default;

// ---- ratings ----

void TVdbIndexChoice::CalculateFieldRatings() {
  FRated = true;
  FRatings.FieldRatings.clear();
  RateFactors(FCondition);
}

void TVdbIndexChoice::RateFactors(TVdbSearchCondition& condition) {
  // With an OR at this level a record can match through a branch that says nothing of a column, so
  // no column's range would hold every match.
  if (condition.Rest() != nullptr) return;  // an OR at the top: no column is bound
  for (TVdbBooleanTerm* term = &condition.BooleanTerm(); term != nullptr; term = term->Rest()) {
    TVdbBooleanFactor& factor = term->BooleanFactor();
    // A parenthesised condition is rated only without NOT: NOT (a > 1 AND b > 2) holds where a is
    // small, so it bounds neither column.
    if (factor.Condition() != nullptr) {
      if (!factor.IsNot()) RateFactors(*factor.Condition());
    } else if (!factor.IsSubQueryPredicate()) {
      RatePredicate(factor);
    }
  }
}

void TVdbIndexChoice::RatePredicate(TVdbBooleanFactor& factor) {
  TVdbComparisonOperator op = factor.Operator();
  const TVdbSimpleFactor* leftColumn = factor.Left()->SingleColumn();
  const bool leftOurs = leftColumn != nullptr && leftColumn->RltnPos() == FRatings.RltnIdx;
  if (op == tcoBetween) {
    // RightEx holds the lower end and Right the upper one: x BETWEEN 1 AND 5 rates x >= 1 (2), and
    // Add then merges x <= 5 into that entry, leaving one entry rated 3 with both bounds.
    if (factor.IsNot() || !leftOurs || !factor.RightEx()->IsConstant()) return;
    Rate(*leftColumn, tcoGreaterOrEqual, *factor.RightEx(), 0);
    if (factor.Right()->IsConstant()) Rate(*leftColumn, tcoLessOrEqual, *factor.Right(), 0);
    return;
  }
  if (op == tcoLike) {
    if (!factor.IsNot() && leftOurs && factor.Right()->IsConstant()) {
      RateLike(*leftColumn, *factor.Right(), factor.LikeEscapeChar());
    }
    return;
  }
  // NOT x < 5 is rated as x >= 5; an operator with no opposite becomes tcoNone and stops below.
  if (factor.IsNot()) op = Negated(op);
  if (RatingOfOperator(op) == 0 || factor.Right() == nullptr) return;
  TVdbExpression& right = *factor.Right();
  const TVdbSimpleFactor* rightColumn = right.SingleColumn();
  const bool rightOurs = rightColumn != nullptr && rightColumn->RltnPos() == FRatings.RltnIdx;
  // Four shapes are rated: column op constant, constant op column (mirrored), and either order of
  // this slot's column against another slot's column, which records that slot as JoinedRltnIdx.
  // Two columns of this slot give nothing.
  if (leftOurs && right.IsConstant()) {
    Rate(*leftColumn, op, right, 0);
  } else if (rightOurs && factor.Left()->IsConstant()) {
    Rate(*rightColumn, Mirrored(op), *factor.Left(), 0);
  } else if (leftOurs && rightColumn != nullptr && !rightOurs) {
    Rate(*leftColumn, op, right, rightColumn->RltnPos());
  } else if (rightOurs && leftColumn != nullptr && !leftOurs) {
    Rate(*rightColumn, Mirrored(op), *factor.Left(), leftColumn->RltnPos());
  }
}

std::unique_ptr<TVdbExpression> TVdbIndexChoice::PreparedCopy(const TVdbExpression& bound,
                                                              const TVdbSimpleFactor& column) {
  // Prepared beside a copy of the column, so that a literal takes the column's type as it
  // does in the condition.
  auto columnExpression = TVdbExpression::FromFactor(
      std::make_unique<TVdbSimpleFactor>(sftColumn, column.ColumnNameOrLiteral()));
  columnExpression->Prepare(FEnv);
  // Only the clone is prepared, so the condition's own tree is left as it was, and each rating
  // owns its copies.
  std::unique_ptr<TVdbExpression> copy = bound.Clone();
  copy->Prepare(FEnv, columnExpression.get());
  return copy;
}

void TVdbIndexChoice::Rate(const TVdbSimpleFactor& column, TVdbComparisonOperator op,
                           TVdbExpression& other, int joinedRltnIdx) {
  TVdbFieldRating rating;
  rating.FieldNo = static_cast<int16_t>(column.FieldNo());
  rating.JoinedRltnIdx = joinedRltnIdx;
  rating.Rating = RatingOfOperator(op);
  rating.IsFixed = op == tcoEqual || op == tcoEqualNull;
  // An equality fills both ends from two separate copies, because each bound is owned on its own.
  // < and <= give only an upper bound, > and >= only a lower one; both act as inclusive in the
  // key, which is enough because the condition is evaluated again on every record.
  switch (op) {
    case tcoEqual:
    case tcoEqualNull:
      rating.LowerBound = PreparedCopy(other, column);
      rating.UpperBound = PreparedCopy(other, column);
      break;
    case tcoLess:
    case tcoLessOrEqual:
      rating.UpperBound = PreparedCopy(other, column);
      break;
    default:
      rating.LowerBound = PreparedCopy(other, column);
      break;
  }
  Add(std::move(rating));
}

void TVdbIndexChoice::RateLike(const TVdbSimpleFactor& column, TVdbExpression& pattern,
                               char16_t escape) {
  // Only a pattern whose start is known helps: not one that begins with "%".
  const TVdbSimpleFactor* literal = pattern.BareOperand();
  if (literal == nullptr || !literal->IsLiteral()) return;
  // The range of a prefix holds what begins with it only under the engine collation: a
  // system locale's collation joins letters ("ly" in Hungarian is one letter), so there
  // "Gulyás" does not sort as beginning with "Gul" although LIKE 'Gul%' matches it.
  const TVdbDataType* type = column.ColumnRef().DataType;
  if (type == nullptr || !type->IsStringType() ||
      !static_cast<const TVdbStringType*>(type)->GetCollation().IsEngine()) {
    return;
  }
  const std::u16string& text = literal->ColumnNameOrLiteral();
  if (!text.empty() && text.front() == u'%') return;
  // Each bound is a call of sftLikeLower or sftLikeUpper over a clone of the pattern, with the
  // LIKE's escape character, so the bound is worked out from the pattern when it is computed.
  auto bound = [&](TFunctionId id) {
    auto function = std::make_unique<TSqlStdFunction>(id);
    function->SetEscapeChar(escape);
    function->Arguments().push_back(pattern.Clone());
    return TVdbExpression::FromFactor(std::make_unique<TVdbSimpleFactor>(std::move(function)));
  };
  TVdbFieldRating rating;
  rating.FieldNo = static_cast<int16_t>(column.FieldNo());
  rating.Rating = 3;
  rating.LowerBound = PreparedCopy(*bound(sftLikeLower), column);
  rating.UpperBound = PreparedCopy(*bound(sftLikeUpper), column);
  Add(std::move(rating));
}

// Keeps one entry per column and joined slot. An entry with only one end takes the missing end
// from a rating that has only that end, and is then rated 3: x >= 1 (2) followed by x < 9 (1)
// gives one entry from 1 to 9 rated 3. Otherwise a higher rating replaces the entry and an equal
// or lower one is dropped, so x > 1 followed by x > 3 keeps x > 1, a wider range that still holds
// every match.
void TVdbIndexChoice::Add(TVdbFieldRating rating) {
  for (TVdbFieldRating& entry : FRatings.FieldRatings) {
    if (entry.FieldNo != rating.FieldNo || entry.JoinedRltnIdx != rating.JoinedRltnIdx) continue;
    const bool entryOneSided = (entry.LowerBound == nullptr) != (entry.UpperBound == nullptr);
    const bool supplies =
        entryOneSided &&
        ((entry.LowerBound == nullptr && rating.LowerBound && rating.UpperBound == nullptr) ||
         (entry.UpperBound == nullptr && rating.UpperBound && rating.LowerBound == nullptr));
    if (supplies) {
      if (!entry.LowerBound) entry.LowerBound = std::move(rating.LowerBound);
      if (!entry.UpperBound) entry.UpperBound = std::move(rating.UpperBound);
      entry.Rating = 3;
    } else if (rating.Rating > entry.Rating) {
      entry = std::move(rating);
    }
    return;
  }
  FRatings.FieldRatings.push_back(std::move(rating));
}

// A column can have one entry per joined slot (0 for constants); the highest positive rating wins,
// and a tie goes to the earliest entry.
const TVdbFieldRating* TVdbIndexChoice::RatingOf(int fieldNo) const {
  const TVdbFieldRating* best = nullptr;
  for (const TVdbFieldRating& entry : FRatings.FieldRatings) {
    if (entry.FieldNo == fieldNo && entry.Rating > 0 &&
        (best == nullptr || entry.Rating > best->Rating)) {
      best = &entry;
    }
  }
  return best;
}

// ---- choosing the index ----

int TVdbIndexChoice::Score(int indexNo, bool& reverse) const {
  // Sums the ratings of the index's leading key columns, stopping at the first unrated one, with
  // weights 100, 50, 25 and so on, halved by integer division. With A rated 4 and B rated 2, an
  // index on (A, B) scores 400 + 100 = 500 and one on (B, A) scores 200 + 200 = 400. The first
  // part's direction sets reverse.
  const TVdbIndexDefinition& def = FTable.Index(indexNo).File().IndexDef();
  reverse = false;
  if (def.IsCalculated) return 0;
  int score = 0;
  int weight = 100;
  for (size_t level = 0; level < def.Parts.size(); ++level) {
    const TVdbFieldRating* rating = RatingOf(def.Parts[level].ColumnNo);
    if (rating == nullptr) break;
    if (level == 0) {
      reverse = def.Parts[0].Descending;
    } else if (!def.Parts[0].Descending && def.Parts[level].Descending) {
      return 0;
    }
    score += weight * rating->Rating;
    weight /= 2;
  }
  return score;
}

void TVdbIndexChoice::KeepJoinsWith(const std::vector<int>& earlier) {
  if (!FRated) CalculateFieldRatings();
  // Drops ratings that join to a slot not listed in earlier; constant ratings (JoinedRltnIdx 0)
  // stay.
  std::erase_if(FRatings.FieldRatings, [&](const TVdbFieldRating& rating) {
    return rating.JoinedRltnIdx != 0 &&
           std::find(earlier.begin(), earlier.end(), rating.JoinedRltnIdx) == earlier.end();
  });
}

int TVdbIndexChoice::FindBestIndex(bool& reverse) {
  reverse = false;
  if (!FRated) CalculateFieldRatings();
  // The ideal key: the two best rated columns that can be indexed.
  std::vector<const TVdbFieldRating*> ranked;
  for (const TVdbFieldRating& entry : FRatings.FieldRatings) {
    const TVdbColumnDef* column = FTable.ColumnDefs().ByNo(entry.FieldNo);
    if (entry.Rating > 0 && column != nullptr && CanIndex(column->GetColumnType()) &&
        RatingOf(entry.FieldNo) == &entry) {
      ranked.push_back(&entry);
    }
  }
  std::stable_sort(
      ranked.begin(), ranked.end(),
      [](const TVdbFieldRating* a, const TVdbFieldRating* b) { return a->Rating > b->Rating; });
  int ideal = 0;
  for (size_t i = 0; i < std::min<size_t>(ranked.size(), 2); ++i) {
    ideal += (i == 0 ? 100 : 50) * ranked[i]->Rating;
  }
  // An index must score more than half the ideal. With A rated 4 and B rated 2 the ideal is 400 +
  // 100 = 500 and the bar is 250: an index on B alone (200) loses to a record-number scan, while
  // one on A (400) is taken. A tie keeps the earlier index, and with no ratings every score is 0,
  // so the result is -1.
  int best = ideal / 2;
  int bestIndex = -1;
  for (int indexNo = 0; indexNo < FTable.IndexCount(); ++indexNo) {
    bool indexReverse = false;
    const int score = Score(indexNo, indexReverse);
    if (score > best) {
      best = score;
      bestIndex = indexNo;
      reverse = indexReverse;
    }
  }
  // No temporary index is made for a better key: a table cannot add an index while it is
  // open, so the scan goes in record-number order instead.
  if (best < 1 || bestIndex < 0) {
    reverse = false;
    return -1;
  }
  return bestIndex;
}

// ---- bounds ----

void TVdbIndexChoice::WriteBound(TVdbEvalState& state, uint8_t* record, int fieldNo,
                                 const TVdbExpression* bound, bool maximum) {
  const TVdbColumnDef& column = *FTable.ColumnDefs().ByNo(fieldNo);
  const TVdbDataType& type = *column.GetDataType();
  if (bound != nullptr) {
    try {
      const TVdbDataValue& value = bound->Compute(state, nullptr);
      const TVdbDataType& boundType = *bound->DataType();
      // A text with a NUL character has no place in a key: a string of NULs is the key of
      // the largest text, while comparisons pass NULs by. The range stays open there.
      if (!boundType.IsStringType() || boundType.IsNull(value) ||
          boundType.GetWideString(value).find(u'\0') == std::u16string::npos) {
        // The value goes in with the bound's own type, so SetValue has to fit it into the column's
        // type; a value it cannot hold raises and falls through to the open end below.
        FTable.ColumnAccess().SetValue(record, fieldNo, value, boundType);
        return;
      }
    } catch (const kx::Exception&) {
      // A bound the column cannot hold (out of its range): the range stays open there.
    }
  }
  uint8_t* bytes = record + column.GetPosition();
  TVdbDataValue value;
  // value refers to the column's bytes inside the record, so GetMinimum or GetMaximum writes the
  // open end there in place; a type with no such value raises, and the bytes are filled with 0x00
  // or 0xFF instead.
  type.SetReference(value, bytes);
  try {
    maximum ? type.GetMaximum(value) : type.GetMinimum(value);
  } catch (const EVdbDataTypeError&) {
    std::fill_n(bytes, type.GetDataSize(), maximum ? uint8_t{0xFF} : uint8_t{0});
  }
}

void TVdbIndexChoice::CalculateIndexBounds(int indexNo, std::vector<uint8_t>& lowerKey,
                                           std::vector<uint8_t>& upperKey) {
  if (!FRated) CalculateFieldRatings();
  const auto size = static_cast<size_t>(FTable.RecordSize());
  std::vector<uint8_t> lower(size, 0);
  std::vector<uint8_t> upper(size, 0);
  for (std::vector<uint8_t>* record : {&lower, &upper}) {
    const int result = FTable.InitRecord(record->data(), false);
    // A negative result is an error code, raised as EVdbEngine with its sign turned.
    if (result < 0) throw EVdbEngine(-result, FTable.LastErrorMessage());
  }
  // The bound expressions were prepared with FEnv: a state of its layout serves them.
  TVdbEvalState state(FEnv.Layout, FEnv.Context);
  for (const TVdbIndexPart& part : FTable.Index(indexNo).File().IndexDef().Parts) {
    const TVdbFieldRating* rating = RatingOf(part.ColumnNo);
    TVdbExpression* low = rating != nullptr ? rating->LowerBound.get() : nullptr;
    TVdbExpression* high = rating != nullptr ? rating->UpperBound.get() : nullptr;
    // A descending item orders from the largest value: its bounds change places.
    if (part.Descending) std::swap(low, high);
    // Where a bound is missing, an ascending part gets the type's minimum in the lower record and
    // its maximum in the upper one. For x <= 5 on a descending part, 5 goes into the lower record
    // and the minimum into the upper one, because the scan runs from large to small.
    WriteBound(state, lower.data(), part.ColumnNo, low, part.Descending);
    WriteBound(state, upper.data(), part.ColumnNo, high, !part.Descending);
  }
  const auto keySize = static_cast<size_t>(FTable.Index(indexNo).File().IndSize());
  lowerKey.assign(keySize, 0);
  upperKey.assign(keySize, 0);
  for (auto [record, key, recNo] : {std::tuple{&lower, &lowerKey, kLowerRecordNo},
                                    std::tuple{&upper, &upperKey, kUpperRecordNo}}) {
    // CalcIndexInfo builds the key of indexNo from the record and the record number, into a buffer
    // of the index's key size.
    const int32_t result = FTable.CalcIndexInfo(indexNo, recNo, record->data(), *key);
    if (result < 0) throw EVdbEngine(-result, FTable.LastErrorMessage());
  }
}

}  // namespace vdb
