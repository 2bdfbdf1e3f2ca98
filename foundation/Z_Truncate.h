#pragma once
#include <cstdint>

// Float to integer toward zero, the same on every machine: NaN and values
// outside the int32 range give INT32_MIN (the processor's "integer
// indefinite"), never undefined behaviour. Every simulation conversion of a
// coordinate to a cell or vertex index goes through here.
// The processor's truncating conversion gives exactly that with no range test
// (it is asked for every cell lookup of the placement searches). Written as
// the instruction itself: the compiler folds the intrinsic of a constant NaN
// to 0, not to the indefinite value.
inline int32_t TruncateToInt(float f) {
#if defined(__x86_64__)
  int32_t out;
  asm("cvttss2si %1, %0" : "=r"(out) : "xm"(f));
  return out;
#else
  if (!(f > -2147483904.0f && f < 2147483648.0f)) return INT32_MIN;
  return static_cast<int32_t>(f);
#endif
}

// The same result reinterpreted unsigned, as index clamps take it: negative
// and invalid inputs become large values that clamp to the last index.
inline uint32_t TruncateToIndex(float f) { return static_cast<uint32_t>(TruncateToInt(f)); }
