#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace kx::testing {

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

}  // namespace kx::testing
