#include <gtest/gtest.h>

#include "units/BuildMenuTable.h"

namespace {

using Entry = BuildMenuTable::Entry;

Entry Good(int32_t slot) {
  Entry e;
  BuildMenuTable::GetGood(slot, e);
  return e;
}

Entry Evil(int32_t slot) {
  Entry e;
  BuildMenuTable::GetEvil(slot, e);
  return e;
}

TEST(BuildMenuTable, DefaultsAndClear) {
  BuildMenuTable::SetDefaults();
  EXPECT_EQ(Good(0), (Entry{1, 39}));
  EXPECT_EQ(Good(8), (Entry{0, 0}));
  EXPECT_EQ(Good(14), (Entry{3, 20}));
  EXPECT_EQ(Good(15), (Entry{-1, -1}));
  EXPECT_EQ(Evil(0), (Entry{1, 40}));
  EXPECT_EQ(Evil(13), (Entry{3, 8}));
  EXPECT_EQ(Evil(14), (Entry{-1, -1}));
  // Offers compares ids only, so the command entry's 39 counts too.
  EXPECT_TRUE(BuildMenuTable::GoodOffers(39));
  EXPECT_TRUE(BuildMenuTable::EvilOffers(33));
  EXPECT_FALSE(BuildMenuTable::GoodOffers(33));
  EXPECT_FALSE(BuildMenuTable::EvilOffers(34));

  BuildMenuTable::Clear();
  for (int32_t i = 0; i < BuildMenuTable::kSlots; ++i) {
    EXPECT_EQ(Good(i), (Entry{-1, -1})) << i;
    EXPECT_EQ(Evil(i), (Entry{-1, -1})) << i;
  }
}

TEST(BuildMenuTable, SlotsOutsideTheTableReadEmpty) {
  BuildMenuTable::SetDefaults();
  for (int32_t slot : {-1, 16, 17, -1000, 1 << 30}) {
    EXPECT_EQ(Good(slot), (Entry{-1, -1})) << slot;
    EXPECT_EQ(Evil(slot), (Entry{-1, -1})) << slot;
  }
}

TEST(BuildMenuTable, EnablingAndDisablingBuildingTypes) {
  BuildMenuTable::SetDefaults();
  // Twice enabled is two slots; one disable takes the first away.
  BuildMenuTable::EnableBuildingTypeEvil(50, true);
  BuildMenuTable::EnableBuildingTypeEvil(50, true);
  EXPECT_EQ(Evil(14), (Entry{3, 50}));
  EXPECT_EQ(Evil(15), (Entry{3, 50}));
  BuildMenuTable::EnableBuildingTypeEvil(50, false);
  EXPECT_EQ(Evil(14), (Entry{-1, -1}));
  EXPECT_TRUE(BuildMenuTable::EvilOffers(50));

  // A removed slot leaves a hole that the next enabled type fills first.
  BuildMenuTable::SetDefaults();
  BuildMenuTable::EnableBuildingTypeEvil(6, false);
  EXPECT_EQ(Evil(3), (Entry{-1, -1}));
  EXPECT_FALSE(BuildMenuTable::EvilOffers(6));
  BuildMenuTable::EnableBuildingTypeEvil(60, true);
  EXPECT_EQ(Evil(3), (Entry{3, 60}));
  EXPECT_EQ(Evil(14), (Entry{-1, -1}));
  // Removing a pair that is not there changes nothing; the kind is compared.
  BuildMenuTable::RemoveEvil(Entry{1, 12});
  EXPECT_EQ(Evil(1), (Entry{3, 12}));
}

TEST(BuildMenuTable, AFullSideIgnoresOneMore) {
  BuildMenuTable::SetDefaults();
  BuildMenuTable::AddGood(Entry{3, 70});
  ASSERT_EQ(Good(15), (Entry{3, 70}));
  BuildMenuTable::EnableBuildingTypeGood(71, true);
  EXPECT_FALSE(BuildMenuTable::GoodOffers(71));
  EXPECT_EQ(Good(15), (Entry{3, 70}));
  // The other side is unaffected.
  EXPECT_EQ(Evil(14), (Entry{-1, -1}));
}

}  // namespace
