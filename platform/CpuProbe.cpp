/*
 * Finds out what the processor's SSE unit can do by running instructions and catching the faults
 * they raise. RunGuarded installs a handler that jumps back out of the probe, then reports the
 * signal. The signal handlers and the jump buffer are shared by the whole process, so probes must
 * not overlap. Processors other than x86 get fixed answers.
 */
#include "platform/CpuProbe.h"

#include <csetjmp>
#include <csignal>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <xmmintrin.h>
#define VORNS_X86 1
#endif

namespace platform {
namespace {

sigjmp_buf g_probeJump;
volatile sig_atomic_t g_probeSignal = 0;

void ProbeHandler(int sig) {
  g_probeSignal = sig;
  // Returning instead would run the faulting instruction again.
  siglongjmp(g_probeJump, 1);
}

// Runs fn with SIGILL, SIGFPE and SIGSEGV caught; answers the signal raised, or 0.
// Only used during start-up probing, on one thread.
int RunGuarded(void (*fn)()) {
  struct sigaction guard {};
  guard.sa_handler = ProbeHandler;
  sigemptyset(&guard.sa_mask);
  struct sigaction oldIll {}, oldFpe {}, oldSegv {};
  sigaction(SIGILL, &guard, &oldIll);
  sigaction(SIGFPE, &guard, &oldFpe);
  sigaction(SIGSEGV, &guard, &oldSegv);
  // Cleared first, or an earlier probe's signal would be reported for this one.
  g_probeSignal = 0;
  // The 1 saves the signal mask: the jump then unblocks the signal that was being handled, so a
  // later probe can catch it again.
  if (sigsetjmp(g_probeJump, 1) == 0) fn();
  sigaction(SIGILL, &oldIll, nullptr);
  sigaction(SIGFPE, &oldFpe, nullptr);
  sigaction(SIGSEGV, &oldSegv, nullptr);
  return g_probeSignal;
}

#ifdef VORNS_X86
void SseInstruction() {
  volatile float in = 1.0f;
  __m128 v = _mm_set1_ps(in);
  v = _mm_add_ps(v, v);
  volatile float out = _mm_cvtss_f32(v);
  (void)out;
}

void DivideByZeroUnmasked() {
  _mm_setcsr(_mm_getcsr() & ~0x0200u & ~0x3Fu);  // unmask divide-by-zero, clear flags
  volatile float zero = 0.0f;
  __m128 d = _mm_div_ps(_mm_set1_ps(1.0f), _mm_set1_ps(zero));
  volatile float out = _mm_cvtss_f32(d);
  (void)out;
}
#endif

}  // namespace

#ifdef VORNS_X86
bool CpuidAvailable() { return true; }  // every x86-64 processor has it

CpuidRegs Cpuid(uint32_t leaf) {
  CpuidRegs r;
  __cpuid_count(leaf, 0, r.eax, r.ebx, r.ecx, r.edx);
  return r;
}

bool ProbeSseRuns() { return RunGuarded(SseInstruction) == 0; }

SimdTrapProbe ProbeSimdDivideTrap() {
  uint32_t saved = _mm_getcsr();
  int sig = RunGuarded(DivideByZeroUnmasked);
  // Puts the exception masks back, or a later divide by zero on this thread could trap.
  _mm_setcsr(saved & ~0x3Fu);
  if (sig == 0) return SimdTrapProbe::NoFault;
  // A working trap raises SIGFPE and so answers OtherFault.
  return sig == SIGILL ? SimdTrapProbe::IllegalInstruction : SimdTrapProbe::OtherFault;
}

uint32_t ReadSimdControl() { return _mm_getcsr(); }
void WriteSimdControl(uint32_t value) { _mm_setcsr(value); }

uint32_t SimdControlMask() {
  alignas(16) unsigned char area[512];
  // Zeroed so that a mask field FXSAVE leaves unwritten reads as 0, unknown.
  std::memset(area, 0, sizeof area);
  asm volatile("fxsave %0" : "=m"(area));
  uint32_t mask;
  std::memcpy(&mask, area + 28, sizeof mask);
  return mask;
}
#else
bool CpuidAvailable() { return false; }
CpuidRegs Cpuid(uint32_t) { return {}; }
bool ProbeSseRuns() { return false; }
SimdTrapProbe ProbeSimdDivideTrap() { return SimdTrapProbe::IllegalInstruction; }
uint32_t ReadSimdControl() { return 0; }
void WriteSimdControl(uint32_t) {}
uint32_t SimdControlMask() { return 0; }
#endif

}  // namespace platform
