#include "engine/catalog/session.h"

#include <unistd.h>

#include <atomic>

namespace vdb {
namespace {

// Unique among the sessions of this process and, by the process id, among the programs
// sharing a database on this machine.
int32_t NextConnectionId() {
  static std::atomic<int32_t> counter{0};
  const int32_t number = counter.fetch_add(1) % 100;
  return static_cast<int32_t>(getpid() % 20000000) * 100 + number + 1;
}

}  // namespace

TVdbSession::TVdbSession() : FConnectionId(NextConnectionId()) {}

TSessionList::~TSessionList() {
  for (size_t i = FSessions.size(); i > 0; --i) {
    if (FSessions[i - 1]) FSessions[i - 1]->Uninitialize();
  }
}

TSessionList& TSessionList::Instance() {
  static TSessionList list;
  return list;
}

int TSessionList::AddSession(std::unique_ptr<TVdbSession> session) {
  const std::lock_guard lock(FCriticalSection);
  for (size_t i = 0; i < FSessions.size(); ++i) {
    if (!FSessions[i]) {
      FSessions[i] = std::move(session);
      return static_cast<int>(i) + 1;
    }
  }
  if (FSessions.size() >= kMaxSessions) return -1;
  FSessions.push_back(std::move(session));
  return static_cast<int>(FSessions.size());
}

TVdbSession* TSessionList::GetSession(int handle) {
  const std::lock_guard lock(FCriticalSection);
  if (!ValidSessionHdl(handle) || static_cast<size_t>(handle) > FSessions.size()) return nullptr;
  return FSessions[static_cast<size_t>(handle) - 1].get();
}

bool TSessionList::ExistsSessionHdl(int handle) {
  return GetSession(handle) != nullptr;
}

bool TSessionList::DeleteSession(int handle) {
  std::unique_ptr<TVdbSession> session;
  {
    const std::lock_guard lock(FCriticalSection);
    if (!ValidSessionHdl(handle) || static_cast<size_t>(handle) > FSessions.size()) return false;
    session = std::move(FSessions[static_cast<size_t>(handle) - 1]);
  }
  if (!session) return false;
  // Ending the session may take a while (closing tables); the list stays usable meanwhile.
  session->Uninitialize();
  return true;
}

}  // namespace vdb
