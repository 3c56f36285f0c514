#include "engine/catalog/unlock_thread.h"

#include <pthread.h>

#include <chrono>

#include "storage/pages/page_manager.h"

namespace vdb {
namespace {

// The passes of every catalog's unlock thread run under this lock, and a fork takes it
// first: a process forked in the middle of a pass would inherit whatever the pass held
// locked at that moment (down to the memory allocator's own locks) with no thread left in
// the child to let go of it.
std::mutex gPassMutex;

// A pass takes the page cache's and the file handles' locks inside its own, so a fork must
// take its lock before theirs: it is installed after theirs (a fork takes them in the
// reverse order), when the first unlock thread starts.
void InstallForkGuard() {
  static const bool installed = [] {
    TVdbPageManager::Instance();
    pthread_atfork([] { gPassMutex.lock(); }, [] { gPassMutex.unlock(); },
                   [] { gPassMutex.unlock(); });
    return true;
  }();
  (void)installed;
}

// Installed before the thread starts.
std::function<void()> Guarded(std::function<void()> pass) {
  InstallForkGuard();
  return pass;
}

}  // namespace

TVdbUnlockThread::TVdbUnlockThread(std::function<void()> pass)
    : FPass(Guarded(std::move(pass))), FThread([this] { Execute(); }) {
  // A new thread sets itself up (its stack, the allocator's data for it) before it runs
  // Execute; waiting for that means no fork can catch it half set up.
  std::unique_lock lock(FMutex);
  FWake.wait(lock, [this] { return FStarted; });
}

TVdbUnlockThread::~TVdbUnlockThread() {
  Stop();
}

void TVdbUnlockThread::Stop() {
  {
    const std::lock_guard lock(FMutex);
    FStopping = true;
  }
  FWake.notify_all();
  if (FThread.joinable()) FThread.join();
}

void TVdbUnlockThread::Execute() {
  std::unique_lock lock(FMutex);
  FStarted = true;
  FWake.notify_all();
  while (
      !FWake.wait_for(lock, std::chrono::milliseconds(kIntervalMs), [this] { return FStopping; })) {
    lock.unlock();
    {
      const std::lock_guard pass(gPassMutex);
      FPass();
    }
    lock.lock();
  }
}

}  // namespace vdb
