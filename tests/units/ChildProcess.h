#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>

// Runs a digest-computing script in a forked child and answers its digest
// (0 when the child could not report): what a second machine would compute.
inline uint64_t RunInChild(uint64_t (*script)()) {
  int fds[2];
  if (pipe(fds) != 0) return 0;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const uint64_t d = script();
    const ssize_t n = write(fds[1], &d, sizeof d);
    _exit(n == sizeof d ? 0 : 1);
  }
  close(fds[1]);
  uint64_t d = 0;
  const ssize_t n = read(fds[0], &d, sizeof d);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return n == sizeof d ? d : 0;
}
