#pragma once

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <new>
#include <thread>
#include <vector>

namespace kx::testing {

// Whether a child forked from a program with threads may start threads of its own (a
// session's unlock thread, say). ThreadSanitizer cannot follow that: tests whose children
// do it are skipped in its build.
#if defined(__SANITIZE_THREAD__)
inline constexpr bool kChildrenMayStartThreads = false;
#else
inline constexpr bool kChildrenMayStartThreads = true;
#endif

// Runs body in a forked child process, which ends with body's result without running any
// destructor or exit handler, the way a program that is killed ends. Answers that result,
// or 255 when the child did not end normally.
inline int RunInChild(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

// A counter in memory shared with the children forked after it was made: a barrier for
// programs that must act at the same moment.
class SharedCounter {
 public:
  SharedCounter()
      : FValue(static_cast<std::atomic<int>*>(mmap(nullptr, sizeof(std::atomic<int>),
                                                   PROT_READ | PROT_WRITE,
                                                   MAP_SHARED | MAP_ANONYMOUS, -1, 0))) {
    new (FValue) std::atomic<int>(0);
  }
  ~SharedCounter() { munmap(FValue, sizeof(std::atomic<int>)); }
  SharedCounter(const SharedCounter&) = delete;
  SharedCounter& operator=(const SharedCounter&) = delete;

  int Add(int delta = 1) { return FValue->fetch_add(delta) + delta; }
  int Value() const { return FValue->load(); }
  // Counts this caller in and waits until the counter reaches target.
  void WaitFor(int target) {
    Add();
    while (FValue->load() < target) std::this_thread::yield();
  }

 private:
  std::atomic<int>* FValue;
};

// Runs body(0) to body(count - 1) in as many forked children at once, which end like those
// of RunInChild. Answers the results in that order.
inline std::vector<int> RunInChildren(int count, const std::function<int(int)>& body) {
  std::vector<pid_t> children;
  for (int i = 0; i < count; ++i) {
    const pid_t pid = fork();
    if (pid == 0) _exit(body(i));
    children.push_back(pid);
  }
  std::vector<int> results;
  for (const pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    results.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : 255);
  }
  return results;
}

}  // namespace kx::testing
