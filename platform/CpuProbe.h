#pragma once
#include <cstdint>

namespace platform {

struct CpuidRegs {
  uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

// Whether the processor-identification instruction exists on this build's processor.
bool CpuidAvailable();
// Runs the processor-identification instruction for a leaf (sub-leaf 0).
CpuidRegs Cpuid(uint32_t leaf);

// Executes one SSE instruction under a fault guard; false when it faults.
bool ProbeSseRuns();

// Unmasks the SIMD divide-by-zero exception and divides by zero under a fault guard.
enum class SimdTrapProbe { NoFault, IllegalInstruction, OtherFault };
SimdTrapProbe ProbeSimdDivideTrap();

// The SIMD control and status register, and the bits it supports (0 = unknown).
uint32_t ReadSimdControl();
void WriteSimdControl(uint32_t value);
uint32_t SimdControlMask();

}  // namespace platform
