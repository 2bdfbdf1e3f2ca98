/*
 * Checks a window of 16-bit sequence numbers whose last number is first + size − 1 modulo 65536.
 * SetFirst works out the last number from the size, so SetSize has to come before it.
 */
#include <gtest/gtest.h>

#include "foundation/Z_SequenceWindow.h"

TEST(SequenceWindow, WrapsModulo65536) {
  Z_SequenceWindow w;
  w.SetSize(4);
  // 65535 + 4 − 1 = 65538, which wraps to 2.
  w.SetFirst(65535);
  EXPECT_EQ(w.First(), 65535);
  EXPECT_EQ(w.Last(), 2);
  w.Advance();
  EXPECT_EQ(w.First(), 0);
  EXPECT_EQ(w.Last(), 3);

  w.SetFirst(65533);
  EXPECT_EQ(w.Last(), 0);
  w.SetSize(10);  // size only; last keeps the old size's value until SetFirst
  EXPECT_EQ(w.Last(), 0);
  w.SetFirst(65533);
  EXPECT_EQ(w.Last(), 6);

  w.SetSize(0);  // an empty window ends just before its first number
  w.SetFirst(0);
  EXPECT_EQ(w.Last(), 65535);
}

TEST(SequenceWindow, ContainsFirstThroughLastAcrossTheWrap) {
  struct Case {
    uint16_t size, first, number;
    bool inside;
  };
  const Case cases[] = {
      {4, 10, 9, false},    {4, 10, 10, true},   {4, 10, 13, true},     {4, 10, 14, false},
      {4, 65534, 65533, false}, {4, 65534, 65534, true}, {4, 65534, 0, true}, {4, 65534, 1, true},
      {4, 65534, 2, false}, {1, 7, 7, true},     {1, 7, 8, false},      {1, 7, 6, false},
      {0, 7, 7, false},     {0, 7, 6, false},    {0, 0, 65535, false},
  };
  // With size 4 from 65534, number 1 is 3 steps on and inside, while 2 is 4 steps on and outside.
  // An empty window contains nothing, not even its own Last().
  for (const Case& c : cases) {
    Z_SequenceWindow w;
    w.SetSize(c.size);
    w.SetFirst(c.first);
    EXPECT_EQ(w.Contains(c.number), c.inside) << c.size << " " << c.first << " " << c.number;
  }
}
