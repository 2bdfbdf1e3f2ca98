/*
 * Answers whether a tracer watches this process, stops for it, and writes text to stderr, using a
 * fixed stack buffer and plain system calls instead of allocating.
 */
#include "platform/Debugger.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

bool IsDebuggerAttached() {
  // Read with plain system calls: this runs on fatal paths where the heap may be damaged.
  int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[4096];
  ssize_t total = 0;
  // The bound leaves one byte for the terminator that strstr needs.
  while (total < static_cast<ssize_t>(sizeof buf) - 1) {
    ssize_t n = read(fd, buf + total, sizeof buf - 1 - static_cast<size_t>(total));
    if (n <= 0) break;
    total += n;
  }
  close(fd);
  buf[total] = '\0';
  const char* line = std::strstr(buf, "TracerPid:");
  if (!line) return false;
  line += 10;
  while (*line == ' ' || *line == '\t') ++line;
  // A pid starts with 1 to 9, so "TracerPid: 0" answers false and "TracerPid: 4321" true.
  return *line >= '1' && *line <= '9';
}

void BreakIntoDebugger() { raise(SIGTRAP); }

void DebugOutput(const char* text) {
  if (!text) return;
  size_t left = std::strlen(text);
  while (left > 0) {
    ssize_t n = write(STDERR_FILENO, text, left);
    if (n <= 0) break;
    text += n;
    left -= static_cast<size_t>(n);
  }
}

}  // namespace platform
