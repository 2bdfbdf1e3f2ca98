#include <gtest/gtest.h>

#include "foundation/Z_SequenceWindow.h"

TEST(SequenceWindow, WrapsModulo65536) {
  Z_SequenceWindow w;
  w.SetSize(4);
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
