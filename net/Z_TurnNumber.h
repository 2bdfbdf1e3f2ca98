#pragma once
#include <cstdint>

// Turn arithmetic of the turn exchange. Turn numbers are 32-bit; the turn
// after t is t + 1 except that the turn after -2 is 0, because -1 stands for
// "no turn" and must never name a real one. Everything that compares or steps
// turn numbers goes through here so that the skip is applied the same way
// everywhere.
class Z_TurnNumber {
 public:
  static constexpr int32_t kNone = -1;

  // Stepped in unsigned arithmetic: the numbers wrap from the largest to the
  // smallest, which signed overflow would leave undefined.
  static int32_t Next(int32_t t) { return t == -2 ? 0 : int32_t(uint32_t(t) + 1u); }
  static int32_t Prev(int32_t t) { return t == 0 ? -2 : int32_t(uint32_t(t) - 1u); }
  // How far turn a lies after turn b, counted as unsigned: a - b, less 2 when
  // a is the smaller (the count has wrapped past the numbers that are skipped).
  static uint32_t Distance(int32_t a, int32_t b);
  // True when t lies in the range first..last (inclusive); the range wraps when
  // first is greater than last.
  static bool InRange(int32_t t, int32_t first, int32_t last);
};
