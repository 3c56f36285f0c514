#include "engine/catalog/unlock_thread.h"

#include <chrono>

namespace vdb {

TVdbUnlockThread::TVdbUnlockThread(std::function<void()> pass)
    : FPass(std::move(pass)), FThread([this] { Execute(); }) {}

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
  while (
      !FWake.wait_for(lock, std::chrono::milliseconds(kIntervalMs), [this] { return FStopping; })) {
    lock.unlock();
    FPass();
    lock.lock();
  }
}

}  // namespace vdb
