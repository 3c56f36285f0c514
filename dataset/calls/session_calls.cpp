// Sessions: making and ending them, their settings, opening the database and its tables.
#include <unistd.h>

#include <algorithm>

#include "dataset/calls/call_registry.h"
#include "engine/catalog/catalog.h"
#include "platform/os/paths.h"
#include "platform/os/text.h"
#include "query/execution/query_layer_services.h"
#include "storage/pages/page_manager.h"

namespace vdb {
namespace {

using calls::RunSession;
using calls::TCallRegistry;
using calls::TSessionState;

// Private directory and station name are silently cut to this many characters.
constexpr size_t kMaxParamText = 255;
// Longer last-error messages are cut to this many characters, as the header says.
constexpr size_t kMaxErrorMessage = 255;
// The server timeout a session takes unless told otherwise (remote sessions only).
constexpr int32_t kDefaultServerTimeout = 30000;
// The engine answers these error codes negated; the calls below turn them into statuses.
constexpr int kFileNotFound = 37;
constexpr int kNoWriteAccess = 115;
constexpr int kTooManyTables = 94;
constexpr int kBadCredentials = 38;

// Any "@" anywhere in the text counts, so both the session and the database location forms are
// refused.
bool IsRemote(std::u16string_view location) {
  return location.find(u'@') != std::u16string_view::npos;
}

// Text within the limit comes back whole; an empty text gives an empty string.
std::u16string Cut(std::u16string_view text, size_t limit) {
  return std::u16string(text.substr(0, std::min(text.size(), limit)));
}

// Whether a shared database at the directory could keep its lock files there.
bool DirectoryWritable(const std::u16string& directory) {
  // access() with W_OK on the UTF-8 path; false both for a directory that cannot be written and
  // for one that does not exist.
  return access(kx::ToUtf8(directory).c_str(), W_OK) == 0;
}

// RunSession checks the handle first; the registry's state is read, changed by change and stored
// back with SetState, so an edit counts only once SetState has run.
template <typename Change>
int ChangeState(int16_t sessionHdl, Change&& change) {
  return RunSession(sessionHdl, vsEngineError, [&](TVdbLocalSession&) {
    TSessionState state = TCallRegistry::Instance().State(sessionHdl);
    change(state);
    TCallRegistry::Instance().SetState(sessionHdl, state);
    return 0;
  });
}

}  // namespace

int VdbCreateSession(std::u16string_view location) {
  // The remote check comes before anything is allocated.
  if (IsRemote(location)) return vsNotSupportedRemotely;
  auto owned = std::make_unique<TVdbLocalSession>(TVdbPageManager::Instance());
  TVdbLocalSession& session = *owned;
  // The session list takes ownership; the reference kept above is used to set it up. A negative
  // handle means no session could be added, answered as -53.
  const int handle = TSessionList::Instance().AddSession(std::move(owned));
  if (handle < 0) return vsCannotCreateSession;
  // The session learns its own handle and gets the query layer before its registry state (server
  // timeout 30000 ms) is stored.
  session.Initialize(static_cast<int16_t>(handle));
  TVdbQueryLayerServices::Install(session.Services());
  TSessionState state;
  state.ServerTimeout = kDefaultServerTimeout;
  TCallRegistry::Instance().SetState(static_cast<int16_t>(handle), state);
  return handle;
}

int VdbSessDelete(int16_t sessionHdl) {
  if (TCallRegistry::Session(sessionHdl) == nullptr) return vsInvalidSessionHandle;
  // The cursors go before the session whose catalog they read.
  std::vector<std::unique_ptr<TVdbCursor>> cursors =
      TCallRegistry::Instance().ForgetSession(sessionHdl);
  while (!cursors.empty()) cursors.pop_back();
  TSessionList::Instance().DeleteSession(sessionHdl);
  return 0;
}

int VdbSessGetParams(int16_t sessionHdl, TVdbSessionParams& params) {
  return RunSession(sessionHdl, vsEngineError, [&](TVdbLocalSession& session) {
    const TVdbServices& services = session.Services();
    params.PrivateDir = services.PrivateDir();
    params.StationName = services.IDName();
    // The station number comes from the session's services; VdbSessSetParams never changes it.
    params.StationNumber = static_cast<uint32_t>(services.Station());
    // The server timeout is kept in the registry state, not in the services.
    params.ServerTimeout = TCallRegistry::Instance().State(sessionHdl).ServerTimeout;
    return 0;
  });
}

int VdbSessSetParams(int16_t sessionHdl, const TVdbSessionParams& params) {
  return RunSession(sessionHdl, vsEngineError, [&](TVdbLocalSession& session) {
    TVdbServices& services = session.Services();
    // Texts over 255 characters are cut; the station number in params is ignored.
    services.SetPrivateDir(Cut(params.PrivateDir, kMaxParamText));
    services.SetIDName(Cut(params.StationName, kMaxParamText));
    TSessionState state = TCallRegistry::Instance().State(sessionHdl);
    state.ServerTimeout = params.ServerTimeout;
    TCallRegistry::Instance().SetState(sessionHdl, state);
    return 0;
  });
}

int VdbSessSetPasswordCallback(int16_t sessionHdl, TVdbPasswordProc callback) {
  return RunSession(sessionHdl, vsEngineError, [&](TVdbLocalSession& session) {
    session.Services().SetPasswordCallback(std::move(callback));
    return 0;
  });
}

int VdbSessSetChangeNoticeCallback(int16_t sessionHdl, TVdbChangeNoticeProc callback) {
  // The change-notice callback lives in the registry state, not in the services, so it is stored
  // through ChangeState.
  return ChangeState(sessionHdl,
                     [&](TSessionState& state) { state.ChangeNotice = std::move(callback); });
}

int VdbSessSetSystemSettings(int16_t sessionHdl, int32_t indexPageSize, int32_t blobBlockSize) {
  return RunSession(sessionHdl, vsEngineError, [&](TVdbLocalSession& session) {
    session.Services().SetDefIndPageSize(indexPageSize);
    session.Services().SetDefBlobBlockSize(blobBlockSize);
    return 0;
  });
}

int VdbSessOpenDb(int16_t sessionHdl, std::u16string_view location,
                  std::u16string_view /*userName*/, std::u16string_view password,
                  int64_t cacheSizeKB, uint16_t attributes) {
  if (IsRemote(location)) return vsNotSupportedRemotely;
  // userName is not used; each attribute bit turns on the matching option, and password becomes
  // the default key.
  return RunSession(sessionHdl, vsEngineError, [&](TVdbLocalSession& session) -> int32_t {
    TVdbOpenDbOptions options;
    options.ReadOnly = (attributes & odaReadOnly) != 0;
    options.Exclusive = (attributes & odaExclusive) != 0;
    options.DeepFlush = (attributes & odaSecureFlush) != 0;
    options.SharedReadOnly = (attributes & odaSharedReadOnly) != 0;
    options.CacheSizeKB = cacheSizeKB;
    options.Key = std::u16string(password);
    const int result = session.OpenDb(location, options);
    // A missing directory, for example, makes OpenDb answer -37, which becomes -58; any other
    // negative result is passed on unchanged.
    if (result == -kFileNotFound) return vsDatabaseNotFound;
    if (result < 0) return result;
    // Only shared read-write use needs lock files, so only then is the opened catalog's directory
    // checked. If it cannot be written, the database is closed again and engine error 115 is
    // recorded with the location before -58 is answered.
    if (!options.ReadOnly && !options.Exclusive &&
        !DirectoryWritable(session.Catalog().Location())) {
      session.CloseDb();
      session.Services().SetLastError(kNoWriteAccess, {location});
      return vsDatabaseNotFound;
    }
    return 0;
  });
}

int VdbSessCloseDb(int16_t sessionHdl) {
  return RunSession(sessionHdl, vsEngineError, [&](TVdbLocalSession& session) {
    session.CloseDb();
    return 0;
  });
}

int VdbSessGetDbInfo(int16_t sessionHdl, TVdbDatabaseInfo& info) {
  return RunSession(sessionHdl, vsEngineError, [&](TVdbLocalSession& session) {
    // Directory databases of table files are unmanaged and carry no encryption of their own.
    info = TVdbDatabaseInfo{};
    // Only SingleFile reflects the session; it is true when the services report the single-file
    // database type.
    info.SingleFile = session.Services().DatabaseType() == dbtSingleFile;
    return 0;
  });
}

int VdbSessSetSettings(int16_t sessionHdl, bool caseSensitive, bool caretSwitch,
                       bool autoCreateIndexes, int32_t lockingTimeout) {
  return RunSession(sessionHdl, vsEngineError, [&](TVdbLocalSession& session) {
    TVdbServices& services = session.Services();
    services.SetCaseSensitive(caseSensitive);
    services.SetAutoCreateIndexes(autoCreateIndexes);
    services.SetLockingTimeout(lockingTimeout);
    TSessionState state = TCallRegistry::Instance().State(sessionHdl);
    // The caret switch is kept in the registry state; the other three settings go to the services.
    state.CaretSwitch = caretSwitch;
    TCallRegistry::Instance().SetState(sessionHdl, state);
    return 0;
  });
}

int VdbSessSetLogLevel(int16_t sessionHdl, int level) {
  return RunSession(sessionHdl, vsEngineError, [&](TVdbLocalSession& session) {
    // The answer of SetLogLevel is passed on as the call's result.
    return session.Services().SetLogLevel(level);
  });
}

int VdbSessGetLastError(int16_t sessionHdl, int& engineCode, std::u16string& message) {
  // The session is looked up directly rather than through RunSession; an unknown handle answers
  // -105.
  TVdbLocalSession* session = TCallRegistry::Session(sessionHdl);
  if (session == nullptr) return vsInvalidSessionHandle;
  engineCode = session->Services().LastErrorCode();
  message = Cut(session->Services().LastErrorMsg(), kMaxErrorMessage);
  return 0;
}

int VdbSessFindRltnHdl(int16_t sessionHdl, std::u16string_view tableName) {
  return RunSession(sessionHdl, vsEngineError, [&](TVdbLocalSession& session) {
    // The catalog's answer is returned as is: the relation handle, or 0 when the table is not
    // open.
    return session.Catalog().FindRltnIdx(tableName);
  });
}

int VdbSessOpenTable(int16_t sessionHdl, std::u16string_view tableName,
                     std::u16string_view password, uint16_t access, bool withRelatedTables,
                     bool force) {
  // Positive results are relation handles; engine code 94 becomes -2, 38 becomes -12, and every
  // other failure becomes -1.
  return RunSession(sessionHdl, vsCannotOpenTable, [&](TVdbLocalSession& session) -> int32_t {
    const int result =
        session.Catalog().OpenTable(tableName, password, access, withRelatedTables, force);
    if (result > 0) return result;
    if (result == -kTooManyTables) return vsOutOfMemory;
    if (result == -kBadCredentials) return vsWrongPassword;
    return vsCannotOpenTable;
  });
}

int VdbSessCloseUnneededTables(int16_t sessionHdl) {
  return RunSession(sessionHdl, vsEngineError, [&](TVdbLocalSession& session) {
    // Answers how many relations were closed.
    return session.Catalog().CloseUnneededTables(false, false);
  });
}

int VdbSessBeginTransaction(int16_t sessionHdl, TVdbIsolationLevel isolation) {
  return RunSession(sessionHdl, vsTransactionError, [&](TVdbLocalSession& session) {
    // Without a level the tables would log nothing that a rollback could undo.
    session.Services().SetIsolationLevel(isolation == tilNone ? tilDirtyRead : isolation);
    // Any negative answer from the catalog becomes -63; the engine's reason stays as the session's
    // last error.
    return session.Catalog().BeginTransaction() < 0 ? vsTransactionError : 0;
  });
}

int VdbSessEndTransaction(int16_t sessionHdl, bool commit) {
  return RunSession(sessionHdl, vsTransactionError, [&](TVdbLocalSession& session) {
    // Any negative answer from the catalog becomes -63, as for the begin.
    return session.Catalog().EndTransaction(commit) < 0 ? vsTransactionError : 0;
  });
}

}  // namespace vdb
