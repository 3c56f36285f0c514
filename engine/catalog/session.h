#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace vdb {

// One program's connection to one database. The connection id is the station number
// the session is known by in lock files and log file names.
class TVdbSession {
 public:
  TVdbSession();
  virtual ~TVdbSession() = default;
  TVdbSession(const TVdbSession&) = delete;
  TVdbSession& operator=(const TVdbSession&) = delete;

  // Called once the session has its handle in the session list.
  virtual void Initialize(int16_t handle) = 0;
  // Called before the session leaves the list: ends whatever it has open.
  virtual void Uninitialize() = 0;

  int32_t ConnectionId() const { return FConnectionId; }

 protected:
  int32_t FConnectionId;
};

// The sessions of the process. A handle is the 1-based position of a session in the list;
// positions freed by DeleteSession are used again. Safe to use from any thread.
class TSessionList {
 public:
  static constexpr int kMaxSessions = 100;

  TSessionList() = default;
  ~TSessionList();
  TSessionList(const TSessionList&) = delete;
  TSessionList& operator=(const TSessionList&) = delete;

  // The list every session of the process goes into.
  static TSessionList& Instance();

  // Takes the session over and answers its handle (the first empty position, else a new
  // one), or -1 when the list holds kMaxSessions sessions (the session is then dropped).
  int AddSession(std::unique_ptr<TVdbSession> session);
  // The session of a handle (borrowed), or null.
  TVdbSession* GetSession(int handle);
  // Whether handle can name a position of the list at all.
  static bool ValidSessionHdl(int handle) { return handle >= 1 && handle <= kMaxSessions; }
  // Whether a session has that handle.
  bool ExistsSessionHdl(int handle);
  // Uninitializes and destroys the session and empties its position. False for a handle
  // without a session.
  bool DeleteSession(int handle);

 private:
  std::mutex FCriticalSection;
  std::vector<std::unique_ptr<TVdbSession>> FSessions;  // guarded by FCriticalSection
};

}  // namespace vdb
