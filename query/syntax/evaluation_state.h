#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/types/data_value.h"

namespace vdb {

class TVdbExpressionContext;

// What an aggregate (COUNT, SUM, AVG, MIN, MAX, FIRST, LAST) has taken in since it was
// last reset: the rows counted, the sums, and the value MIN, MAX, FIRST and LAST keep.
struct TVdbAggregateAccu {
  int64_t Count = 0;
  double Sum = 0;
  int64_t IntegerSum = 0;
  bool HasValue = false;
  TVdbDataValue Value;

  void Reset();
};

// The places evaluating a prepared tree writes to, counted while the tree is prepared:
// every node that needs scratch takes numbers of its own here (values, argument lists of
// function calls, aggregate accumulators). A state for the tree has this many of each.
struct TVdbEvalLayout {
  int Values = 0;
  int Arguments = 0;
  int Aggregates = 0;

  // The first of count new places of each kind.
  int TakeValues(int count = 1);
  int TakeArguments(int count);
  int TakeAggregate();
};

// The state of one run over a prepared tree: the scratch values of its nodes, the argument
// lists of its function calls, the accumulators of its aggregates, and the context whose
// current records its columns read (the context the tree was prepared against, or one
// with the same tables in the same slots; null when no columns are in reach).
//
// A prepared tree is only read while it is evaluated; everything an evaluation writes is
// here. So one tree may be evaluated by several runs at once, each with a state of its
// own (a state serves one thread at a time). Made once per run, never per record.
class TVdbEvalState {
 public:
  TVdbEvalState(const TVdbEvalLayout& layout, TVdbExpressionContext* context);
  ~TVdbEvalState();
  TVdbEvalState(TVdbEvalState&&) noexcept;
  TVdbEvalState& operator=(TVdbEvalState&&) noexcept;
  TVdbEvalState(const TVdbEvalState&) = delete;
  TVdbEvalState& operator=(const TVdbEvalState&) = delete;

  TVdbExpressionContext* Context() const { return FContext; }
  // Whether the state has room for every place of a tree of that layout.
  bool Fits(const TVdbEvalLayout& layout) const;

  // The places the nodes took while they were prepared; valid while the state lives.
  TVdbDataValue& Value(int slot) { return FValues[static_cast<size_t>(slot)]; }
  std::span<const TVdbDataValue*> Arguments(int first, size_t count) {
    return std::span<const TVdbDataValue*>(FArguments).subspan(static_cast<size_t>(first), count);
  }
  TVdbAggregateAccu& Aggregate(int slot) { return FAggregates[static_cast<size_t>(slot)]; }

 private:
  TVdbExpressionContext* FContext;
  std::vector<TVdbDataValue> FValues;
  std::vector<const TVdbDataValue*> FArguments;
  std::vector<TVdbAggregateAccu> FAggregates;
};

}  // namespace vdb
