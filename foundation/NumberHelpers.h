#pragma once
#include <cstdint>

// A 32-bit one's-complement style sum kept in two 16-bit lanes with
// end-around carry; trailing bytes (length % 4) are added as signed bytes.
uint32_t TwoLaneChecksum(const void* data, uint32_t length, uint32_t seed);
// The smallest power of two not below n, from 1 (0 and 1 give 1). n <= 2^31.
uint32_t NextPowerOfTwo(uint32_t n);
// By repeated subtraction; 0 when either value is 0.
uint32_t GreatestCommonDivisor(uint32_t a, uint32_t b);
