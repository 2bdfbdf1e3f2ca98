#include "foundation/CpuInfo.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cmath>
#include <cstring>

namespace {

// Each test leaves the thread's floating-point mode as it found it.
class CpuInfoTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = _mm_getcsr(); }
  void TearDown() override { _mm_setcsr(saved_); }
  unsigned saved_ = 0;
};

TEST_F(CpuInfoTest, FpuModeTruncatesConversionsAndRoundsTowardZero) {
  SetFpuMode();
  EXPECT_EQ(_mm_getcsr() & 0xFFC0u, kFpuModeControl);
  EXPECT_EQ(GetCpuInfo().fpuControl & 0xFFC0u, kFpuModeControl);

  volatile float a = 2.9f, b = -2.9f;
  EXPECT_EQ(static_cast<int>(a), 2);
  EXPECT_EQ(static_cast<int>(b), -2);
  // Rounding to the nearest integer in the current mode also truncates.
  EXPECT_EQ(_mm_cvtss_si32(_mm_set_ss(a)), 2);
  EXPECT_EQ(_mm_cvtss_si32(_mm_set_ss(b)), -2);

  volatile float one = 1.0f, three = 3.0f;
  float third = one / three;
  EXPECT_EQ(third, 0x1.555554p-2f);  // 0.33333331, where nearest would give ...334p-2
  volatile float eight = 8.0f, minusOne = -1.0f;
  EXPECT_EQ(eight / three, 0x1.555554p+1f);
  EXPECT_EQ(minusOne / three, -0x1.555554p-2f);

  // Denormals are flushed: the smallest normal halved gives zero, not a denormal.
  volatile float smallest = 0x1p-126f, half = 0.5f;
  EXPECT_EQ(smallest * half, 0.0f);
  // Exceptions are masked: dividing by zero gives infinity rather than a trap.
  volatile float zero = 0.0f;
  EXPECT_TRUE(std::isinf(one / zero));
}

TEST_F(CpuInfoTest, DetectCpuReportsTheRealProcessor) {
  DetectCpu();
  const CpuInfo& cpu = GetCpuInfo();
  EXPECT_EQ(cpu.vendor.GetLength(), 12);
  EXPECT_NE(cpu.signature, 0u);
  // Every x86-64 processor has SSE and SSE2, and Linux delivers SIMD traps.
  uint32_t need = CPU_CPUID | CPU_LEAF1 | CPU_SSE_REPORTED | CPU_SSE | CPU_SSE2 | CPU_TSC | CPU_MMX | CPU_CMOV;
  EXPECT_EQ(cpu.features & need, need);
  EXPECT_TRUE(cpu.features & CPU_SIMD_TRAPS);
  const SimdPaths& p = GetSimdPaths();
  EXPECT_TRUE(p.sse && p.sse2 && p.extra1 && p.extra2);
  // Detection leaves the shared mode set.
  EXPECT_EQ(_mm_getcsr() & 0xFFC0u, kFpuModeControl);

  FreeCpuInfo();
  EXPECT_EQ(GetCpuInfo().features, 0u);
  EXPECT_TRUE(GetCpuInfo().vendor.IsEmpty());
}

TEST_F(CpuInfoTest, FeatureWordsMapToFeatureBitsAndPaths) {
  const uint32_t kSse = 1u << 25, kSse2 = 1u << 26;
  const struct {
    bool leaf1;
    uint32_t edx;
    bool extended;
    uint32_t extEdx;
    uint32_t features;
    bool sse, sse2, extras;
  } kCases[] = {
      {false, 0xFFFFFFFFu, false, 0, CPU_CPUID, false, false, false},
      {true, kSse | kSse2, false, 0, CPU_CPUID | CPU_LEAF1 | 0x600 | 0x800, true, true, true},
      {true, kSse, false, 0, CPU_CPUID | CPU_LEAF1 | 0x600, true, false, true},
      {true, kSse2, false, 0, CPU_CPUID | CPU_LEAF1 | 0x800, true, true, true},
      {true, (1u << 4) | (1u << 23) | (1u << 15) | (1u << 12), true, 1u << 31,
       CPU_CPUID | CPU_LEAF1 | CPU_EXTENDED | CPU_TSC | CPU_MMX | CPU_CMOV | CPU_MTRR | CPU_3DNOW, false, false, false},
  };
  for (const auto& k : kCases) {
    uint32_t f = MapCpuFeatures(k.leaf1, k.edx, k.extended, k.extEdx);
    EXPECT_EQ(f, k.features) << std::hex << k.edx;
    SimdPaths p = SimdPathsFor(f);
    EXPECT_EQ(p.sse, k.sse);
    EXPECT_EQ(p.sse2, k.sse2);
    EXPECT_EQ(p.extra1, k.extras);
    EXPECT_EQ(p.extra2, k.extras);
  }
  // SSE reported but faulting in the execution probe: only the reported bit stays.
  EXPECT_FALSE(SimdPathsFor(CPU_CPUID | CPU_LEAF1 | CPU_SSE_REPORTED).sse);
}

}  // namespace
