// The statement calls: SQL text run through a statement of a session.
#include <memory>
#include <mutex>
#include <vector>

#include "dataset/calls/call_registry.h"
#include "dataset/calls/engine_calls.h"
#include "engine/cursor/cursor.h"
#include "query/statements/statement.h"

namespace vdb {

namespace {

using calls::Guarded;
using calls::TCallRegistry;

// The engine error code that RunStatement records, with the exception's text, when an operation
// throws.
constexpr int kExceptionError = 123;

// Every statement of the process, each with its session's handle; a handle is a place in
// the list plus 1. A freed place is taken again by the next statement.
class TStatementList {
 public:
  // The one list of the process, built on first use; the language runs that first construction
  // only once, even when threads race to it.
  static TStatementList& Instance() {
    static TStatementList list;
    return list;
  }

  // Takes the first place whose statement pointer is empty and appends only when there is none, so
  // handles stay small and a place freed by Take is reused. For example, with places [A, empty, C]
  // the new statement goes to index 1 and gets handle 2. A handle is never 0.
  int32_t Add(int16_t sessionHdl, std::unique_ptr<TVdbStatement> statement) {
    const std::lock_guard lock(FLock);
    for (size_t i = 0; i < FEntries.size(); ++i) {
      if (FEntries[i].Statement) {
        continue;
      }
      // Replacing the whole entry also overwrites the session handle that the freed place still
      // held.
      FEntries[i] = {sessionHdl, std::move(statement)};
      return static_cast<int32_t>(i) + 1;
    }
    FEntries.push_back({sessionHdl, std::move(statement)});
    return static_cast<int32_t>(FEntries.size());
  }

  // The statement of a handle (borrowed until VdbStmtDelete), or null.
  TVdbStatement* Find(int32_t stmtHdl, int16_t* sessionHdl = nullptr) {
    const std::lock_guard lock(FLock);
    // A freed place is still in range: it answers null through its empty pointer, but it still
    // writes the old session handle to *sessionHdl.
    if (stmtHdl < 1 || static_cast<size_t>(stmtHdl) > FEntries.size()) return nullptr;
    TEntry& entry = FEntries[static_cast<size_t>(stmtHdl - 1)];
    if (sessionHdl != nullptr) *sessionHdl = entry.SessionHdl;
    return entry.Statement.get();
  }

  // Moves ownership out and leaves the entry in the vector with an empty pointer, so the other
  // handles keep their places. A second Take of the same handle answers null.
  std::unique_ptr<TVdbStatement> Take(int32_t stmtHdl) {
    const std::lock_guard lock(FLock);
    if (stmtHdl < 1 || static_cast<size_t>(stmtHdl) > FEntries.size()) return nullptr;
    return std::move(FEntries[static_cast<size_t>(stmtHdl - 1)].Statement);
  }

 private:
  // The session handle is kept beside the statement so that VdbStmtCreateResultTableHdl can find
  // the session that registers the result cursor.
  struct TEntry {
    int16_t SessionHdl = 0;
    std::unique_ptr<TVdbStatement> Statement;
  };
  // The lock covers only the vector. A pointer returned by Find is used after the lock is
  // released.
  std::mutex FLock;
  std::vector<TEntry> FEntries;  // guarded by FLock
};

// A statement call: -104 for an unknown handle; else op(statement, services), whose
// exceptions are recorded as error 123 "Exception: %s" and answer -102.
template <typename Op>
int32_t RunStatement(int32_t stmtHdl, Op&& op) {
  int16_t sessionHdl = 0;
  TVdbStatement* statement = TStatementList::Instance().Find(stmtHdl, &sessionHdl);
  if (statement == nullptr) return vsInvalidStatementHandle;
  // The services come from the statement's own catalog, so the statement calls never look up the
  // session registry.
  TVdbServices& services = statement->Catalog().Services();
  // Only std::exception is caught. Other exceptions pass through to the caller.
  try {
    return op(*statement, services);
  } catch (const std::exception& error) {
    services.SetLastError(kExceptionError, {kx::FromUtf8(error.what())});
    return vsEngineFailure;
  }
}

}  // namespace

// The statement is bound to the session's catalog. The call answers a positive handle, or -105 for
// an unknown session (the test shows 99).
int32_t VdbSessCreateStatement(int16_t sessionHdl) {
  TVdbLocalSession* session = TCallRegistry::Session(sessionHdl);
  if (session == nullptr) return vsInvalidSessionHandle;
  return TStatementList::Instance().Add(sessionHdl,
                                        std::make_unique<TVdbStatement>(session->Catalog()));
}

int VdbStmtSetSqlText(int32_t stmtHdl, std::u16string_view text) {
  return RunStatement(stmtHdl, [&](TVdbStatement& statement, TVdbServices& services) {
    // Clearing first means the last error after a failure belongs to this call. SetText's own
    // status is passed through, for example -59 for a syntax error.
    services.ClearLastError();
    return statement.SetText(text);
  });
}

int VdbStmtSetCompat(int32_t stmtHdl, int16_t compat) {
  // Unlike the text, parameter and execute calls, this one leaves the last error as it is.
  return RunStatement(stmtHdl, [&](TVdbStatement& statement, TVdbServices&) {
    statement.SetCompat(compat);
    return 0;
  });
}

int VdbStmtAddParam(int32_t stmtHdl, std::u16string_view name, int16_t paramType,
                    int32_t paramSpec) {
  // The statement's status is passed through as is. The test shows -71 for a name that was already
  // added.
  return RunStatement(stmtHdl, [&](TVdbStatement& statement, TVdbServices&) {
    return statement.AddParameter(name, paramType, paramSpec);
  });
}

int VdbStmtSetParam(int32_t stmtHdl, std::u16string_view name, std::u16string_view text,
                    int32_t size) {
  // The test sets NULL by passing empty text with size -1.
  return RunStatement(stmtHdl, [&](TVdbStatement& statement, TVdbServices& services) {
    services.ClearLastError();
    return statement.SetParamValue(name, text, size);
  });
}

int VdbStmtSetParam(int32_t stmtHdl, std::u16string_view name, std::span<const uint8_t> bytes) {
  return RunStatement(stmtHdl, [&](TVdbStatement& statement, TVdbServices& services) {
    services.ClearLastError();
    return statement.SetParamBytes(name, bytes);
  });
}

int VdbStmtClearParams(int32_t stmtHdl) {
  return RunStatement(stmtHdl, [&](TVdbStatement& statement, TVdbServices&) {
    statement.ClearParams();
    return 0;
  });
}

int VdbStmtPrepare(int32_t stmtHdl, int cursorKind) {
  return RunStatement(stmtHdl, [&](TVdbStatement& statement, TVdbServices& services) {
    services.ClearLastError();
    // Kinds 0, 1 and 2 choose static, keyset and live cursors. Any other value keeps the cursor
    // type that was requested before.
    switch (cursorKind) {
      case 0:
        statement.SetRequestedCursorType(tctStatic);
        break;
      case 1:
        statement.SetRequestedCursorType(tctKeySet);
        break;
      case 2:
        statement.SetRequestedCursorType(tctLiveResult);
        break;
      default:
        break;
    }
    // Every negative Prepare result becomes -64, and the reason stays in the last error.
    return statement.Prepare() < 0 ? vsSqlNotPrepared : 0;
  });
}

int VdbStmtIsPrepared(int32_t stmtHdl) {
  return RunStatement(stmtHdl, [&](TVdbStatement& statement, TVdbServices&) {
    return statement.IsPrepared() ? 1 : 0;
  });
}

int VdbStmtExecute(int32_t stmtHdl) {
  return RunStatement(stmtHdl, [&](TVdbStatement& statement, TVdbServices& services) {
    services.ClearLastError();
    return statement.Execute();
  });
}

// This call does not use RunStatement, because it needs the session to build and register a
// cursor. Failures inside go through Guarded on the session's services, with -100 as the fallback.
int32_t VdbStmtCreateResultTableHdl(int32_t stmtHdl) {
  int16_t sessionHdl = 0;
  TVdbStatement* statement = TStatementList::Instance().Find(stmtHdl, &sessionHdl);
  if (statement == nullptr) return vsInvalidStatementHandle;
  TVdbLocalSession* session = TCallRegistry::Session(sessionHdl);
  if (session == nullptr) return vsInvalidSessionHandle;
  return Guarded(session->Services(), vsEngineError, [&]() -> int32_t {
    const int rltnIdx = statement->ResultRltnIdx();
    // A statement without a result relation answers 0 rather than a handle.
    if (rltnIdx <= 0) return 0;
    // The cursor stays owned here until it is registered. An early return destroys it.
    auto cursor = std::make_unique<TVdbCursor>(*session);
    const int32_t handle = cursor->Open(rltnIdx, u"ResultTable");
    if (handle <= 0) return handle;
    const uint8_t index = statement->ResultIndexNo();
    const TVdbBaseTable* table = session->Catalog().GetBaseTable(rltnIdx);
    // An index number of 128 or above, or one past the table's index count, leaves the cursor in
    // its default order.
    if (index < 128 && table != nullptr && index < table->IndexCount()) {
      if (const int result = cursor->SetIndex(table->Index(index).Name()); result < 0) {
        return result;
      }
    }
    // The cursor is registered under the statement's session, so VdbTableGetSession and
    // VdbTableDelete find it like any other table handle.
    TCallRegistry::Instance().AddCursor(sessionHdl, std::move(cursor));
    return handle;
  });
}

int VdbStmtGetErrorPos(int32_t stmtHdl, int32_t& row, int32_t& column) {
  return RunStatement(stmtHdl, [&](TVdbStatement& statement, TVdbServices&) {
    // The test shows rows and columns counted from 1 over the whole text: row 3, column 6.
    row = statement.LastErrorRow();
    column = statement.LastErrorCol();
    return 0;
  });
}

int VdbStmtUnprepare(int32_t stmtHdl) {
  return RunStatement(stmtHdl, [&](TVdbStatement& statement, TVdbServices&) {
    statement.Unprepare();
    return 0;
  });
}

int VdbStmtDelete(int32_t stmtHdl) {
  // The statement is destroyed when this function returns, outside the list's lock. A second
  // delete answers -104.
  std::unique_ptr<TVdbStatement> statement = TStatementList::Instance().Take(stmtHdl);
  return statement ? 0 : vsInvalidStatementHandle;
}

}  // namespace vdb
