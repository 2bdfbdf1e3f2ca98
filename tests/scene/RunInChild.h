#pragma once
// Runs a scenario in a forked child process and hands back the bytes it
// produced, so determinism tests can compare runs that share no memory.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

// Empty when the child could not be started or did not finish cleanly.
template <class Scenario>
std::vector<uint8_t> RunInChild(Scenario scenario) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const std::vector<uint8_t> bytes = scenario();
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = write(fds[1], bytes.data() + done, bytes.size() - done);
      if (n <= 0) _exit(2);
      done += size_t(n);
    }
    _exit(0);
  }
  close(fds[1]);
  std::vector<uint8_t> out;
  uint8_t buffer[65536];
  for (;;) {
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    out.insert(out.end(), buffer, buffer + n);
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return out;
}
