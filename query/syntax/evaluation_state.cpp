/*
 * Counts the scratch places a prepared tree needs and builds a run's state with that many of each.
 * Each Take call returns the first index of a fresh block and moves the counter past it, so a
 * state built from the final layout, or one that Fits it, holds every index taken.
 */
#include "query/syntax/evaluation_state.h"

namespace vdb {

void TVdbAggregateAccu::Reset() {
  Count = 0;
  Sum = 0;
  IntegerSum = 0;
  HasValue = false;
  Value.Release();
}

// Example: with Values at 3, TakeValues(2) returns 3 and leaves Values at 5.
int TVdbEvalLayout::TakeValues(int count) {
  const int first = Values;
  Values += count;
  return first;
}

int TVdbEvalLayout::TakeArguments(int count) {
  const int first = Arguments;
  Arguments += count;
  return first;
}

int TVdbEvalLayout::TakeAggregate() {
  return Aggregates++;
}

TVdbEvalState::TVdbEvalState(const TVdbEvalLayout& layout, TVdbExpressionContext* context)
    : FContext(context),
      FValues(static_cast<size_t>(layout.Values)),
      FArguments(static_cast<size_t>(layout.Arguments), nullptr),
      FAggregates(static_cast<size_t>(layout.Aggregates)) {}

TVdbEvalState::~TVdbEvalState() = default;
TVdbEvalState::TVdbEvalState(TVdbEvalState&&) noexcept = default;
TVdbEvalState& TVdbEvalState::operator=(TVdbEvalState&&) noexcept = default;

bool TVdbEvalState::Fits(const TVdbEvalLayout& layout) const {
  return FValues.size() >= static_cast<size_t>(layout.Values) &&
         FArguments.size() >= static_cast<size_t>(layout.Arguments) &&
         FAggregates.size() >= static_cast<size_t>(layout.Aggregates);
}

}  // namespace vdb
