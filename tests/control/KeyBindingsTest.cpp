#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "control/KeyBindings.h"
#include "database/Database.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "platform/BaseFolder.h"
#include "platform/FileSystem.h"
#include "tools/kit/KitDatabase.h"

namespace {

using Entry = KeyBindings::Entry;

// A database whose key actions give defaults to actions 0, 2 and 3; action 1
// has an absent record, so the system default (Escape) stays.
class KeyBindingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = std::filesystem::temp_directory_path() / ("vorns-keys-" + std::to_string(::getpid()));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
    platform::SetBaseFolder(path_.string() + "/");
    platform::ResetCurrentFolder();
    kit::KitDatabase kit;
    auto& pause = kit.Add<21>();
    pause.defaultKeyIndex = -1;  // present with no key: key 0, not unbound
    pause.defaultModifierIndex = -1;
    pause.contextCode = u"A";
    kit.AddAbsent<21>();
    auto& two = kit.Add<21>();
    two.defaultKeyIndex = 1;
    two.defaultModifierIndex = 1;
    two.contextCode = u"A";
    auto& three = kit.Add<21>();
    three.defaultKeyIndex = 0;
    three.defaultModifierIndex = 7;  // beyond the modifier table
    three.contextCode = u"B";
    three.shareCodes = u"xA";
    auto& four = kit.Add<21>();  // context "A" again, under a qualifier
    four.defaultKeyIndex = -1;
    four.defaultModifierIndex = -1;
    four.contextCode = u"A";
    four.qualifierTextId = 5;
    kit.Add<141>().value1 = DatabaseValue::FromInt(30);
    kit.Add<141>().value1 = DatabaseValue::FromInt(31);
    kit.Add<142>().value1 = DatabaseValue::FromInt(0x03);
    kit.Add<142>().value1 = DatabaseValue::FromInt(0x0C);
    std::string error;
    ASSERT_TRUE(kit.Write((path_ / "Database").string(), error)) << error;
    ASSERT_TRUE(LoadDatabase(Z_String(u"Database\\Vorns.qdb")));
  }
  void TearDown() override {
    ClearDatabase();
    platform::SetBaseFolder("");
    platform::ResetCurrentFolder();
    std::filesystem::remove_all(path_);
  }
  std::filesystem::path path_;
};

std::vector<uint8_t> Block(uint32_t count, uint32_t entries, uint32_t key = 40) {
  Z_ByteWriter w;
  w.WriteU32(count);
  for (uint32_t i = 0; i < entries; ++i) {
    w.WriteU32(key + i);
    w.WriteU32(0x30);
    w.WriteU32(0);
  }
  return w.Bytes();
}

TEST_F(KeyBindingsTest, DefaultsAreSystemKeysOverwrittenByPresentRecords) {
  KeyBindings k;
  EXPECT_EQ(*k.GetEntry(5), (Entry{KeyBindings::kUnbound, 0, 0}));
  EXPECT_EQ(k.GetEntry(242), nullptr);
  EXPECT_FALSE(k.Set(242, 1, 0, 1));
  k.SetDefaults();
  EXPECT_EQ(*k.GetEntry(0), (Entry{0, 0, 1}));    // record present, key index -1
  EXPECT_EQ(*k.GetEntry(1), (Entry{1, 0, 1}));    // absent record: Escape stays
  EXPECT_EQ(*k.GetEntry(2), (Entry{31, 0x0C, 1}));
  EXPECT_EQ(*k.GetEntry(3), (Entry{30, 0, 1}));   // a missing modifier row counts as none
  EXPECT_EQ(*k.GetEntry(155), (Entry{205, 0, 1}));
  EXPECT_EQ(*k.GetEntry(5), (Entry{KeyBindings::kUnbound, 0, 0}));
}

TEST_F(KeyBindingsTest, StoredBlockRoundTripsAndShortCountsKeepDefaults) {
  KeyBindings defaults;
  defaults.SetDefaults();
  KeyBindings k;
  k.SetDefaults();
  k.Set(200, 57, 0x0C, 0);
  Z_ByteWriter w;
  k.Write(w);
  ASSERT_EQ(w.Size(), 4u + 242 * 12);
  KeyBindings back;
  Z_ByteReader r(w.Data(), w.Size());
  ASSERT_TRUE(back.Read(r));
  EXPECT_TRUE(r.AtEnd());
  EXPECT_TRUE(back == k);

  for (uint32_t count : {0u, 10u}) {
    const std::vector<uint8_t> bytes = Block(count, count);
    Z_ByteReader in(bytes.data(), bytes.size());
    KeyBindings b;
    ASSERT_TRUE(b.Read(in)) << count;
    for (uint32_t i = 0; i < KeyBindings::kActionCount; ++i) {
      const Entry want = i < count ? Entry{40 + i, 0x30, 0} : *defaults.GetEntry(i);
      EXPECT_EQ(*b.GetEntry(i), want) << count << " " << i;
    }
  }
}

TEST_F(KeyBindingsTest, OversizedCountsShortBlocksAndWildKeys) {
  // 300 stored entries: all bytes must be there, the 58 beyond the table are dropped.
  const std::vector<uint8_t> big = Block(300, 300, 0);
  Z_ByteReader in(big.data(), big.size());
  KeyBindings b;
  ASSERT_TRUE(b.Read(in));
  EXPECT_TRUE(in.AtEnd());
  EXPECT_EQ(b.GetKey(241), 241u);
  EXPECT_EQ(*b.GetEntry(240), (Entry{240, 0x30, 0}));

  const std::vector<uint8_t> wild = Block(3, 3, 255);  // keys 255, 256, 257
  Z_ByteReader w(wild.data(), wild.size());
  ASSERT_TRUE(b.Read(w));
  EXPECT_EQ(b.GetKey(0), 255u);
  EXPECT_EQ(b.GetKey(1), KeyBindings::kUnbound);
  EXPECT_EQ(b.GetKey(2), KeyBindings::kUnbound);

  for (const std::vector<uint8_t>& bad : {Block(300, 299), Block(10, 9), std::vector<uint8_t>{1, 0}}) {
    Z_ByteReader r(bad.data(), bad.size());
    EXPECT_FALSE(b.Read(r));
  }
}

// Actions 0 and 2 share context "A"; action 3 ("B") lists "A" among the codes
// it shares with; action 1's record is absent; action 4 has context "A" under
// a qualifier.
TEST_F(KeyBindingsTest, ConflictsFollowContextsShareCodesAndQualifiers) {
  KeyBindings k;
  k.Set(0, 30, 0, 1);
  k.Set(2, 30, 0, 1);
  k.Set(3, 30, 0, 1);
  EXPECT_EQ(k.FindConflict(0), 2);  // same context
  EXPECT_EQ(k.FindConflict(2), 0);
  EXPECT_EQ(k.FindConflict(3), 0);  // "A" may not share with "B": 0's share codes lack "B"
  k.Set(2, 30, 0x0C, 1);            // other modifiers: no longer the same key
  EXPECT_EQ(k.FindConflict(0), -1);  // 3's share codes hold "A"
  EXPECT_EQ(k.FindConflict(3), 0);
  k.Set(1, 30, 0, 1);  // an absent record takes part only as the asked action
  EXPECT_EQ(k.FindConflict(0), -1);
  EXPECT_EQ(k.FindConflict(1), 0);
  k.Set(4, 30, 0, 1);  // context "A" as action 0, but another qualifier
  EXPECT_EQ(k.FindConflict(4), -1);
  EXPECT_EQ(k.FindConflict(0), -1);
  EXPECT_EQ(k.FindConflict(242), -1);

  KeyActionRecord a, b;
  a.contextCode = u"A";
  b.contextCode = u"A";
  EXPECT_FALSE(KeyBindings::MayShareKey(a, b));
  b.contextCode = u"AB";
  b.shareCodes = u"A";
  EXPECT_TRUE(KeyBindings::MayShareKey(a, b));
  EXPECT_FALSE(KeyBindings::MayShareKey(b, a));
}

}  // namespace
