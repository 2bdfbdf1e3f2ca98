#include "foundation/CpuInfo.h"

#include <atomic>
#include <cstring>

#include "platform/CpuProbe.h"

namespace {

// Built on first use: the engine core fills it during static initialisation, possibly
// before this file's own globals would have been constructed.
CpuInfo& Cpu() {
  static CpuInfo cpu;
  return cpu;
}
SimdPaths g_paths;

constexpr uint32_t kDenormalsAreZero = 0x0040u;

}  // namespace

void SetFpuMode() {
  uint32_t mode = kFpuModeControl;
  uint32_t mask = platform::SimdControlMask();
  if (mask == 0) mask = 0xFFBFu;  // the documented default: no denormals-are-zero
  if (!(mask & kDenormalsAreZero)) mode &= ~kDenormalsAreZero;
  platform::WriteSimdControl(mode);
  // Every thread that runs simulation code sets its mode (the loader's worker
  // too), each writing the same word here.
  std::atomic_ref<uint32_t>(Cpu().fpuControl).store(platform::ReadSimdControl(), std::memory_order_relaxed);
}

uint32_t MapCpuFeatures(bool hasLeaf1, uint32_t edx, bool hasExtended, uint32_t extEdx) {
  uint32_t f = CPU_CPUID;
  if (hasLeaf1) {
    f |= CPU_LEAF1;
    if (edx & (1u << 4)) f |= CPU_TSC;
    if (edx & (1u << 23)) f |= CPU_MMX;
    if (edx & (1u << 15)) f |= CPU_CMOV;
    if (edx & (1u << 12)) f |= CPU_MTRR;
    if (edx & (1u << 25)) f |= CPU_SSE_REPORTED | CPU_SSE;
    if (edx & (1u << 26)) f |= CPU_SSE2;
  }
  if (hasExtended) {
    f |= CPU_EXTENDED;
    if (extEdx & (1u << 31)) f |= CPU_3DNOW;
  }
  return f;
}

SimdPaths SimdPathsFor(uint32_t features) {
  SimdPaths p;
  if (features & CPU_SSE2) {
    p.sse = p.sse2 = p.extra1 = p.extra2 = true;
  } else if (features & CPU_SSE) {
    p.sse = p.extra1 = p.extra2 = true;
  }
  return p;
}

void DetectCpu() {
  ClearCpuInfo();
  if (platform::CpuidAvailable()) {
    platform::CpuidRegs leaf0 = platform::Cpuid(0);
    char vendor[13];
    std::memcpy(vendor + 0, &leaf0.ebx, 4);
    std::memcpy(vendor + 4, &leaf0.edx, 4);
    std::memcpy(vendor + 8, &leaf0.ecx, 4);
    vendor[12] = '\0';
    Cpu().vendor = vendor;
    bool hasLeaf1 = leaf0.eax >= 1;
    platform::CpuidRegs leaf1;
    if (hasLeaf1) {
      leaf1 = platform::Cpuid(1);
      Cpu().signature = leaf1.eax;
    }
    platform::CpuidRegs ext0 = platform::Cpuid(0x80000000u);
    bool hasExtended = ext0.eax > 0x80000000u;
    platform::CpuidRegs ext1;
    if (hasExtended) ext1 = platform::Cpuid(0x80000001u);
    uint32_t f = MapCpuFeatures(hasLeaf1, leaf1.edx, hasExtended, ext1.edx);
    if ((f & CPU_SSE) && !platform::ProbeSseRuns()) f &= ~CPU_SSE;
    switch (platform::ProbeSimdDivideTrap()) {
      case platform::SimdTrapProbe::IllegalInstruction: f &= ~CPU_SIMD_TRAPS; break;
      case platform::SimdTrapProbe::OtherFault: f |= CPU_SIMD_TRAPS; break;
      case platform::SimdTrapProbe::NoFault: break;
    }
    Cpu().features = f;
  }
  // The SIMD unit carries all float arithmetic on this build, so the shared mode
  // (round toward zero, flush-to-zero, denormals-are-zero, exceptions masked) is set
  // on it directly rather than on the x87 unit.
  SetFpuMode();
  g_paths = SimdPathsFor(Cpu().features);
}

const CpuInfo& GetCpuInfo() { return Cpu(); }
const SimdPaths& GetSimdPaths() { return g_paths; }

void FreeCpuInfo() { ClearCpuInfo(); }

void ClearCpuInfo() {
  Cpu() = CpuInfo();
}
