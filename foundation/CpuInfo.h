#pragma once
#include <cstdint>

#include "foundation/Z_FixedString.h"

// Processor features and the floating-point mode every machine of a lockstep game
// shares.

enum CpuFeature : uint32_t {
  CPU_CPUID = 0x1,          // the processor-identification instruction runs
  CPU_LEAF1 = 0x2,          // its leaf 1 exists
  CPU_EXTENDED = 0x4,       // its extended leaf 0x80000001 exists
  CPU_TSC = 0x10,
  CPU_MMX = 0x20,
  CPU_CMOV = 0x40,
  CPU_3DNOW = 0x80,
  CPU_SSE_REPORTED = 0x200,
  CPU_SSE = 0x400,          // cleared again when an SSE instruction faults
  CPU_SSE2 = 0x800,
  CPU_MTRR = 0x2000,
  CPU_SIMD_TRAPS = 0x20000  // the system delivers unmasked SIMD exceptions
};

struct CpuInfo {
  uint32_t features = 0;
  uint32_t signature = 0;   // family, model and stepping (leaf 1)
  uint32_t fpuControl = 0;  // the control word in effect after the last SetFpuMode
  Z_FixedString<15> vendor;  // the 12-character vendor name; empty before detection
};

// Four flags the math library and hot loops read to choose SIMD routines. They may
// pick a faster routine only where it gives bit-identical results.
struct SimdPaths {
  bool sse = false;
  bool sse2 = false;
  bool extra1 = false;
  bool extra2 = false;
};

// The SIMD control word SetFpuMode sets: all exceptions masked, round toward zero,
// flush-to-zero and denormals-are-zero.
constexpr uint32_t kFpuModeControl = 0x1F80u | 0x6000u | 0x8000u | 0x0040u;

// Puts this thread's floating-point unit into the shared mode and records it in
// fpuControl. Every thread that computes simulation results calls it, and again
// wherever foreign code may have run.
void SetFpuMode();

// Fills the processor record and the path flags from the real processor, then sets
// the floating-point mode.
void DetectCpu();

const CpuInfo& GetCpuInfo();
const SimdPaths& GetSimdPaths();

// FreeCpuInfo drops the vendor name and clears the record; ClearCpuInfo clears the
// record and empties the vendor name.
void FreeCpuInfo();
void ClearCpuInfo();

// The feature bits that processor-identification words map to (before the
// execution probes), and the path flags that a feature set gives.
uint32_t MapCpuFeatures(bool hasLeaf1, uint32_t leaf1Edx, bool hasExtended, uint32_t extendedEdx);
SimdPaths SimdPathsFor(uint32_t features);
