// Every test starts in the same floating-point mode, whatever ran before it.
//
// Battle loads and simulation steps switch the SIMD control word to the
// lockstep mode (round toward zero, flush to zero) and leave it so, as the
// game does; a global test environment that starts a device does the same
// before the first test. Within one test program that would make a test's
// rounding depend on which tests ran before it, so the mode every test sees
// is the one in force once the environments are set up (what a test run
// alone in its own process sees), put back at each test's start and end. A
// test that needs another mode sets it itself.
#include <gtest/gtest.h>
#include <xmmintrin.h>

namespace {

class FpuModeReset : public testing::EmptyTestEventListener {
 public:
  FpuModeReset() : mode_(_mm_getcsr() & ~0x3Fu) {}
  void OnEnvironmentsSetUpEnd(const testing::UnitTest&) override { mode_ = _mm_getcsr() & ~0x3Fu; }
  void OnTestStart(const testing::TestInfo&) override { _mm_setcsr(mode_); }
  void OnTestEnd(const testing::TestInfo&) override { _mm_setcsr(mode_); }

 private:
  unsigned mode_;
};

// Registered before main runs the tests; the listener list owns it.
const bool registered = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new FpuModeReset);
  return true;
}();

}  // namespace
