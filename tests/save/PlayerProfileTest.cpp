/*
 * Reads player profiles from bytes built by the test kit and writes them back, checking that the
 * newest version survives byte for byte and that older ones come out in the newest layout.
 * FullDesc is the common starting point: tests alter a copy and compare the written bytes with
 * what the kit builds for the expected result. Further tests cover unreadable input, the dropped
 * password, range repairs, and progress bits with carried records. Read decides whether the bytes
 * can be parsed, Validate whether the values can be used.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "save/PlayerProfile.h"
#include "tools/kit/KitProfile.h"

namespace {

// A profile in which every field differs from its default.
kit::ProfileDesc FullDesc() {
  kit::ProfileDesc d;
  d.id = 7;
  d.name = u"Ana";
  d.onlineName = u"AnaOnline";
  d.firstLogin = u"ana@example";
  d.thirdLogin = u"nick";
  d.fileName = u"AnaFile";
  d.gamePrefs[0] = 2;
  d.gamePrefs[1] = 9;
  d.gamePrefs[2] = 4;
  d.gamePrefs[3] = 0;
  d.options[1] = 0;
  d.options[4] = 1;
  d.orderQueueOption = 1;
  d.extraOption = 0;
  d.cameraOption = 1;
  d.setupValues[0] = 4;
  d.sliders[0] = 0.25f;
  d.sliders[1] = 1.0f;
  d.setupBytes[2] = 1;
  d.lastLevel = u"Demo.ksv";
  d.themes[0] = {1, 2, 3};
  d.counts[0] = 3;
  // This list is filled to 32 entries, the most that Validate lets a count keep, so the largest
  // case is in the round trip.
  d.themes[1] = std::vector<uint8_t>(32, 9);
  d.counts[1] = 32;
  d.shuffle = 1;
  d.width = 1600;
  d.height = 900;
  d.displayBytes[1] = 1;
  d.displayBytes[2] = 3;
  d.audio[4] = 100;
  d.audio[5] = 7;
  // Entry 4 is {4, 3, 1} and entry 201 is {1, 0, 0}: the differing cycles of 200, 4 and 3 give
  // neighbouring entries different contents, so a shift in the table would show.
  for (uint32_t i = 0; i < 242; ++i) d.keys.push_back({i % 200, i % 4 == 0 ? 0x03u : 0u, i % 3 ? 1u : 0u});
  // Bits 0 and 24 are set and bits 2 and 25 are clear, as the round-trip test checks.
  d.missionWords = {0x01000FF3u};
  // Forty bits need two 32-bit words; the second holds only 8 of them, and 0x5A fits in those.
  d.carriedBitCount = 40;
  d.carriedWords = {0xDEADBEEFu, 0x5Au};
  d.carriedRecords = {{1, 2, 3, 4, 5, 6, 7, 8}, {9, 0, 0, 0, 0, 0, 0, 0xFFFFFFFFu}};
  d.profileScreenByte = 1;
  d.unlocks[0] = 1;
  d.unlocks[1] = 1;
  return d;
}

bool ReadBytes(PlayerProfile& p, const std::vector<uint8_t>& bytes) {
  Z_ByteReader in(bytes.data(), bytes.size());
  return p.Read(in);
}

std::vector<uint8_t> WriteBytes(const PlayerProfile& p) {
  Z_ByteWriter w;
  p.Write(w);
  return w.Bytes();
}

std::u16string Text(const Z_String& s) { return std::u16string(s.GetWide(), size_t(s.GetLength())); }

}  // namespace

TEST(PlayerProfile, FullProfileRoundTripsByteExact) {
  const std::vector<uint8_t> bytes = kit::BuildProfile(FullDesc());
  PlayerProfile p;
  ASSERT_TRUE(ReadBytes(p, bytes));
  EXPECT_TRUE(p.Validate());
  EXPECT_EQ(p.changed, 0);
  EXPECT_EQ(WriteBytes(p), bytes);
  EXPECT_EQ(Text(p.info.fileName), u"AnaFile");
  EXPECT_TRUE(p.IsProgressBitSet(0));
  EXPECT_FALSE(p.IsProgressBitSet(2));
  EXPECT_TRUE(p.IsProgressBitSet(24));
  // Indexes outside the bits, such as 25 just past the last one and -1, read as clear.
  EXPECT_FALSE(p.IsProgressBitSet(25));
  EXPECT_FALSE(p.IsProgressBitSet(-1));
  Z_String guid;
  p.FormatGuid(guid);
  EXPECT_EQ(std::string(guid.GetNarrow()), "76543210-BA98-4EDC-8011-223344556677");
}

// Every older version reads with its fill-ins and is written back as the full
// 1.8 layout: the kit's 1.8 file of the same profile with those fill-ins.
TEST(PlayerProfile, OlderVersionsTakeTheirFillInsAndWriteAsTheNewest) {
  for (float version : {1.0f, 1.1f, 1.2f, 1.3f, 1.4f, 1.5f, 1.6f, 1.7f}) {
    SCOPED_TRACE(version);
    kit::ProfileDesc old = FullDesc();
    old.version = version;
    PlayerProfile p;
    ASSERT_TRUE(ReadBytes(p, kit::BuildProfile(old)));

    // The fill-ins add up with age. Version 1.5, for instance, loses the extra and camera options
    // and takes its name as file name, but keeps its unlocks, since 1.5 is not below 1.5.
    kit::ProfileDesc want = FullDesc();
    if (version < 1.2f) want.thirdLogin.clear();
    if (version < 1.3f) want.orderQueueOption = 0;
    if (version < 1.6f) want.extraOption = 0;
    if (version < 1.7f) want.cameraOption = 0;
    if (version < 1.8f) want.fileName = want.name;
    if (version < 1.4f) want.profileScreenByte = 0;
    if (version < 1.5f) want.unlocks[0] = want.unlocks[1] = 0;
    const bool newGuid = version < 1.1f;
    EXPECT_EQ(p.changed, newGuid ? 1 : 0);
    if (newGuid) {
      EXPECT_NE(std::memcmp(p.guid, want.guid, 16), 0);
      // A file older than 1.1 gets a fresh GUID that cannot be predicted, so it is copied into the
      // expected profile to let the rest compare exactly.
      std::memcpy(want.guid, p.guid, 16);
    }
    EXPECT_EQ(WriteBytes(p), kit::BuildProfile(want));
  }
}

TEST(PlayerProfile, UnreadableFilesFail) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // Each case spoils one thing in an otherwise good profile, so that thing alone accounts for the
  // refusal.
  auto with = [](auto change) {
    kit::ProfileDesc d = FullDesc();
    change(d);
    return kit::BuildProfile(d);
  };
  std::vector<Case> cases = {
      {"version 0.9", with([](kit::ProfileDesc& d) { d.version = 0.9f; })},
      {"version 1.85", with([](kit::ProfileDesc& d) { d.version = 1.85f; })},
      {"version NaN", with([](kit::ProfileDesc& d) { d.version = std::numeric_limits<float>::quiet_NaN(); })},
      {"carried record version 2", with([](kit::ProfileDesc& d) { d.carriedRecordVersion = 2; })},
      {"carried count beyond the file", with([](kit::ProfileDesc& d) { d.carriedCountOverride = 0xFFFFFFFF; })},
      {"key count beyond the file", with([](kit::ProfileDesc& d) { d.keyCountOverride = 243; })},
      {"mission bit count beyond the file", with([](kit::ProfileDesc& d) { d.missionBitCount = 1000; })},
  };
  std::vector<uint8_t> tag = kit::BuildProfile(FullDesc());
  tag[4] = 'X';
  cases.push_back({"other tag", tag});
  for (const Case& c : cases) {
    PlayerProfile p;
    EXPECT_FALSE(ReadBytes(p, c.bytes)) << c.what;
  }
  // Cut at every length short of the whole file.
  const std::vector<uint8_t> full = kit::BuildProfile(FullDesc());
  for (size_t n = 0; n < full.size(); ++n) {
    PlayerProfile p;
    ASSERT_FALSE(ReadBytes(p, std::vector<uint8_t>(full.begin(), full.begin() + long(n)))) << n;
  }
}

TEST(PlayerProfile, AStoredPasswordIsDroppedAndNeverWritten) {
  kit::ProfileDesc d = FullDesc();
  d.secondLogin = u"hunter2";
  PlayerProfile p;
  ASSERT_TRUE(ReadBytes(p, kit::BuildProfile(d)));
  EXPECT_TRUE(p.info.secondLogin.IsEmpty());
  EXPECT_EQ(p.changed, 1);  // so start-up writes the file again without it
  EXPECT_EQ(WriteBytes(p), kit::BuildProfile(FullDesc()));

  p.info.secondLogin = u"typed";  // typed at the login screen this session
  const std::vector<uint8_t> out = WriteBytes(p);
  const std::u16string typed = u"typed";
  const uint8_t* raw = reinterpret_cast<const uint8_t*>(typed.data());
  // The search runs over raw bytes, two for each character, so it finds the text at any offset in
  // the file.
  EXPECT_EQ(std::search(out.begin(), out.end(), raw, raw + typed.size() * 2), out.end());
}

TEST(PlayerProfile, ValidateRepairsRangesAndRefusesWhatCannotBeUsed) {
  PlayerProfile p;
  p.SetDefaults();
  p.info.name = u"Ana";
  p.info.fileName = u"Ana";
  ASSERT_TRUE(p.Validate());
  p.info.gamePrefs[0] = 3;
  p.info.gamePrefs[1] = -1;
  p.info.gamePrefs[2] = 5;
  p.info.gamePrefs[3] = 3;  // out of range becomes 0, not its default 1
  p.setup.values[0] = 5;
  p.setup.values[3] = -4;
  // Sliders are clamped, so 2.0 gives 1.0, but NaN compares false with both bounds and takes 0.5
  // instead. The preferences and values above are replaced, not clamped: 5 in values[0] becomes 1.
  p.setup.sliders[0] = 2.0f;
  p.setup.sliders[1] = std::nanf("");
  p.display.mode = 3;
  p.display.quality = 0;
  // Counts above 32 are cut to 32 as far as 511; at 512 the whole profile is refused, as the first
  // entry of the bad table shows.
  p.playlists.counts[0] = 40;
  p.playlists.counts[1] = 511;
  ASSERT_TRUE(p.Validate());
  EXPECT_EQ(p.info.gamePrefs[0], 1);
  EXPECT_EQ(p.info.gamePrefs[1], 0);
  EXPECT_EQ(p.info.gamePrefs[2], 0);
  EXPECT_EQ(p.info.gamePrefs[3], 0);
  EXPECT_EQ(p.setup.values[0], 1);
  EXPECT_EQ(p.setup.values[3], 0);
  EXPECT_EQ(p.setup.sliders[0], 1.0f);
  EXPECT_EQ(p.setup.sliders[1], 0.5f);
  EXPECT_EQ(p.display.mode, 1);
  EXPECT_EQ(p.display.quality, 8);
  EXPECT_EQ(p.playlists.counts[0], 32u);
  EXPECT_EQ(p.playlists.counts[1], 32u);
  // At the capacity and one past it: 32 stays, 33 is the first cut back.
  for (const auto& [stored, kept] : {std::pair{31u, 31u}, {32u, 32u}, {33u, 32u}}) {
    p.playlists.counts[0] = stored;
    ASSERT_TRUE(p.Validate()) << stored;
    EXPECT_EQ(p.playlists.counts[0], kept) << stored;
  }

  // The changes capture nothing, so they convert to plain function pointers.
  struct Bad {
    const char* what;
    void (*change)(PlayerProfile&);
  } bad[] = {
      {"playlist 512", [](PlayerProfile& q) { q.playlists.counts[1] = 512; }},
      {"empty name", [](PlayerProfile& q) { q.info.name.Clear(); }},
      {"name with a separator and no file name", [](PlayerProfile& q) { q.info.name = u"a\\b"; }},
      {"file name ..", [](PlayerProfile& q) { q.info.fileName = u".."; }},
  };
  for (const Bad& b : bad) {
    PlayerProfile q;
    // The file name stays at its default here; the case of a name with a separator relies on that.
    q.SetDefaults();
    q.info.name = u"Ana";
    b.change(q);
    EXPECT_FALSE(q.Validate()) << b.what;
  }
  // A name that is no file name, kept under its GUID text, is a sound profile.
  PlayerProfile odd;
  odd.SetDefaults();
  odd.info.name = u"a/b:c";
  odd.FormatGuid(odd.info.fileName);
  EXPECT_TRUE(odd.Validate());
}

TEST(PlayerProfile, ProgressAndCarriedRecords) {
  PlayerProfile p;
  p.SetDefaults();
  EXPECT_EQ(p.missionBits.BitCount(), 25u);
  p.missionBits.Set(3, true);
  EXPECT_TRUE(p.IsProgressBitSet(3));
  // The first value is the key: the third call changes record 0 and leaves the count at 2.
  p.StoreCarriedRecord({{5, 1}});
  p.StoreCarriedRecord({{6, 1}});
  p.StoreCarriedRecord({{5, 2}});  // same key: replaced in place
  ASSERT_EQ(p.carriedRecords.size(), 2u);
  EXPECT_EQ(p.carriedRecords[0].values[1], 2u);
  Z_BitArray bits;
  bits.Allocate(10);
  bits.Set(9, true);
  p.SetCarriedBits(bits);
  Z_BitArray back;
  p.GetCarriedBits(back);
  EXPECT_EQ(back.BitCount(), 10u);
  EXPECT_TRUE(back.Test(9));
  // The reset clears the mission bits but keeps all 25, while the carried bits and records go
  // entirely.
  p.ResetProgress();
  EXPECT_FALSE(p.IsProgressBitSet(3));
  EXPECT_EQ(p.missionBits.BitCount(), 25u);
  EXPECT_TRUE(p.carriedRecords.empty());
  EXPECT_EQ(p.carriedBits.BitCount(), 0u);

  // Fewer stored mission bits: the added ones come out set.
  kit::ProfileDesc d = FullDesc();
  // The word 0x1 sets bit 0 and leaves 1 and 2 clear; bits 3 to 24 are the added ones.
  d.missionBitCount = 3;
  d.missionWords = {0x1};
  PlayerProfile q;
  ASSERT_TRUE(ReadBytes(q, kit::BuildProfile(d)));
  EXPECT_TRUE(q.IsProgressBitSet(0));
  EXPECT_FALSE(q.IsProgressBitSet(1));
  EXPECT_TRUE(q.IsProgressBitSet(3));
  EXPECT_TRUE(q.IsProgressBitSet(24));
}
