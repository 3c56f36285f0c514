#pragma once

// The call layer's own plumbing: the sessions and cursors it hands out handles for, and
// how calls run at its boundary. Shared by the call layer's implementation files only.

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "dataset/calls/engine_calls.h"
#include "dataset/calls/status.h"
#include "engine/catalog/local_session.h"
#include "engine/cursor/cursor.h"
#include "platform/os/text.h"
#include "storage/errors/engine_error.h"

namespace vdb::calls {

// What the call layer keeps beside a session of the session list.
struct TSessionState {
  TVdbChangeNoticeProc ChangeNotice;
  int32_t ServerTimeout = 0;
  bool CaretSwitch = false;
};

// The sessions and cursors of the call layer. The cursors are owned here, each with the
// handle of its session. Lookups answer borrowed pointers: a cursor stays valid until
// VdbTableDelete or VdbSessDelete, which the session's single thread calls. Safe from any
// thread; no callback runs under its lock.
class TCallRegistry {
 public:
  static TCallRegistry& Instance();

  // The local session of a handle, or null.
  static TVdbLocalSession* Session(int16_t sessionHdl);
  // A copy of the session's state (a default one for a session not seen before).
  TSessionState State(int16_t sessionHdl);
  void SetState(int16_t sessionHdl, const TSessionState& state);

  void AddCursor(int16_t sessionHdl, std::unique_ptr<TVdbCursor> cursor);
  // The cursor of a table handle, or null; sessionHdl receives its session's handle.
  TVdbCursor* Cursor(int32_t tableHdl, int16_t* sessionHdl = nullptr);
  std::unique_ptr<TVdbCursor> TakeCursor(int32_t tableHdl);
  // Takes out a session's cursors (in the order they were made) and its state.
  std::vector<std::unique_ptr<TVdbCursor>> ForgetSession(int16_t sessionHdl);

 private:
  struct TCursorEntry {
    int16_t SessionHdl = 0;
    std::unique_ptr<TVdbCursor> Cursor;
  };

  std::mutex FLock;
  std::map<int16_t, TSessionState> FSessions;  // guarded by FLock
  std::map<int32_t, TCursorEntry> FCursors;    // guarded by FLock
};

// The status of an engine result: itself when not negative; for a negated engine error
// code (the session's last error is that code) the status that reports it
// (VdbStatusOfEngineError with fallback); any other negative value is a status code
// already (the cursor's -11, -15, -16, -19, -201).
int Status(const TVdbServices& services, int32_t result, int fallback);

// Runs a call at the layer's boundary with the session's services: the last error is
// cleared first; an engine exception is recorded as the last error and answered as its
// status (fallback unless VdbStatusOfEngineError names one); other exceptions are
// recorded as error 52 and answered as fallback.
template <typename Op>
int32_t Guarded(TVdbServices& services, int fallback, Op&& op) {
  try {
    services.ClearLastError();
    return Status(services, static_cast<int32_t>(op()), fallback);
  } catch (const EVdbEngine& e) {
    services.SetLastError(e);
    return VdbStatusOfEngineError(e.Code(), fallback);
  } catch (const std::exception& e) {
    services.SetLastError(52, {kx::FromUtf8(e.what())});
    return fallback;
  }
}

// A session call: -105 for an unknown handle, else op(session) guarded.
template <typename Op>
int32_t RunSession(int16_t sessionHdl, int fallback, Op&& op) {
  TVdbLocalSession* session = TCallRegistry::Session(sessionHdl);
  if (session == nullptr) return vsInvalidSessionHandle;
  return Guarded(session->Services(), fallback, [&] { return op(*session); });
}

// A relation call: as a session call, -17 for a handle that names no stored table.
template <typename Op>
int32_t RunRelation(int16_t sessionHdl, int16_t rltnHdl, int fallback, Op&& op) {
  return RunSession(sessionHdl, fallback, [&](TVdbLocalSession& session) -> int32_t {
    TVdbCatalog& catalog = session.Catalog();
    TVdbBaseTable* table = catalog.GetBaseTable(catalog.CalcRltnHdl(rltnHdl));
    if (table == nullptr) return vsInvalidRelationHandle;
    return op(session, *table);
  });
}

// A table call: -101 for an unknown table handle, else op(cursor) guarded with the
// cursor's session.
template <typename Op>
int32_t RunTable(int32_t tableHdl, int fallback, Op&& op) {
  TVdbCursor* cursor = TCallRegistry::Instance().Cursor(tableHdl);
  if (cursor == nullptr || !cursor->IsOpen()) return vsInvalidTableHandle;
  return Guarded(cursor->Session().Services(), fallback, [&] { return op(*cursor); });
}

}  // namespace vdb::calls
