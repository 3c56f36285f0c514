#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace vdb {

// Runs a pass every 5 ms until stopped; the catalog's pass gives back the table locks
// that the tables' requests no longer need. Starts when constructed, and is running when
// the constructor returns.
class TVdbUnlockThread {
 public:
  static constexpr int kIntervalMs = 5;

  explicit TVdbUnlockThread(std::function<void()> pass);
  // Stops the thread and waits for it.
  ~TVdbUnlockThread();
  TVdbUnlockThread(const TVdbUnlockThread&) = delete;
  TVdbUnlockThread& operator=(const TVdbUnlockThread&) = delete;

  // Ends the thread after the pass running now, and waits for it. Idempotent.
  void Stop();

 private:
  void Execute();

  const std::function<void()> FPass;
  std::mutex FMutex;
  std::condition_variable FWake;
  bool FStopping = false;  // guarded by FMutex
  bool FStarted = false;   // guarded by FMutex
  std::thread FThread;
};

}  // namespace vdb
