#include "platform/CrashSignals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <sched.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include "platform/BaseFolder.h"

extern char** environ;

namespace platform {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kPathCapacity = 4096;

constexpr size_t kAltStackSize = 128 * 1024;
// How long the crashed process waits for the helper to resolve the frames.
constexpr int kHelperWaitMs = 15000;

std::atomic<bool> g_installed{false};
CrashPathFn g_pathFn = nullptr;
std::atomic<int> g_inHandler{0};
char g_path[kPathCapacity];
char g_helper[kPathCapacity];
bool g_helperChosen = false;  // set by SetCrashReportHelper (an empty path: no helper)
char g_buildId[2 * 64 + 1];  // hex, formed at installation
// Scratch for the handler (one crash is reported at a time).
char g_mapsChunk[4096];
char g_mapsLine[kPathCapacity + 128];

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

// Copies the lines of /proc/self/maps that map a file executable or at its offset 0
// (the module's load address) into the report.
void WriteModules(Out& out) {
  out.Text("Modules (file mappings: start-end perms offset device inode path; offset 0 is the load address):\n");
  int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (maps < 0) return;
  size_t used = 0;
  bool overlong = false;
  auto flush = [&] {
    g_mapsLine[used] = '\0';
    // Fields: range, perms, offset, device, inode, path.
    const char* perms = std::strchr(g_mapsLine, ' ');
    const char* offset = perms ? std::strchr(perms + 1, ' ') : nullptr;
    const char* path = std::strchr(g_mapsLine, '/');
    if (!overlong && perms && offset && path && (perms[3] == 'x' || std::strncmp(offset + 1, "00000000 ", 9) == 0)) {
      out.Text("  ");
      out.Text(g_mapsLine);
      out.Text("\n");
    }
    used = 0;
    overlong = false;
  };
  for (;;) {
    ssize_t n = read(maps, g_mapsChunk, sizeof g_mapsChunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      if (g_mapsChunk[i] == '\n') {
        flush();
      } else if (used + 1 < sizeof g_mapsLine) {
        g_mapsLine[used++] = g_mapsChunk[i];
      } else {
        overlong = true;
      }
    }
  }
  if (used > 0) flush();
  close(maps);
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
  out.Text("\nBuild id: ");
  out.Text(g_buildId[0] ? g_buildId : "none");
  out.Text("\n");
  WriteRegisters(out, context);
  WriteModules(out);
  out.Text("Backtrace:\n");
  void* frames[64];
  int count = backtrace(frames, 64);
  for (int i = 0; i < count; ++i) {
    out.Text("  #");
    out.Dec(i);
    out.Text(" ");
    out.Hex(reinterpret_cast<uint64_t>(frames[i]));
    out.Text(" ");
    backtrace_symbols_fd(&frames[i], 1, fd);  // ends the line
  }
}

// The helper's child starts on a stack of its own and only execs (or ends).
alignas(16) char g_helperStack[16 * 1024];

int ExecHelper(void*) {
  char* argv[] = {g_helper, g_path, nullptr};
  syscall(SYS_execve, g_helper, argv, environ);
  syscall(SYS_exit_group, 127);
  return 127;
}

// Starts the helper with the report's path and waits for it, within a bound. The
// child shares this process's memory until it execs (clone with CLONE_VM and
// CLONE_VFORK): no copy of a damaged heap is made, no atfork handler runs and no lock
// is taken (fork would take the allocator's locks, which a crash inside the
// allocator may hold). It makes bare system calls only, so no library code (a
// sanitizer's exit checks) runs on our memory.
void RunHelper() {
  if (!g_helper[0]) return;
  const pid_t pid = clone(ExecHelper, g_helperStack + sizeof g_helperStack, CLONE_VM | CLONE_VFORK | SIGCHLD, nullptr);
  if (pid < 0) return;
  const timespec step{0, 50 * 1000 * 1000};
  for (int waited = 0; waited < kHelperWaitMs; waited += 50) {
    int status = 0;
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) return;
    nanosleep(&step, nullptr);
  }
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
        RunHelper();
      }
    }
  }
  // Default handling: restore it and re-raise, so the process ends with this signal.
  signal(sig, SIG_DFL);
  raise(sig);
}

// The executable's GNU build id as hex, from its note segment.
int FindBuildId(dl_phdr_info* info, size_t, void*) {
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_NOTE) continue;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(info->dlpi_addr + ph.p_vaddr);
    const uint8_t* end = p + ph.p_memsz;
    while (p + sizeof(ElfW(Nhdr)) <= end) {
      const auto* note = reinterpret_cast<const ElfW(Nhdr)*>(p);
      const uint8_t* name = p + sizeof(ElfW(Nhdr));
      const uint8_t* desc = name + ((note->n_namesz + 3) & ~3u);
      if (desc + note->n_descsz > end) break;
      if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0) {
        size_t n = note->n_descsz < 64 ? note->n_descsz : 64;
        for (size_t k = 0; k < n; ++k) {
          g_buildId[2 * k] = "0123456789abcdef"[desc[k] >> 4];
          g_buildId[2 * k + 1] = "0123456789abcdef"[desc[k] & 15];
        }
        g_buildId[2 * n] = '\0';
        return 1;
      }
      p = desc + ((note->n_descsz + 3) & ~3u);
    }
  }
  return 1;  // only the first object (the executable) is looked at
}

void CopyPath(char* out, const std::string& path) {
  if (path.size() >= kPathCapacity) {
    out[0] = '\0';
    return;
  }
  std::memcpy(out, path.c_str(), path.size() + 1);
}

// Each thread's alternate stack, with a guard page below it; freed at thread exit.
struct ThreadAltStack {
  void* memory = nullptr;
  size_t size = 0;
  ~ThreadAltStack() {
    if (!memory) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    munmap(memory, size);
  }
};
thread_local ThreadAltStack t_altStack;

}  // namespace

void InstallThreadCrashStack() {
  if (t_altStack.memory) return;
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t size = kAltStackSize + page;
  void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return;
  mprotect(memory, page, PROT_NONE);  // an overrun of the handler's stack faults, not corrupts
  stack_t ss{};
  ss.ss_sp = static_cast<char*>(memory) + page;
  ss.ss_size = kAltStackSize;
  if (sigaltstack(&ss, nullptr) != 0) {
    munmap(memory, size);
    return;
  }
  t_altStack.memory = memory;
  t_altStack.size = size;
}

std::string CrashReportFolder(const std::string& preferred) {
  const std::string here = preferred.empty() ? std::string("./") : preferred;
  if (access(here.c_str(), W_OK | X_OK) == 0) return preferred;
  // Only an absolute XDG_STATE_HOME counts; a relative one is ignored as unset.
  std::string state;
  const char* xdg = std::getenv("XDG_STATE_HOME");
  if (xdg && xdg[0] == '/') {
    state = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') return preferred;
    state = std::string(home) + "/.local/state";
  }
  if (state.back() != '/') state += '/';
  state += "vorns/";
  for (size_t i = 1; i < state.size(); ++i) {
    if (state[i] != '/') continue;
    const std::string part = state.substr(0, i);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return preferred;
  }
  return access(state.c_str(), W_OK | X_OK) == 0 ? state : preferred;
}

void SetCrashReportHelper(const char* path) {
  CopyPath(g_helper, path ? path : "");
  g_helperChosen = true;
}

bool InstallCrashSignals(CrashPathFn pathFn) {
  if (g_installed.exchange(true)) return false;
  g_pathFn = pathFn;
  RememberLocalOffset();
  // The first backtrace call loads its unwinder (which allocates); do it now, not in a crash.
  void* warm[2];
  backtrace(warm, 2);
  backtrace_symbols_fd(warm, 0, STDERR_FILENO);
  dl_iterate_phdr(FindBuildId, nullptr);
  if (!g_helperChosen) CopyPath(g_helper, ExecutableFolder() + "vorns-crash-report");

  InstallThreadCrashStack();
  struct sigaction sa {};
  sa.sa_sigaction = CrashHandler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  for (int sig : kSignals) sigaction(sig, &sa, nullptr);
  return true;
}

}  // namespace platform
