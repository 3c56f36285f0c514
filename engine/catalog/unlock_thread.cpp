#include "engine/catalog/unlock_thread.h"

#include <pthread.h>

#include <chrono>

namespace vdb {
namespace {

// The passes of every catalog's unlock thread run under this lock, and a fork takes it
// first: a process forked in the middle of a pass would inherit whatever the pass held
// locked at that moment (down to the memory allocator's own locks) with no thread left in
// the child to let go of it.
std::mutex gPassMutex;

const bool gForkGuardInstalled = [] {
  pthread_atfork([] { gPassMutex.lock(); }, [] { gPassMutex.unlock(); },
                 [] { gPassMutex.unlock(); });
  return true;
}();

}  // namespace

TVdbUnlockThread::TVdbUnlockThread(std::function<void()> pass)
    : FPass(std::move(pass)), FThread([this] { Execute(); }) {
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
