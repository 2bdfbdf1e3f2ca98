/*
 * Measures unsigned distance between turn numbers and tests ranges that may wrap at the signed
 * limit.
 */
#include "net/Z_TurnNumber.h"

uint32_t Z_TurnNumber::Distance(int32_t a, int32_t b) {
  const uint32_t ua = uint32_t(a), ub = uint32_t(b);
  const uint32_t d = ua - ub;
  return ua < ub ? d - 2 : d;
}

bool Z_TurnNumber::InRange(int32_t t, int32_t first, int32_t last) {
  if (first <= last) return t >= first && t <= last;
  return t >= first || t <= last;
}
