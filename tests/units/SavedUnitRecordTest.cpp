// A unit's record in block 12 of a saved game: the kit's records of the
// older versions read, every damaged form is refused by the parse walk with
// the check it breaks, and a unit with its fields changed comes back from a
// save field for field.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <functional>
#include <tuple>
#include <limits>
#include <string>

#include "database/DatabaseRecords.h"
#include "foundation/Z_BitArray.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "pathing/WalkableSurfaceManager.h"
#include "pathing/WalkableSurfaceSet.h"
#include "save/SaveGame.h"
#include "save/SaveGameBlocks.h"
#include "save/SaveGameHeader.h"
#include "save/SavedUnitRecord.h"
#include "powers/BattleGearInstancePool.h"
#include "scene/ObjectHandle.h"
#include "scene/ObjectIntervalIndex.h"
#include "scene/SpatialIndexes.h"
#include "tests/units/UnitManagerFixture.h"
#include "units/CreatureAreaSet.h"
#include "tools/kit/KitSavedGame.h"
#include "tools/kit/KitSavedMotion.h"
#include "tools/kit/KitSavedUnits.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// The id of the test's walkable surface (two triangles).
uint32_t g_surfaceId = 0;

// The shift binds tighter than the or: the kind goes into the high bits and the slot fills the low
// ones. The generation bits between them stay 0, so these handles name first-generation units.
uint32_t UnitHandle(uint32_t slot) { return object_handle::kUnit << object_handle::kKindShift | slot; }

// A good record of the given versions for the unit in slot 7, owned by
// player 3 (the orders' versions follow the kit's).
kit::UnitRecordDesc Good(uint32_t version = 24, uint32_t motion = 2, uint32_t movement = 3) {
  kit::UnitRecordDesc d;
  d.version = version;
  d.motion = motion;
  d.movement = movement;
  // The unit's handle stands in the record twice, in its object part and in its orders. Parse
  // compares both with the handle it is given, so a test that wants another slot must change the
  // two together.
  d.object.scene.handle = UnitHandle(7);
  d.orders.unit = UnitHandle(7);
  d.type = kSoldier;
  d.owner = 3;
  return d;
}

// A record's bytes do not carry these versions; Parse is told them from outside, as a file's
// version table would. That lets a test pass versions that do not match the bytes.
SavedUnitRecord::Versions VersionsOf(const kit::UnitRecordDesc& d) {
  SavedUnitRecord::Versions v;
  v.record = d.version;
  v.motion = d.motion;
  v.movement = d.movement;
  v.orders.controller = d.orders.version;
  v.orders.order = d.orders.orderVersion;
  v.orders.suborder = d.orders.suborderVersion;
  return v;
}

// The parse walk over one record: empty when accepted, else the check it
// names ("short" for a read past the end).
std::string ParseRecord(const kit::UnitRecordDesc& d, uint32_t handle = UnitHandle(7)) {
  const std::vector<uint8_t> bytes = kit::UnitRecord(d);
  Z_ByteReader in(bytes.data(), bytes.size());
  // A fresh claims object for each call, so nothing an earlier record claimed can make this one
  // fail.
  SavedUnitOrders::Claims claims;
  const char* failed = nullptr;
  if (SavedUnitRecord::Parse(in, handle, VersionsOf(d), claims, failed)) {
    // Accepting is not enough. In a block the next record starts where this one ends, so a parse
    // that stops early would read everything after it from the wrong place.
    if (!in.AtEnd()) return "bytes left after the record";
    return "";
  }
  return failed ? failed : "short";
}

// A veterancy record of a type at a level, as block 12 stores it (floats as
// their bits).
std::array<uint32_t, 8> Veteran(uint32_t type, uint32_t level) {
  // Word 0 is the type and word 2 the level, the two fields the block's cases push out of range.
  // The floats go in by their bits: a plain conversion would store 5 where the reader expects the
  // pattern of 5.0f.
  return std::array<uint32_t, 8>{type, std::bit_cast<uint32_t>(5.0f), level, 0, 0, 0, std::bit_cast<uint32_t>(9.0f), 2};
}

// The failure a walk over the blocks names, cleared between cases.
void ClearBlockFailure() {
  // The failure name is cleared by a walk that succeeds: the registry is emptied, WriteAll writes
  // what an empty registry gives, and ParseAll reads it back. Registrations are lost on the way,
  // so a test that needs a registered block must register it after this call.
  SaveGameBlocks::ClearAll();
  Z_ByteWriter markers;
  SaveGameBlocks::WriteAll(markers);
  Z_ByteReader in(markers.Data(), markers.Size());
  SaveGameBlocks::ParseAll(in, 8);
}

// The version table of a file of this program's versions.
struct Table {
  // SaveGameHeader::current points at this member while the object lives. Keep one Table as a
  // local that outlasts each Save, Parse and Restore of the test; a second one would take over the
  // pointer and, on its end, leave it null for both.
  SaveGameHeader header;
  Table() {
    header.words[27] = 2;   // motion
    header.words[28] = 3;   // movement state
    // This version follows the program by itself. The neighbouring ones are plain numbers and have
    // to be raised here by hand when the program's formats move on, or blocks saved under this
    // table would be read by the wrong version.
    header.words[30] = SavedUnitRecord::kVersion;  // unit record
    header.words[34] = 3;   // unit manager
    header.words[35] = 3;   // order
    header.words[36] = 2;   // order controller
    header.words[37] = 6;   // suborder
    SaveGameHeader::current = &header;
  }
  ~Table() { SaveGameHeader::current = nullptr; }
};

// Adds to the unit types of the base fixture a weapon table and a timed effect table, each with
// one present and one absent row. The cases can so name a good index (0), a row without a record
// (1) and an index past the table (9 or 40), which are separate ways for a lookup to fail.
class SavedUnitRecordTest : public UnitManagerTest {
 protected:
  void SetUp() override {
    UnitManagerTest::SetUp();
    kit::KitDatabase kdb;
    kdb.Add<29>();  // weapon 0 has a record, 1 none
    kdb.AddAbsent<29>();
    auto& dot = kdb.Add<123>();  // timed effect 0 has a record, 1 none
    dot.value1 = DatabaseValue::FromFloat(4.5f);
    dot.value2 = DatabaseValue::FromInt(3000);
    dot.value3 = DatabaseValue::FromFloat(0.25f);
    kdb.AddAbsent<123>();
    LoadTables(kdb, {29, 123});
  }
  // A failed ASSERT leaves the test body at once, so surfaces and parsed but unrestored units are
  // dropped here, before the base fixture takes the unit manager down.
  void TearDown() override {
    WalkableSurfaceManager::Reset();
    UnitManager::DiscardParsed();
    UnitManagerTest::TearDown();
  }
};

TEST_F(SavedUnitRecordTest, OlderVersionsRead) {
  struct Case {
    uint32_t version, motion, movement;
  };
  for (const Case& c : {Case{1, 1, 1}, Case{5, 1, 2}, Case{9, 2, 2}, Case{17, 2, 3}, Case{23, 2, 3}}) {
    SCOPED_TRACE(c.version);
    kit::UnitRecordDesc d = Good(c.version, c.motion, c.movement);
    // The lists and the override are filled so that the walk goes through the entries of each list
    // and not just over zero counts. Index 1 is the last of the two patrol points, and the gear,
    // effect and weapon 0 are rows that exist.
    d.patrol = {{1, 2, 0, 1}, {3, 4, 0, 1}};
    d.patrolCurrent = 1;
    d.effects = {{}};  // a version-10 entry stands at the origin with no attacker
    d.gear = {0};
    d.techniques = {4};
    d.meleeOverride = 0;
    // An empty answer also says that the record was read to its last byte, so the kit's writer and
    // the parser agree on the record's length at this version.
    EXPECT_EQ(ParseRecord(d), "");
    // Every cut of it is refused as a short read, never read past.
    const std::vector<uint8_t> bytes = kit::UnitRecord(d);
    // Steps of three move the cut through a four-byte field: lengths 3, 6, 9 and 12 end 3, 2, 1
    // and 0 bytes into one. The reader knows just the shortened length although the buffer goes
    // on, so a parse that ignored the limit would succeed and fail the test.
    for (size_t cut = 0; cut < bytes.size(); cut += 3) {
      Z_ByteReader in(bytes.data(), cut);
      SavedUnitOrders::Claims claims;
      const char* failed = nullptr;
      ASSERT_FALSE(SavedUnitRecord::Parse(in, UnitHandle(7), VersionsOf(d), claims, failed)) << cut;
    }
  }
}

TEST_F(SavedUnitRecordTest, DamagedRecordsAreRefused) {
  // Surface 1 has two triangles.
  WalkableSurfaceSet* surface = WalkableSurfaceManager::CreateSet();
  // A unit square split along its diagonal. Its two triangles are entries 0 and 1, so the cases
  // below take entry 1 as the last good one and entry 2 as the first bad one.
  const Z_Vector corners[4] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {1, 1, 0, 1}, {0, 1, 0, 1}};
  const uint32_t triangles[6] = {0, 1, 2, 0, 2, 3};
  Z_Matrix identity;
  identity.Identity();
  ASSERT_TRUE(surface->Build(corners, 4, triangles, nullptr, 2, identity));
  // The id is known only at run time, and the cases are plain function pointers, which a lambda
  // with captures cannot become. A namespace variable is how they reach it.
  g_surfaceId = surface->id;
  using Change = void (*)(kit::UnitRecordDesc&);
  struct Case {
    const char* name;
    Change change;
    const char* check;  // a part of the check's name; "" accepted
  };
  // Each case makes its change to an otherwise good record. Accepted neighbours pin the limits
  // down: level 2 passes and 3 fails, patrol index -1 passes and -2 fails. The huge counts are
  // written without entries to match. 0x10000000 patrol points at 16 bytes are 2^32 bytes, which
  // is 0 in 32-bit arithmetic, so a size check that multiplied in 32 bits would let them through.
  const Case cases[] = {
      {"on the surface's last entry",
       [](kit::UnitRecordDesc& d) {
         d.surfaceSet = g_surfaceId;
         d.surfaceEntry = 1;
       },
       ""},
      {"surface entry past its surface",
       [](kit::UnitRecordDesc& d) {
         d.surfaceSet = g_surfaceId;
         d.surfaceEntry = 2;
       },
       "surface entry is past"},
      {"another handle", [](kit::UnitRecordDesc& d) { d.object.scene.handle = UnitHandle(8); }, "another handle"},
      {"type 85", [](kit::UnitRecordDesc& d) { d.type = 85; }, "outside 0..84"},
      {"type -1", [](kit::UnitRecordDesc& d) { d.type = -1; }, "outside 0..84"},
      {"type without a record", [](kit::UnitRecordDesc& d) { d.type = kMissing; }, "type has no record"},
      {"type past the table", [](kit::UnitRecordDesc& d) { d.type = 60; }, "type has no record"},
      {"owner 10", [](kit::UnitRecordDesc& d) { d.owner = 10; }, "owner is outside"},
      {"owner -1", [](kit::UnitRecordDesc& d) { d.owner = -1; }, "owner is outside"},
      {"patrol index n", [](kit::UnitRecordDesc& d) { d.patrol = {{0, 0, 0, 1}, {1, 0, 0, 1}}, d.patrolCurrent = 2; },
       "patrol point is outside"},
      {"patrol index -2", [](kit::UnitRecordDesc& d) { d.patrol = {{0, 0, 0, 1}}, d.patrolCurrent = -2; },
       "patrol point is outside"},
      {"patrol index -1", [](kit::UnitRecordDesc& d) { d.patrol = {{0, 0, 0, 1}}, d.patrolCurrent = -1; }, ""},
      {"101 patrol points", [](kit::UnitRecordDesc& d) { d.patrol.assign(101, {0, 0, 0, 1}); }, "more than 100"},
      {"patrol count past the bytes", [](kit::UnitRecordDesc& d) { d.patrolCount = 0x10000000; }, "beyond the bytes"},
      {"attacker count past the bytes", [](kit::UnitRecordDesc& d) { d.meleeCount = 0x7FFFFFFF; }, "beyond the bytes"},
      {"gear count past the bytes", [](kit::UnitRecordDesc& d) { d.gearCount = 0xFFFFFFFF; }, "beyond the bytes"},
      {"17 battle gear", [](kit::UnitRecordDesc& d) { d.gear.assign(17, 0); }, "more than 16"},
      {"technique count past the bytes", [](kit::UnitRecordDesc& d) { d.techniqueCount = 0x40000000; },
       "beyond the bytes"},
      {"71 techniques", [](kit::UnitRecordDesc& d) { d.techniques.assign(71, 0); }, "more than 70"},
      {"instance count past the bytes", [](kit::UnitRecordDesc& d) { d.instanceCount = 0x40000000; },
       "beyond the bytes"},
      {"effect count past the bytes", [](kit::UnitRecordDesc& d) { d.effectCount = 0x08000000; }, "beyond the bytes"},
      {"timed effect without a record", [](kit::UnitRecordDesc& d) { d.effects = {{}}, d.effects[0].type = 1; },
       "timed effect has no record"},
      {"timed effect -1", [](kit::UnitRecordDesc& d) { d.effects = {{}}, d.effects[0].type = -1; },
       "timed effect has no record"},
      {"timed effect past the table", [](kit::UnitRecordDesc& d) { d.effects = {{}}, d.effects[0].type = 9; },
       "timed effect has no record"},
      {"level 0", [](kit::UnitRecordDesc& d) { d.level = 0; }, "experience level"},
      {"level 11", [](kit::UnitRecordDesc& d) { d.level = 11; }, "experience level"},
      {"level above the type's highest (2)", [](kit::UnitRecordDesc& d) { d.level = 3; }, "experience level"},
      {"level at the type's highest", [](kit::UnitRecordDesc& d) { d.level = 2; }, ""},
      {"melee override without a record", [](kit::UnitRecordDesc& d) { d.meleeOverride = 1; }, "weapon override"},
      {"missile override past the table", [](kit::UnitRecordDesc& d) { d.missileOverride = 40; }, "weapon override"},
      {"missile override -2", [](kit::UnitRecordDesc& d) { d.missileOverride = -2; }, "weapon override"},
      {"health NaN", [](kit::UnitRecordDesc& d) { d.health = kNaN; }, "not finite"},
      {"experience infinite", [](kit::UnitRecordDesc& d) { d.experience = kInf; }, "not finite"},
      {"damage multiplier NaN", [](kit::UnitRecordDesc& d) { d.damageMultiplier = kNaN; }, "not finite"},
      {"shield pool infinite", [](kit::UnitRecordDesc& d) { d.shield = -kInf; }, "not finite"},
      {"opacity NaN", [](kit::UnitRecordDesc& d) { d.drawAlpha = kNaN; }, "not finite"},
      {"opacity 1.5", [](kit::UnitRecordDesc& d) { d.drawAlpha = 1.5f; }, "opacity is outside"},
      {"patrol point NaN", [](kit::UnitRecordDesc& d) { d.patrol = {{kNaN, 0, 0, 1}}; }, "not finite"},
      {"timed effect's place infinite", [](kit::UnitRecordDesc& d) { d.effects = {{}}, d.effects[0].at[1] = kInf; },
       "not finite"},
      {"timed effect's rate NaN", [](kit::UnitRecordDesc& d) { d.effects = {{}}, d.effects[0].rate = kNaN; },
       "not finite"},
      {"timed effect's rate below 0", [](kit::UnitRecordDesc& d) { d.effects = {{}}, d.effects[0].rate = -1.0f; },
       "bad rate"},
      {"timed effect of version 23 (no rate)",
       [](kit::UnitRecordDesc& d) { d.version = 23, d.effects = {{}}; }, ""},
      {"anchor NaN", [](kit::UnitRecordDesc& d) { d.object.extra[0] = kNaN; }, "not finite"},
      {"carried unit none", [](kit::UnitRecordDesc& d) { d.carriedUnit = 0xFFFFFFFFu; }, ""},
      {"carried unit a unit's handle", [](kit::UnitRecordDesc& d) { d.carriedUnit = UnitHandle(3); }, ""},
      {"carried unit top bits set", [](kit::UnitRecordDesc& d) { d.carriedUnit = 0x10000003u; }, "not a handle"},
      {"carried unit generation 15", [](kit::UnitRecordDesc& d) { d.carriedUnit = 0x000F0003u; }, "not a handle"},
      {"carried unit of no kind", [](kit::UnitRecordDesc& d) { d.carriedUnit = (100u << 21) | 3u; }, "not a handle"},
      {"carried unit past the pool", [](kit::UnitRecordDesc& d) { d.carriedUnit = 0xFFFFu; }, "not a handle"},
      {"decal of a unit's kind", [](kit::UnitRecordDesc& d) { d.decal = UnitHandle(3); }, "decal handle is of another"},
      {"decal of its kind", [](kit::UnitRecordDesc& d) { d.decal = 6u << 21 | 5u; }, ""},
      {"orders of another unit", [](kit::UnitRecordDesc& d) { d.orders.unit = UnitHandle(9); }, "names another unit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts from a new good record each time, so the refusal can come from this case's change
    // alone.
    kit::UnitRecordDesc d = Good();
    c.change(d);
    const std::string failed = ParseRecord(d);
    // The empty check needs a branch of its own: find with an empty string matches at position 0
    // of any text, so the search below would pass whatever failure was named.
    if (*c.check == '\0') {
      EXPECT_EQ(failed, "");
    } else {
      EXPECT_NE(failed.find(c.check), std::string::npos) << failed;
    }
  }
  // Versions newer than this program's.
  for (auto [version, motion, movement] : {std::tuple{25u, 2u, 3u}, {24u, 3u, 3u}, {24u, 2u, 4u}, {0u, 2u, 3u}}) {
    // The bytes are built with versions capped at the newest known ones, and the real tuple is
    // handed to Parse below. For {25, 2, 3} the record is a well-formed version 24, so the refusal
    // must come from the version number and not from the contents. The last tuple tries the low
    // end, version 0.
    kit::UnitRecordDesc d = Good(std::min(version, 24u), std::min(motion, 2u), std::min(movement, 3u));
    const std::vector<uint8_t> bytes = kit::UnitRecord(d);
    Z_ByteReader in(bytes.data(), bytes.size());
    SavedUnitRecord::Versions v = VersionsOf(d);
    v.record = version, v.motion = motion, v.movement = movement;
    SavedUnitOrders::Claims claims;
    const char* failed = nullptr;
    EXPECT_FALSE(SavedUnitRecord::Parse(in, UnitHandle(7), v, claims, failed)) << version << motion << movement;
    // A named check, not a null, shows that the version was refused as such and the walk did not
    // just run out of bytes.
    EXPECT_NE(failed, nullptr);
  }
}

// The block's own checks on the handles and counts around the records.
TEST_F(SavedUnitRecordTest, DamagedUnitListsAreRefused) {
  // UnitManager::Parse takes no versions as arguments; it goes by the current header, so the table
  // has to stand before the first case.
  Table table;
  auto record = [](uint32_t slot) {
    kit::UnitRecordDesc d = Good();
    // Both copies of the handle get the slot, so the record is good in itself and the case tests
    // what the lists around it say.
    d.object.scene.handle = d.orders.unit = UnitHandle(slot);
    return kit::UnitRecord(d);
  };
  struct Case {
    const char* name;
    // A std::function, because these changes capture the helpers and handles declared around them.
    std::function<void(kit::UnitsBlockDesc&)> change;
    const char* check;
    // Goes into the header's word 34, which tells the parser what to expect, while the block
    // description's own managerVersion tells the kit what to write. A well-formed old block needs
    // both set, as the version 1 case does.
    uint32_t managerVersion = 3;
  };
  const auto veteran = &Veteran;
  // The same slot as the good unit's but kind 1 in the kind bits, so nothing except the kind can
  // be at fault.
  const uint32_t building = 1u << object_handle::kKindShift | 7;
  auto ringed = [](uint32_t slot, uint32_t decalSlot) {
    kit::UnitRecordDesc d = Good();
    d.object.scene.handle = d.orders.unit = UnitHandle(slot);
    // The decal handle carries the ground decal kind, which the record's own check wants. What is
    // left to test is whether two units name the same slot.
    d.decal = object_handle::kGroundDecal << object_handle::kKindShift | decalSlot;
    return kit::UnitRecord(d);
  };
  // Every case starts from one live unit in slot 7. A limbo count of 1000 on top of it makes 1001,
  // one above the limit on the sum. A live count of 900 is within that limit, so there it is the
  // size check that must refuse the block.
  const Case cases[] = {
      {"one live, one in limbo", [&](kit::UnitsBlockDesc& b) { b.limbo = {{UnitHandle(8), record(8)}}; }, ""},
      {"no units", [](kit::UnitsBlockDesc& b) { b.live.clear(); }, ""},
      {"a handle of another kind",
       [&](kit::UnitsBlockDesc& b) {
         // The record inside still names the unit's handle, so the block has to look at the kind
         // before it compares the two; otherwise the failure would be the one about another
         // handle.
         b.live[0].first = building;
       },
       "another kind"},
      {"past the pool", [&](kit::UnitsBlockDesc& b) { b.live = {{UnitHandle(1000), record(1000)}}; }, "past the pool"},
      {"an inactive handle",
       [&](kit::UnitsBlockDesc& b) { b.live[0].first |= object_handle::kInactiveBit; }, "not a live one"},
      {"stored twice, live and in limbo", [&](kit::UnitsBlockDesc& b) { b.limbo = b.live; }, "stored twice"},
      {"two units with rings of their own",
       [&](kit::UnitsBlockDesc& b) { b.live = {{UnitHandle(7), ringed(7, 5)}, {UnitHandle(8), ringed(8, 6)}}; }, ""},
      {"two units naming one decal, live and in limbo",
       [&](kit::UnitsBlockDesc& b) {
         b.live = {{UnitHandle(7), ringed(7, 5)}};
         // The pair is split over the two lists, so decals have to be tracked across both and not
         // for each list by itself.
         b.limbo = {{UnitHandle(8), ringed(8, 5)}};
       },
       "two units name one ground decal"},
      {"its record's handle differs", [&](kit::UnitsBlockDesc& b) { b.live[0].first = UnitHandle(9); },
       "another handle"},
      {"N + M above 1000", [](kit::UnitsBlockDesc& b) { b.limboCount = 1000; }, "more than 1000"},
      {"a count past the bytes", [](kit::UnitsBlockDesc& b) { b.liveCount = 900; }, "beyond the bytes"},
      {"veterancy and the players' bytes", [&](kit::UnitsBlockDesc& b) {
         // The outer list goes by player: the first has no veterans, the second has two. Type 84
         // at level 10 sits on the upper end of both ranges, which the last two cases overstep
         // with 85 and 11.
         b.veterancy = {{}, {veteran(2, 3), veteran(84, 10)}};
         b.playerBytes = {0, 1};
       }, ""},
      {"manager version 1: no veterancy, no players' bytes",
       [](kit::UnitsBlockDesc& b) { b.managerVersion = 1; }, "", 1},
      {"a veteran at level 11", [&](kit::UnitsBlockDesc& b) { b.veterancy = {{veteran(2, 11)}}; }, "outside 1..10"},
      {"a veteran of type 85", [&](kit::UnitsBlockDesc& b) { b.veterancy = {{veteran(85, 2)}}; }, "outside 0..84"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kit::UnitsBlockDesc b;
    b.live = {{UnitHandle(7), record(7)}};
    c.change(b);
    table.header.words[34] = c.managerVersion;
    const std::vector<uint8_t> bytes = kit::UnitsBlock(b);
    Z_ByteReader in(bytes.data(), bytes.size());
    // Without this a case could match the name left behind by the one before it.
    ClearBlockFailure();
    const bool ok = UnitManager::Parse(in);
    if (*c.check == '\0') {
      EXPECT_TRUE(ok) << SaveGameBlocks::FailedCheck();
      EXPECT_TRUE(in.AtEnd());
    } else {
      EXPECT_FALSE(ok);
      EXPECT_NE(std::string(SaveGameBlocks::FailedCheck()).find(c.check), std::string::npos)
          << SaveGameBlocks::FailedCheck();
    }
    // An accepted block leaves its parsed units waiting for a Restore that does not come here.
    // They are dropped so the next case starts empty.
    UnitManager::DiscardParsed();
  }
}

// A whole file through the load: block 12's per-player parts (the unit-type
// arrays, the experience lists, the players' bytes) are as many as the file's
// first capacity value. With 12 the last two of each are read and dropped;
// with 8 the last two players keep what the level gave them. A file of save
// version 7 or later brings its creature areas; one of version 6 has none
// and keeps the level's.
TEST_F(SavedUnitRecordTest, PlayerPartsFollowTheFilesSlotCount) {
  SaveGameHeader::current = nullptr;  // the load brings the file's table
  SaveGame::Services services;
  // Runs during the load, when the file's header has been read, so the capacity is that of the
  // file being loaded and the skipped length fits both cases.
  services.readGameRecord = [](Z_ByteReader& in) { return kit::SkipSavedGameRecord(in, SaveGame::Capacity(0)); };
  SaveGame::SetServices(services);
  SaveGameBlocks::ClearAll();
  SaveGameBlocks::Register(
      12, [](Z_ByteWriter& out) { return UnitManager::Save(out), true; }, &UnitManager::Parse, &UnitManager::Restore);
  struct Case {
    uint32_t slots, saveVersion;
  };
  for (const Case c : {Case{12, 8}, Case{8, 6}}) {
    const uint32_t slots = c.slots;
    SCOPED_TRACE(slots);
    // The level's area has index 5 and the file's has 1, so the index found at the end tells which
    // of them survived.
    CreatureAreaSet::Area level;
    level.index = 5;
    CreatureAreaSet::RestoreAreas(&level, 1);
    // All bits are set beforehand, the global array (player -1) included. A cleared bit after the
    // load can then only have come from the file.
    for (int32_t p = -1; p < int32_t(UnitManager::kPlayerCount); ++p)
      for (uint32_t t = 0; t < UnitManager::kUnitTypeCount; ++t) UnitManager::EnabledTypes(p)->Set(t, true);
    kit::UnitsBlockDesc b;
    b.slots = slots;
    b.live = {{UnitHandle(7), kit::UnitRecord(Good())}};
    b.clearedTypes = {0};  // the global array clears type 0, player p's type p + 1
    // Each player's values depend on its number: player 3 has type 4 cleared, a veteran of type 4
    // and the byte 4. A part read one slot off would therefore show up at the wrong player.
    for (uint32_t p = 0; p < slots; ++p) {
      b.clearedTypes.push_back(int32_t(p + 1));
      b.veterancy.push_back({Veteran(p + 1, 2)});
      b.playerBytes.push_back(uint8_t(p + 1));
    }
    b.withAreas = c.saveVersion >= 7;
    b.areas.resize(1);
    b.areas[0].index = 1;
    kit::SavedGameDesc d;
    d.saveVersion = c.saveVersion;
    d.guid = {};  // no current profile
    // The slot count stands in three places: the header's capacity, the game record and the unit
    // block. They must agree, or the load would step over the per-player parts with the wrong
    // length.
    d.capacities[0] = slots;
    d.record.slotsWritten = slots;
    d.blocks[12] = kit::UnitsBlock(b);
    ASSERT_TRUE(SaveGame::LoadImage(kit::BuildSavedGame(d), "test")) << SaveGame::LastLoadFailure();
    // Goes by position in the registry and asks for the block number found there, so the blocks
    // are read in the registry's order and not by rising number.
    for (uint32_t position = 0; position < SaveGameBlocks::kCount; ++position) {
      bool restored = false;
      ASSERT_TRUE(SaveGame::ReadSavedBlock(SaveGameBlocks::At(position)->block, restored)) << position;
    }
    SaveGame::CloseSavedGame();
    // The areas have a restore step of their own, called once the units are back.
    UnitManager::RestoreCreatureAreas();
    // The loop itself does not destroy the first case's unit, so a count of 1 in the second case
    // also shows that a load replaces the units it finds.
    ASSERT_EQ(UnitManager::LiveUnits().Count(), 1u);
    EXPECT_EQ(UnitManager::LiveUnits().Head()->value->owner, 3);
    EXPECT_FALSE(UnitManager::EnabledTypes(-1)->Test(0));
    for (int32_t p = 0; p < int32_t(UnitManager::kPlayerCount); ++p) {
      SCOPED_TRACE(p);
      const bool held = uint32_t(p) < slots;
      EXPECT_EQ(UnitManager::EnabledTypes(p)->Test(uint32_t(p) + 1), !held);
      // Type p + 2 is the one cleared for the next player. It must still be set here, which shows
      // that the arrays were neither shifted nor merged.
      EXPECT_TRUE(UnitManager::EnabledTypes(p)->Test(uint32_t(p) + 2));
      ASSERT_EQ(UnitManager::VeterancyCount(p), held ? 1u : 0u);
      if (held) {
        EXPECT_EQ(UnitManager::VeterancyAt(p, 0)->typeNumber, p + 1);
      }
      EXPECT_EQ(UnitManager::HeroLostByte(p), held ? p + 1 : 0);
    }
    ASSERT_EQ(CreatureAreaSet::Areas().Count(), 1u);
    EXPECT_EQ(CreatureAreaSet::Areas().Head()->value.index, c.saveVersion >= 7 ? 1 : 5);
  }
  // Areas, registrations and services are static and outlive the fixture's object, so they are put
  // back for the tests that follow.
  CreatureAreaSet::Clear();
  SaveGameBlocks::ClearAll();
  SaveGame::SetServices(SaveGame::Services());
}

// What a restored unit must hold again: identity, place, the fields a save
// changes most, its lists and the timed effects rebuilt from their record.
std::string FieldDump(const Unit& u) {
  std::string s;
  // to_string prints six decimals, so a smaller difference does not show in the dump. The test's
  // values, such as 0.625 and 12.25, print exactly, and a 32-bit handle fits a double without
  // loss.
  auto f = [&s](const char* name, double v) { s += std::string(name) + "=" + std::to_string(v) + " "; };
  f("handle", u.handle);
  f("type", u.typeId);
  f("owner", u.owner);
  const Z_Vector p = u.position;
  f("x", p.x), f("y", p.y), f("z", p.z);
  f("anchor", u.anchorPosition.y);
  f("health", u.health);
  f("experience", u.experience);
  f("level", u.level);
  f("kills", u.killCount);
  f("damageBonus", u.damageBonus);
  f("melee", u.meleeWeaponOverride);
  f("missile", u.missileWeaponOverride);
  f("damageMultiplier", u.damageMultiplier);
  f("shield", u.shield);
  f("harvest", u.carriedHarvest);
  f("limbo", u.limboReason);
  f("limboSince", u.limboChangeTime);
  f("alpha", u.drawAlpha);
  f("area", u.creatureArea);
  for (auto* n = u.meleeAttackers.Head(); n; n = n->next) f("attacker", n->value);
  int i = 0;
  // The cursor is a pointer to a list node and has another address after a reload, so its position
  // in the route is written instead. A route without a cursor gives no cursor entry at all.
  for (auto* n = u.patrolRoute.Head(); n; n = n->next, ++i) {
    f("patrol", n->value.x);
    if (n == u.patrolCursor) f("cursor", i);
  }
  for (auto* n = u.damageOverTimeList.Head(); n; n = n->next) {
    const Unit::DamageOverTimeEntry& e = n->value;
    f("effect", e.type), f("rate", e.rate), f("decay", e.decay), f("start", e.start), f("duration", e.duration);
    f("lastTick", e.lastTick), f("attacker", e.attacker), f("player", e.attackerPlayer), f("at", e.position.x);
  }
  return s;
}

// Copies the bytes out, since the writer and its buffer end with this function.
std::vector<uint8_t> SaveUnits() {
  Z_ByteWriter out;
  UnitManager::Save(out);
  return std::vector<uint8_t>(out.Data(), out.Data() + out.Size());
}

// The units made afresh from a saved block, as a load does (the spatial
// indexes sized again first where the test uses them).
::testing::AssertionResult ReloadUnits(const std::vector<uint8_t>& bytes, bool sizeIndexes = false) {
  // Shutdown ends the units, so a caller must take handles, dumps and saved bytes beforehand and
  // look its units up again afterwards. Parse checks the block and holds the records; Restore then
  // makes the units from them. A Table must be alive in the caller. The result names the step that
  // failed.
  UnitManager::Shutdown();
  if (sizeIndexes && !SpatialIndexes::SizeForMap(256.0f, 256.0f)) return ::testing::AssertionFailure() << "indexes";
  if (!UnitManager::Init()) return ::testing::AssertionFailure() << "init";
  UnitManager::LevelInit();
  Z_ByteReader in(bytes.data(), bytes.size());
  ClearBlockFailure();
  if (!UnitManager::Parse(in)) return ::testing::AssertionFailure() << "parse: " << SaveGameBlocks::FailedCheck();
  if (!UnitManager::Restore()) return ::testing::AssertionFailure() << "restore: " << SaveGameBlocks::FailedCheck();
  return ::testing::AssertionSuccess();
}

TEST_F(SavedUnitRecordTest, ChangedFieldsComeBack) {
  Table table;
  Unit* a = Create(kHero, 3, 120.0f, 80.0f);
  Unit* b = Create(kSoldier, 5, 40.0f, 60.0f);
  ASSERT_TRUE(a && b);
  a->health = 77.5f;
  a->experience = 12.25f;
  a->level = 2;
  a->killCount = 4;
  a->damageBonus = 0.5f;
  // Weapon 0 is the one with a record. An override naming any other would be refused when the
  // block is parsed.
  a->meleeWeaponOverride = 0;
  a->damageMultiplier = 1.5f;
  a->shield = 20.0f;
  a->carriedHarvest = 3.0f;
  a->drawAlpha = 0.5f;
  a->creatureArea = 6;
  a->anchorPosition = Z_Vector{1, 2, 3, 1};
  a->meleeAttackers.AddTail(b->handle);
  a->ResetPatrolRoute();
  a->patrolRoute.AddTail(Z_Vector{10, 0, 0, 1});
  a->patrolRoute.AddTail(Z_Vector{20, 0, 0, 1});
  // The second point, so the cursor's index is 1 and cannot be confused with a cursor simply reset
  // to the head.
  a->patrolCursor = a->patrolRoute.Head()->next;
  ASSERT_TRUE(a->RestoreDamageOverTime(0, 500, 700, b->handle, 5, Z_Vector{4, 5, 6, 1}));
  // A decaying rate part way down: not what the record's rate gives afresh.
  a->damageOverTimeList.Head()->value.rate = 0.625f;
  // With one unit live and one in limbo, both lists of the block carry a record. The attacker
  // handle and the timed effect held by the first unit still name this one.
  UnitManager::SendUnitToLimbo(b, 2);
  // Taken while the units still exist; the reload below leaves both pointers dangling.
  const std::string dumpA = FieldDump(*a), dumpB = FieldDump(*b);
  const uint32_t handleA = a->handle, handleB = b->handle;
  const std::vector<uint8_t> saved = SaveUnits();

  ASSERT_TRUE(ReloadUnits(saved));
  UnitManager::RestoreCreatureAreas();
  ASSERT_EQ(UnitManager::LiveUnits().Count(), 1u);
  ASSERT_EQ(UnitManager::LimboUnits().Count(), 1u);
  const Unit* ra = UnitManager::LiveUnits().Head()->value;
  const Unit* rb = UnitManager::LimboUnits().Head()->value;
  EXPECT_EQ(ra->handle, handleA);
  EXPECT_EQ(rb->handle, handleB);
  EXPECT_EQ(FieldDump(*ra), dumpA);
  EXPECT_EQ(FieldDump(*rb), dumpB);
  EXPECT_TRUE(UnitManager::IsInLimbo(rb));
  // A second save gives the same block.
  EXPECT_EQ(SaveUnits(), saved);
}

// A flag byte other than 0 or 1 (a damaged file) loads as set and is written
// back as 1: the flag never holds the raw byte.
TEST_F(SavedUnitRecordTest, FlagBytesLoadAsSetOrClear) {
  Table table;
  Unit* a = Create(kSoldier, 3, 120.0f, 80.0f);
  ASSERT_TRUE(a);
  const std::vector<uint8_t> clear = SaveUnits();
  a->SetDeadOrDying(true);
  const std::vector<uint8_t> set = SaveUnits();
  a->SetDeadOrDying(false);
  ASSERT_EQ(clear.size(), set.size());
  // Finds the flag's byte by comparing two saves that differ in the flag alone, so the test holds
  // no offset that a new record version would shift. Exactly one differing byte also shows that
  // setting the flag changes nothing else that is saved.
  std::vector<size_t> differ;
  for (size_t i = 0; i < clear.size(); ++i)
    if (clear[i] != set[i]) differ.push_back(i);
  ASSERT_EQ(differ.size(), 1u);
  ASSERT_EQ(set[differ[0]], 1u);
  std::vector<uint8_t> damaged = clear;
  // 16 has its lowest bit clear, so a loader that looked at that bit alone would take the flag as
  // unset.
  damaged[differ[0]] = 16;

  ASSERT_TRUE(ReloadUnits(damaged));
  UnitManager::RestoreCreatureAreas();
  ASSERT_EQ(UnitManager::LiveUnits().Count(), 1u);
  EXPECT_TRUE(UnitManager::LiveUnits().Head()->value->IsDeadOrDying());
  // The whole block equals the save with the flag set: the 16 has become a 1 and no other byte has
  // moved.
  EXPECT_EQ(SaveUnits(), set);
}

}  // namespace

namespace {

// A unit sent to limbo leaves the unit index, and comes back into the
// limbo list only, out of the unit index; brought back from limbo it is
// found again. A creature in limbo stays in the creature list, where the
// running battle keeps it: its area counts it after the load as before.
TEST_F(SavedUnitRecordTest, ALimboUnitIsOutOfTheUnitIndexAndItsAreaCountsItAfterTheLoad) {
  Table table;
  ASSERT_TRUE(SpatialIndexes::SizeForMap(256.0f, 256.0f));
  CreatureAreaSet::Area area;
  area.index = 0;
  area.targetCount = 2;
  area.radius = 50.0f;
  CreatureAreaSet::RestoreAreas(&area, 1);
  Unit* roaming = Create(kCreature, 9, 120.0f, 80.0f);
  Unit* away = Create(kCreature, 9, 40.0f, 60.0f);
  Unit* soldier = Create(kSoldier, 3, 60.0f, 60.0f);
  ASSERT_TRUE(roaming && away && soldier);
  for (Unit* u : {roaming, away, soldier}) {
    // The units get a footprint and are entered in the index by hand. Three go in, and the one
    // sent to limbo comes out, which gives the 2 expected below.
    u->footprintHalfExtents = Z_Vector{0.5f, 0.5f, 1.0f, 1.0f};
    u->UpdateSpatialIndex();
  }
  roaming->creatureArea = away->creatureArea = 0;
  UnitManager::SendUnitToLimbo(away, 2);
  // This reference is used again after the reload, so sizing the indexes anew has to refill the
  // same object and not replace it.
  ObjectIntervalIndex& units = SpatialIndexes::Get(SpatialIndexes::kUnits);
  EXPECT_EQ(units.UsedCount(), 2u) << "the unit in limbo is out of the world";
  CreatureAreaSet::CountCreatures(100);
  ASSERT_EQ(CreatureAreaSet::FindByIndex(0)->liveCount, 2) << "the running battle counts the hidden creature";
  const uint32_t roamingHandle = roaming->handle, awayHandle = away->handle;
  const std::vector<uint8_t> saved = SaveUnits();

  // The indexes are sized again before the units are made, so that restoring can enter the live
  // ones.
  ASSERT_TRUE(ReloadUnits(saved, true));
  UnitManager::RestoreCreatureAreas();
  EXPECT_EQ(units.UsedCount(), 2u) << "the live creature and the soldier";
  ASSERT_EQ(UnitManager::CreatureUnits().Count(), 2u);
  EXPECT_EQ(UnitManager::CreatureUnits().Head()->value->handle, roamingHandle);
  CreatureAreaSet::CountCreatures(200);
  EXPECT_EQ(CreatureAreaSet::FindByIndex(0)->liveCount, 2) << "counted as in the battle that was saved";
  ASSERT_EQ(UnitManager::LimboUnits().Count(), 1u);
  Unit* back = UnitManager::LimboUnits().Head()->value;
  EXPECT_EQ(back->handle, awayHandle);
  // Leaving limbo puts the unit back into the index, 2 to 3. The creature list stays at 2, because
  // the unit was in it all along and must not be added a second time.
  UnitManager::RestoreUnitFromLimbo(back);
  EXPECT_EQ(units.UsedCount(), 3u) << "back in the world";
  EXPECT_EQ(UnitManager::CreatureUnits().Count(), 2u);
  CreatureAreaSet::Clear();
  SpatialIndexes::FreeAll();
}

// A unit keeps only the gear instances the pool has in use after the load:
// a free slot's index (a damaged file, or one saved before its instance
// ended) would point the unit at whatever takes that slot next.
TEST_F(SavedUnitRecordTest, AGearInstanceNotInUseIsDroppedAtTheLoad) {
  Table table;
  ASSERT_TRUE(BattleGearInstancePool::Init());
  Unit* a = Create(kHero, 3, 120.0f, 80.0f);
  ASSERT_TRUE(a);
  // The unit holds pool indices, not pointers. No instance has been made since the pool's Init, so
  // slots 2 and 499 are both free. Saving writes them as they are; the load is what has to drop
  // them.
  a->gearInstances.Add(2);
  a->gearInstances.Add(499);
  const std::vector<uint8_t> saved = SaveUnits();

  ASSERT_TRUE(ReloadUnits(saved));
  ASSERT_EQ(UnitManager::LiveUnits().Count(), 1u);
  EXPECT_EQ(UnitManager::LiveUnits().Head()->value->gearInstances.Count(), 0u);
  BattleGearInstancePool::Shutdown();
}

}  // namespace
