// Every test starts in the floating-point mode the process started in.
//
// Battle loads and simulation steps switch the SIMD control word to the
// lockstep mode (round toward zero, flush to zero) and leave it so, as the
// game does. Within one test program that would leak into the next test and
// change its rounding, so each test's end puts the start-up mode back; a test
// that needs the lockstep mode sets it itself.
#include <gtest/gtest.h>
#include <xmmintrin.h>

namespace {

class FpuModeReset : public testing::EmptyTestEventListener {
 public:
  FpuModeReset() : initial_(_mm_getcsr() & ~0x3Fu) {}
  void OnTestEnd(const testing::TestInfo&) override { _mm_setcsr(initial_); }

 private:
  unsigned initial_;
};

// Registered before main runs the tests; the listener list owns it.
const bool registered = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new FpuModeReset);
  return true;
}();

}  // namespace
