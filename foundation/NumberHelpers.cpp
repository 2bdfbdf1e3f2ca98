/*
 * Small integer helpers: a two-lane checksum, rounding up to a power of two and the greatest
 * common divisor.
 */
#include "foundation/NumberHelpers.h"

uint32_t TwoLaneChecksum(const void* data, uint32_t length, uint32_t seed) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  uint32_t hi = seed >> 16, lo = seed & 0xFFFFu;
  const uint32_t m = length & ~3u;
  for (uint32_t k = 0; k < m / 2; ++k) {
    hi += p[2 * k];
    lo += p[2 * k + 1];
  }
  const uint32_t r = length & 3u;
  auto sbyte = [&](uint32_t i) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(p[i]))); };
  if (r >= 1) hi += sbyte(m) * 256u;
  if (r >= 2) hi += sbyte(m + 1);
  if (r == 3) lo += sbyte(m + 2) * 256u;
  // Each lane's carry goes into the other lane until both fit 16 bits: hi 0x10002 and lo 5 become
  // 2 and 6, giving 0x00020006.
  while ((hi >> 16) != 0 || (lo >> 16) != 0) {
    const uint32_t ch = hi >> 16, cl = lo >> 16;
    hi = (hi & 0xFFFFu) + cl;
    lo = (lo & 0xFFFFu) + ch;
  }
  return (hi << 16) + lo;
}

uint32_t NextPowerOfTwo(uint32_t n) {
  // Above 2^31 the shift would reach 0 and the loop would never end.
  uint32_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

uint32_t GreatestCommonDivisor(uint32_t a, uint32_t b) {
  if (a == 0 || b == 0) return 0;
  // The remainder form: as many steps as digits, where subtracting could take
  // billions (1 and 4294967295).
  while (b != 0) {
    const uint32_t r = a % b;
    a = b;
    b = r;
  }
  return a;
}
