/*
 * Checks that engine starts and ends pair up by count: what the first start sets up stays until
 * the matching last end, and an unmatched end leaves the count usable. A child process then checks
 * the message written on exit while a static scope exists.
 */
#include "foundation/EngineCore.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cstdlib>

#include "foundation/CpuInfo.h"
#include "foundation/Fatal.h"
#include "foundation/SineTable.h"

namespace {

void NoOp(void*) {}

TEST(EngineCore, ReferenceCountedStartAndEnd) {
  unsigned saved = _mm_getcsr();
  EngineInit();
  EngineInit();
  EXPECT_TRUE(EngineInitialized());
  EXPECT_TRUE(SineTableBuilt());
  EXPECT_TRUE(GetCpuInfo().features & CPU_CPUID);
  // The mask drops the low six bits, sticky exception flags that float code may have set.
  EXPECT_EQ(_mm_getcsr() & 0xFFC0u, kFpuModeControl);
  EXPECT_TRUE(AddFatalHook(NoOp, nullptr));

  EngineShutdown();
  EXPECT_TRUE(EngineInitialized());  // one reference is still held
  EngineShutdown();
  EXPECT_FALSE(EngineInitialized());
  EXPECT_EQ(GetCpuInfo().features, 0u);
  EXPECT_FALSE(AddFatalHook(NoOp, nullptr));

  EngineShutdown();  // unmatched: no effect, and the next start still starts
  EngineInit();
  EXPECT_TRUE(EngineInitialized());
  EngineShutdown();
  EXPECT_FALSE(EngineInitialized());
  _mm_setcsr(saved);
}

TEST(EngineCoreDeathTest, ExitWritesTheExitMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        static EngineCoreScope core;
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "Exiting...\n");
}

}  // namespace
