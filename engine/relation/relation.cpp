/*
 * Keeps the relation's last-error state, turns engine exceptions raised during column access into
 * negated error codes, and tells registered listeners of committed changes. Each column setter or
 * getter clears the error first, then records a caught EVdbNumberExpected with its argument, or
 * any other EVdbEngine without one. Listeners are kept once each, in the order they were added,
 * and are not told anything while the disable count is positive.
 */
#include "engine/relation/relation.h"

#include <algorithm>

namespace vdb {

TVdbRelation::~TVdbRelation() = default;

int TVdbRelation::SetLastError(int code, std::u16string message, std::u16string argument) {
  FLastError = code;
  FLastErrorMessage = std::move(message);
  FLastErrorArgument = std::move(argument);
  // For example, code 55 is answered as -55.
  return -code;
}

void TVdbRelation::ClearLastError() {
  FLastError = 0;
  FLastErrorMessage.clear();
  FLastErrorArgument.clear();
}

template <typename Op>
int TVdbRelation::RunColumnAccess(Op&& op) {
  ClearLastError();
  try {
    return op();
  } catch (const EVdbNumberExpected& e) {
    return SetLastError(e.Code(), e.Message(), e.Argument());
  } catch (const EVdbEngine& e) {
    return SetLastError(e.Code(), e.Message());
  }
}

int TVdbRelation::SetAsStringA(uint8_t* record, int columnNo, std::string_view text) {
  return RunColumnAccess([&] {
    ColumnAccess().SetAsStringA(record, columnNo, text);
    return 0;
  });
}

int TVdbRelation::SetAsStringW(uint8_t* record, int columnNo, std::u16string_view text) {
  return RunColumnAccess([&] {
    ColumnAccess().SetAsStringW(record, columnNo, text);
    return 0;
  });
}

int TVdbRelation::GetAsStringW(const uint8_t* record, int columnNo, std::u16string& text) {
  return RunColumnAccess(
      [&] { return ColumnAccess().GetAsStringW(record, columnNo, text) ? 1 : 0; });
}

void TVdbRelation::AddListener(TVdbRecordListener* listener) {
  // A listener added twice is kept once, so it is told once per change.
  if (std::ranges::find(FListeners, listener) == FListeners.end()) FListeners.push_back(listener);
}

void TVdbRelation::RemoveListener(TVdbRecordListener* listener) {
  std::erase(FListeners, listener);
}

void TVdbRelation::Notify(TVdbRecordChange change, int32_t recNo, int32_t movedFrom) {
  if (FNotificationDisableCount > 0) return;
  // A listener may remove itself (or another) while being told.
  const std::vector<TVdbRecordListener*> listeners = FListeners;
  for (TVdbRecordListener* listener : listeners) {
    // A listener removed during an earlier callback is skipped, and one added during a callback is
    // first told of the next change.
    if (std::ranges::find(FListeners, listener) != FListeners.end()) {
      listener->RecordChanged(*this, change, recNo, movedFrom);
    }
  }
}

bool TVdbRelation::EditedByListener(int32_t recNo, const TVdbRecordListener* excluded) const {
  return std::ranges::any_of(FListeners, [&](const TVdbRecordListener* listener) {
    return listener != excluded && listener->EditsRecord(recNo);
  });
}

}  // namespace vdb
