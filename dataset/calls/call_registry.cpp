/*
 * Keeps the call layer's per-session state and its cursors in two maps, one keyed by session
 * handle and one by table handle, both guarded by a single mutex. AddCursor files each cursor
 * under its own TableHdl together with its session's handle. Cursor only lends a pointer, while
 * TakeCursor and ForgetSession hand ownership back, so the caller destroys those cursors after the
 * lock is released. Status turns a negative engine result into a status code.
 */
#include "dataset/calls/call_registry.h"

#include <algorithm>

namespace vdb::calls {

TCallRegistry& TCallRegistry::Instance() {
  static TCallRegistry registry;
  return registry;
}

TVdbLocalSession* TCallRegistry::Session(int16_t sessionHdl) {
  if (!TSessionList::ValidSessionHdl(sessionHdl)) return nullptr;
  return dynamic_cast<TVdbLocalSession*>(TSessionList::Instance().GetSession(sessionHdl));
}

TSessionState TCallRegistry::State(int16_t sessionHdl) {
  const std::lock_guard lock(FLock);
  const auto found = FSessions.find(sessionHdl);
  // A session with no stored state gets a default TSessionState, and no entry is inserted for it.
  return found == FSessions.end() ? TSessionState{} : found->second;
}

void TCallRegistry::SetState(int16_t sessionHdl, const TSessionState& state) {
  const std::lock_guard lock(FLock);
  FSessions[sessionHdl] = state;
}

void TCallRegistry::AddCursor(int16_t sessionHdl, std::unique_ptr<TVdbCursor> cursor) {
  const std::lock_guard lock(FLock);
  const int32_t handle = cursor->TableHdl();
  // If a cursor is already registered under the same table handle, it is replaced, and the old
  // cursor is destroyed here while the lock is held.
  FCursors[handle] = {sessionHdl, std::move(cursor)};
}

TVdbCursor* TCallRegistry::Cursor(int32_t tableHdl, int16_t* sessionHdl) {
  const std::lock_guard lock(FLock);
  const auto found = FCursors.find(tableHdl);
  if (found == FCursors.end()) return nullptr;
  if (sessionHdl != nullptr) *sessionHdl = found->second.SessionHdl;
  return found->second.Cursor.get();
}

std::unique_ptr<TVdbCursor> TCallRegistry::TakeCursor(int32_t tableHdl) {
  const std::lock_guard lock(FLock);
  const auto found = FCursors.find(tableHdl);
  if (found == FCursors.end()) return nullptr;
  std::unique_ptr<TVdbCursor> cursor = std::move(found->second.Cursor);
  FCursors.erase(found);
  return cursor;
}

std::vector<std::unique_ptr<TVdbCursor>> TCallRegistry::ForgetSession(int16_t sessionHdl) {
  const std::lock_guard lock(FLock);
  std::vector<std::unique_ptr<TVdbCursor>> cursors;
  // erase returns the following iterator, so the loop advances by hand only when it keeps an
  // entry.
  for (auto it = FCursors.begin(); it != FCursors.end();) {
    if (it->second.SessionHdl == sessionHdl) {
      cursors.push_back(std::move(it->second.Cursor));
      it = FCursors.erase(it);
    } else {
      ++it;
    }
  }
  FSessions.erase(sessionHdl);
  return cursors;
}

int Status(const TVdbServices& services, int32_t result, int fallback) {
  if (result >= 0) return result;
  const int code = services.LastErrorCode();
  // A mapping happens only when the last error is exactly the negated result. For example, -35
  // with last error 35 goes through VdbStatusOfEngineError, but -35 with any other last error, or
  // with none, is returned unchanged.
  if (code != 0 && code == -result) return VdbStatusOfEngineError(code, fallback);
  return result;
}

}  // namespace vdb::calls
