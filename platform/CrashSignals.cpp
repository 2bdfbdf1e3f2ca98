#include "platform/CrashSignals.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <ucontext.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kPathCapacity = 4096;

std::atomic<bool> g_installed{false};
CrashPathFn g_pathFn = nullptr;
std::atomic<int> g_inHandler{0};
char g_path[kPathCapacity];

// Minimal async-signal-safe text output.
struct Out {
  int fd;
  void Text(const char* s) {
    size_t left = std::strlen(s);
    while (left > 0) {
      ssize_t n = write(fd, s, left);
      if (n <= 0) return;
      s += n;
      left -= static_cast<size_t>(n);
    }
  }
  void Hex(uint64_t v) {
    char buf[19] = "0x";
    for (int i = 0; i < 16; ++i) buf[2 + i] = "0123456789abcdef"[(v >> (60 - 4 * i)) & 15];
    buf[18] = '\0';
    Text(buf);
  }
  void Dec(long v) {
    char buf[24];
    int i = 23;
    buf[i] = '\0';
    bool neg = v < 0;
    unsigned long u = neg ? 0ul - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
    do {
      buf[--i] = static_cast<char>('0' + u % 10);
      u /= 10;
    } while (u && i > 1);
    if (neg) buf[--i] = '-';
    Text(buf + i);
  }
};

const char* SignalName(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV (access violation)";
    case SIGBUS: return "SIGBUS (bus error)";
    case SIGFPE: return "SIGFPE (arithmetic exception)";
    case SIGILL: return "SIGILL (illegal instruction)";
    case SIGABRT: return "SIGABRT (abort)";
    default: return "signal";
  }
}

void WriteRegisters(Out& out, void* context) {
#if defined(__x86_64__)
  const ucontext_t* uc = static_cast<const ucontext_t*>(context);
  if (!uc) return;
  static const struct {
    const char* name;
    int index;
  } kRegs[] = {{"rip", REG_RIP}, {"rsp", REG_RSP}, {"rbp", REG_RBP}, {"rax", REG_RAX},
               {"rbx", REG_RBX}, {"rcx", REG_RCX}, {"rdx", REG_RDX}, {"rsi", REG_RSI},
               {"rdi", REG_RDI}, {"r8", REG_R8},   {"r9", REG_R9},   {"r10", REG_R10},
               {"r11", REG_R11}, {"r12", REG_R12}, {"r13", REG_R13}, {"r14", REG_R14},
               {"r15", REG_R15}, {"eflags", REG_EFL}};
  out.Text("Registers:\n");
  for (const auto& r : kRegs) {
    out.Text("  ");
    out.Text(r.name);
    out.Text(" = ");
    out.Hex(static_cast<uint64_t>(uc->uc_mcontext.gregs[r.index]));
    out.Text("\n");
  }
#else
  (void)out;
  (void)context;
#endif
}

void WriteReport(int fd, int sig, siginfo_t* info, void* context) {
  Out out{fd};
  out.Text("An unhandled exception has occurred.\n\nSignal: ");
  out.Dec(sig);
  out.Text(" ");
  out.Text(SignalName(sig));
  out.Text("\nCode: ");
  out.Dec(info ? info->si_code : 0);
  out.Text("\nFaulting address: ");
  out.Hex(info ? reinterpret_cast<uint64_t>(info->si_addr) : 0);
  out.Text("\n");
  WriteRegisters(out, context);
  out.Text("Backtrace:\n");
  void* frames[64];
  int count = backtrace(frames, 64);
  backtrace_symbols_fd(frames, count, fd);
}

void CrashHandler(int sig, siginfo_t* info, void* context) {
  // A second crash while reporting (or on another thread) just takes the default course.
  if (g_inHandler.fetch_add(1) == 0) {
    Out err{STDERR_FILENO};
    CivilTime now = LocalNowSignalSafe();
    if (!g_pathFn || !g_pathFn(now, g_path, sizeof g_path) || g_path[0] == '\0') {
      err.Text("Error!: Unable to create minidump file path!\n");
    } else {
      int fd = open(g_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd < 0) {
        err.Text("Error!: Unable to create minidump file!\n");
      } else {
        WriteReport(fd, sig, info, context);
        close(fd);
        err.Text("Error!: An unhandled exception has occurred.\r\n\r\nA minidump file has been saved to '");
        err.Text(g_path);
        err.Text("'\n");
      }
    }
  }
  // Default handling: restore it and re-raise, so the process ends with this signal.
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

bool InstallCrashSignals(CrashPathFn pathFn) {
  if (g_installed.exchange(true)) return false;
  g_pathFn = pathFn;
  RememberLocalOffset();
  // The first backtrace call loads its unwinder (which allocates); do it now, not in a crash.
  void* warm[2];
  backtrace(warm, 2);

  static char* altStack = nullptr;
  const size_t stackSize = 64 * 1024;
  altStack = static_cast<char*>(std::malloc(stackSize));
  if (altStack) {
    stack_t ss{};
    ss.ss_sp = altStack;
    ss.ss_size = stackSize;
    ss.ss_flags = 0;
    sigaltstack(&ss, nullptr);
  }
  struct sigaction sa {};
  sa.sa_sigaction = CrashHandler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  for (int sig : kSignals) sigaction(sig, &sa, nullptr);
  return true;
}

}  // namespace platform
