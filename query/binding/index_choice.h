#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "query/syntax/syntax_tree.h"

namespace vdb {

class TVdbBaseTable;

// How well a condition lets one column of a table be searched through an index: its
// rating (4 for "=", 3 for LIKE with a literal start or a range with both ends, 2 for "<="
// and ">=", 1 for "<" and ">") and the expressions of the range's bounds (none where the
// range is open). JoinedRltnIdx names the other table of a column-to-column comparison (0
// for a constant).
struct TVdbFieldRating {
  int16_t FieldNo = 0;
  int JoinedRltnIdx = 0;
  int16_t Rating = 0;
  bool IsFixed = false;
  std::unique_ptr<TVdbExpression> LowerBound;
  std::unique_ptr<TVdbExpression> UpperBound;
};

// The ratings of the columns of one table.
struct TVdbTableRating {
  int RltnIdx = 0;
  std::vector<TVdbFieldRating> FieldRatings;
};

// Chooses the index through which a condition's matching records of one table can be
// read, and the keys that bound that scan. The condition is still evaluated on every
// record of the range: the range only has to hold all matching records.
//
// The condition must be prepared; env is what it was prepared with (the bound expressions
// are copies prepared alike).
class TVdbIndexChoice {
 public:
  TVdbIndexChoice(TVdbSearchCondition& condition, int rltnIdx, TVdbBaseTable& table,
                  TVdbPrepareEnv env);
  ~TVdbIndexChoice();

  // Rates the columns from the AND-ed predicates of the condition (none when it has an OR
  // at its top level).
  void CalculateFieldRatings();
  const TVdbTableRating& Ratings() const { return FRatings; }
  // The index of the table that serves the rated columns best (its position), or -1 for
  // a scan in record-number order; reverse tells that it serves them read backwards.
  // Rates the columns first when that was not done.
  int FindBestIndex(bool& reverse);
  // The keys that bound the scan of index indexNo: every key item takes the bound of its
  // column, or the type's minimum or maximum where there is none; record number 1 in the
  // lower key and 2147483647 in the upper one.
  void CalculateIndexBounds(int indexNo, std::vector<uint8_t>& lowerKey,
                            std::vector<uint8_t>& upperKey);

 private:
  void RateFactors(TVdbSearchCondition& condition);
  void RatePredicate(TVdbBooleanFactor& factor);
  void Rate(const TVdbSimpleFactor& column, TVdbComparisonOperator op, TVdbExpression& other,
            int joinedRltnIdx);
  void RateLike(const TVdbSimpleFactor& column, TVdbExpression& pattern, char16_t escape);
  void Add(TVdbFieldRating rating);
  std::unique_ptr<TVdbExpression> PreparedCopy(const TVdbExpression& bound,
                                               const TVdbSimpleFactor& column);
  const TVdbFieldRating* RatingOf(int fieldNo) const;
  int Score(int indexNo, bool& reverse) const;
  void WriteBound(TVdbEvalState& state, uint8_t* record, int fieldNo, const TVdbExpression* bound,
                  bool maximum);

  TVdbSearchCondition& FCondition;
  TVdbBaseTable& FTable;
  TVdbPrepareEnv FEnv;
  TVdbTableRating FRatings;
  bool FRated = false;
};

}  // namespace vdb
