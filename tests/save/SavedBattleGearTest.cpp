// The battle gear's part of the powers block: instances, slots, the enabled
// types, the marker and the clock wipes over the gear buttons come back and
// save to the same bytes; the older records load as they should; every
// damaged form and every cut is refused by the parse with nothing changed.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "database/Database.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "powers/BattleGearDefinitions.h"
#include "powers/BattleGearInstance.h"
#include "powers/BattleGearInstancePool.h"
#include "powers/BattleGearManager.h"
#include "powers/BattleGearSlot.h"
#include "save/SaveGame.h"
#include "save/SaveGameBlocks.h"
#include "save/SaveGameHeader.h"
#include "save/SavedBattleGear.h"
#include "save/SavedGlobalSpells.h"
#include "save/SavedPowersContinuity.h"
#include "save/SaveGameContinuity.h"
#include "save/SavedMagicRadii.h"
#include "save/SavedPlacesOfPower.h"
#include "buildings/PlaceOfPower.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "foundation/Z_String.h"
#include "buildings/PlaceOfPowerManager.h"
#include "buildings/TechniqueManager.h"
#include "powers/GrowingMagicRadius.h"
#include "powers/GlobalSpell.h"
#include "powers/GlobalSpellManager.h"
#include "powers/GrowingMagicRadiusManager.h"
#include "tests/ui/RecordingRasterizer.h"
#include "tools/kit/KitDatabase.h"
#include "tools/kit/KitSavedGame.h"
#include "tools/kit/KitSavedPowers.h"
#include "ui/ClockWipe.h"
#include "ui/ClockWipeManager.h"

namespace saved_battle_gear_test {

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// A unit's handle (kind 0) and a map object's (kind 2), slot 3, generation 1.
constexpr uint32_t kUnit = 0x00010003u;
constexpr uint32_t kObject = (2u << 21) | 0x00010003u;

struct Table {
  SaveGameHeader header;
  explicit Table(uint32_t instanceVersion = 3, uint32_t radiusVersion = 2, uint32_t placeVersion = 2,
                 uint32_t techniqueVersion = 2) {
    header.words[SavedBattleGear::kInstanceWord] = instanceVersion;
    header.words[SavedMagicRadii::kWord] = radiusVersion;
    header.words[SavedPlacesOfPower::kPlaceWord] = placeVersion;
    header.words[SavedPlacesOfPower::kTechniqueWord] = techniqueVersion;
    header.words[SavedGlobalSpells::kRecordWord] = SavedGlobalSpells::kRecordVersion;
    header.words[SavedGlobalSpells::kManagerWord] = SavedGlobalSpells::kManagerVersion;
    SaveGameHeader::current = &header;
  }
  ~Table() { SaveGameHeader::current = nullptr; }
};

void ClearBlockFailure() {
  Z_ByteWriter markers;
  SaveGameBlocks::WriteAll(markers);
  Z_ByteReader in(markers.Data(), markers.Size());
  SaveGameBlocks::ParseAll(in, 8);
}

// The parse of the block: empty when accepted, "left" when bytes are left
// over, "short" for a read past the end, else the check it names.
std::string Parse(const std::vector<uint8_t>& bytes) {
  ClearBlockFailure();
  Z_ByteReader in(bytes.data(), bytes.size());
  if (SavedBattleGear::ParseBlock(in)) return in.AtEnd() ? "" : "left";
  if (!in.Ok()) return "short";
  return SaveGameBlocks::FailedCheck();
}

std::vector<uint8_t> Written() {
  Z_ByteWriter out;
  EXPECT_TRUE(SavedBattleGear::WriteBlock(out));
  return out.Bytes();
}

// Three instances: 9 the parent of 7 (listed after it) and 8 a located one
// that recharges; slot 4 carried by a unit drives 7, slot 2 by an object
// drives none, slot 6 drives 8; type 1 disabled; the marker over slot 4; a
// clock wipe over slot 4's button. Bands 30 and 12 (in that order), the first
// having reached two units and an object.
kit::PowersBlockDesc Sample() {
  kit::PowersBlockDesc d;
  kit::GearInstanceDesc a;
  a.id = 7;
  a.definition = 1;
  a.active = 1;
  a.owner = {kUnit, kNone, kNone};
  a.target = {kNone, kNone, kObject};
  a.timers[1] = {2000, 500, 1};
  a.parent = 9;
  a.six = {kUnit, kNone, kNone, 2, 1500, 1};
  a.affected = {kUnit, 0x00010004u};
  kit::GearInstanceDesc b;
  b.id = 8;
  b.ownedByLocation = 1;
  b.ownerLocation = {10.0f, 20.0f, 1.5f, 1.0f};
  b.hasTargetLocation = 1;
  b.targetLocation = {12.0f, 21.0f, 0.0f, 1.0f};
  b.ready = 0;
  b.recharging = 1;
  b.rechargeTime = 4000;
  b.charge = 0.25f;
  b.chargeRate = 2.0f;
  kit::GearInstanceDesc c;
  c.id = 9;
  c.children = {7};
  d.instances = {a, b, c};
  d.slots = {{4, -1, 0, kUnit, 0, 7, 1}, {2, -1, 1, kObject, 1, -1, 0}, {6, -1, 0, kNone, 0, 8, 1}};
  d.disabledTypes = {1};
  d.currentSlot = 4;
  d.visible = 1;
  kit::GearWipeDesc w;
  w.key = 5;
  w.gearSlot = 4;
  w.progress = 0.5f;
  w.durationMs = 4000;
  d.wipes = {w};
  d.wipeTime = 3000;
  kit::MagicRadiusDesc r1;
  r1.id = 30;
  r1.units = {kUnit, 0x00010005u};
  r1.objects = {kObject};
  r1.noGibbing = 1;
  kit::MagicRadiusDesc r2;
  r2.id = 12;
  r2.kind = 2;
  r2.player = -1;
  r2.knockAndDamage = {45, 10, 3, 1, 0, 0};
  d.radii = {r1, r2};
  // Place 5 held by player 1 at an object, place 2 whose building is gone;
  // technique grants 40 and 3.
  kit::PlaceOfPowerDesc held;
  held.id = 5;
  held.type = 1;
  held.object = kObject;
  held.owner = 1;
  held.lastPayment = 2500;
  held.paymentStarted = 1;
  kit::PlaceOfPowerDesc razed;
  razed.id = 2;
  d.places = {held, razed};
  d.techniques = {{40, -1, 1, 3, {}}, {3, -1, 0, 9, {}}};
  // Spell 20, a timed one of type 1 by player 2 driving instance 8; spell 6
  // a rock circle of player 0 with two rocks. Player 2 is busy casting and
  // may not cast type 1 again; player 4 may cast nothing.
  kit::GlobalSpellDesc timed;
  timed.id = 20;
  timed.type = 1;
  timed.caster = 2;
  timed.gearInstance = 8;
  timed.created = kUnit;
  timed.timed = 1;
  timed.remaining = 7000;
  timed.startTime = 500;
  timed.lastTick = timed.lastFrame = 3000;
  kit::GlobalSpellDesc rocks;
  rocks.id = 6;
  rocks.type = 0;
  rocks.recastableNow = 1;
  rocks.bobbing = 1;
  rocks.rocks = {kit::SpellRockDesc{}, kit::SpellRockDesc{}};
  rocks.rocks[1].object = kObject;
  rocks.rocks[1].rising = 0;
  rocks.rocks[1].orbit = {0, 0, 0.6f, 0.8f};
  d.spells = {timed, rocks};
  d.spellPlayers.freeToCast[2] = 0;
  d.spellPlayers.castable[2] = 0x3FD;
  d.spellPlayers.allowed[4] = 0;
  return d;
}

class SavedBattleGearTest : public RecordingRasterizer {
 protected:
  void SetUp() override {
    RecordingRasterizer::SetUp();
    kit::KitDatabase db;
    // Gear types 0 and 1, 2 absent; definitions 0 and 1, 2 absent.
    db.Add<26>();
    db.Add<26>();
    db.AddAbsent<26>();
    for (int i = 0; i < 2; ++i) {
      auto& r = db.Add<86>();
      r.firstEntry = -1;
      r.targetFilter = -1;
      r.maxPerPlayer = -1;
    }
    db.AddAbsent<86>();
    // Place types 0 and 1, 2 absent; techniques 0 and 1, 2 absent.
    for (int i = 0; i < 2; ++i) db.Add<109>(), db.Add<28>();
    db.AddAbsent<109>();
    db.AddAbsent<28>();
    // Spell types 0 and 1 (type 1 lasting ten seconds), 2 absent.
    db.Add<128>();
    db.Add<128>().duration = 10;
    db.AddAbsent<128>();
    for (int table : {26, 86, 109, 28, 128}) {
      const std::vector<uint8_t> bytes = db.TableBytes(table);
      ASSERT_TRUE(Database::Instance().ReadTable(table, bytes.data(), bytes.size())) << table;
    }
    ASSERT_TRUE(BattleGearDefinitions::Build());
    ASSERT_TRUE(BattleGearInstancePool::Init());
    ASSERT_TRUE(BattleGearManager::Init());
    ASSERT_TRUE(ClockWipeManager::Global().Init());
    GrowingMagicRadiusManager::Init();
    GlobalSpellManager::Init();
    SavedBattleGear::SetMarkerPool({});
  }
  void TearDown() override {
    SavedBattleGear::DiscardBlock();
    BattleGearManager::Reset();
    BattleGearInstancePool::Shutdown();
    BattleGearDefinitions::Reset();
    ClockWipeManager::Global().Shutdown();
    GrowingMagicRadiusManager::Shutdown();
    GlobalSpellManager::Shutdown();
    PlaceOfPowerManager::Shutdown();
    TechniqueManager::Clear();
    Database::Instance().Clear();
    RecordingRasterizer::TearDown();
  }
  static bool Load(const std::vector<uint8_t>& bytes) {
    return Parse(bytes).empty() && SavedBattleGear::RestoreBlock();
  }
};

TEST_F(SavedBattleGearTest, GearComesBackAndSavesToTheSameBytes) {
  Table table;
  const std::vector<uint8_t> bytes = kit::PowersBlock(Sample());
  ASSERT_EQ(Parse(bytes), "");
  ASSERT_TRUE(SavedBattleGear::RestoreBlock());
  EXPECT_EQ(Written(), bytes);
  EXPECT_EQ(BattleGearInstancePool::InUse(), (std::vector<int32_t>{7, 8, 9}));
  const BattleGearInstance& a = *BattleGearInstancePool::GetInstance(7);
  EXPECT_EQ(a.definitionIndex, 1);
  EXPECT_EQ(a.active, 1);
  EXPECT_EQ(a.ownerUnit, kUnit);
  EXPECT_EQ(a.targetObject, kObject);
  EXPECT_EQ(a.parent, 9);
  EXPECT_EQ(a.timers[1].start, 2000u);
  EXPECT_EQ(a.timers[1].running, 1);
  EXPECT_EQ(a.ownerPlayer, 2);
  EXPECT_EQ(a.activationTime, 1500u);
  EXPECT_EQ(a.releaseOnDeactivation, 1);
  EXPECT_EQ(a.aura.size(), 2u);
  EXPECT_TRUE(a.enabledEntries.all());
  EXPECT_EQ(BattleGearInstancePool::GetInstance(9)->children, std::vector<int32_t>{7});
  const BattleGearInstance& b = *BattleGearInstancePool::GetInstance(8);
  EXPECT_EQ(b.ownerLocation.y, 20.0f);
  EXPECT_EQ(b.rechargeProgress, 0.25f);
  EXPECT_EQ(BattleGearManager::UsedSlots(), (std::vector<int32_t>{4, 2, 6}));
  const BattleGearSlot& s4 = *BattleGearManager::FindUsedSlot(4);
  EXPECT_EQ(s4.unit, kUnit);
  EXPECT_EQ(s4.Live(), &a);
  EXPECT_NE(a.rechargeCallback, nullptr);
  // A slot that drives no instance stored -1; its object is its carrier.
  const BattleGearSlot& s2 = *BattleGearManager::FindUsedSlot(2);
  EXPECT_EQ(s2.instance, nullptr);
  EXPECT_EQ(s2.object, kObject);
  EXPECT_EQ(s2.spare, 1);
  EXPECT_FALSE(BattleGearManager::TypeEnabledBit(1));
  EXPECT_TRUE(BattleGearManager::TypeEnabledBit(0));
  EXPECT_EQ(BattleGearManager::IndicatorSlot(), &s4);
  // The wipe is tied again to its slot's recharge indicator.
  ASSERT_NE(s4.rechargeIndicator, nullptr);
  EXPECT_EQ(s4.rechargeIndicator->key, 5);
  EXPECT_EQ(ClockWipeManager::Global().lastTime, 3000u);
  // The bands in their order, with what they reached (marked as seen).
  ASSERT_EQ(GrowingMagicRadiusManager::ActiveCount(), 2u);
  EXPECT_EQ(GrowingMagicRadiusManager::ActiveList().Head()->value->index, 30);
  const GrowingMagicRadius& band = *GrowingMagicRadiusManager::GetBand(30);
  EXPECT_EQ(band.affectedUnits.Count(), 2u);
  EXPECT_TRUE(band.HasAffected(kObject));
  EXPECT_EQ(band.noGibbing, 1);
  EXPECT_EQ(band.objectTypes.BitCount(), 566u);
  EXPECT_EQ(GrowingMagicRadiusManager::GetBand(12)->knockBackAngle, 45.0f);
  // The places and grants under their indices; the razed place keeps -1.
  ASSERT_EQ(PlaceOfPowerManager::ActiveCount(), 2u);
  const PlaceOfPower& held = *PlaceOfPowerManager::Slot(5);
  EXPECT_EQ(held.type, 1);
  EXPECT_NE(held.typeRecord, nullptr);
  EXPECT_EQ(held.owner, 1);
  EXPECT_TRUE(held.paymentStarted);
  EXPECT_EQ(PlaceOfPowerManager::Slot(2)->building, kNone);
  EXPECT_TRUE(TechniqueManager::PlayerHasTechnique(1, 3));
  EXPECT_TRUE(TechniqueManager::PlayerHasTechnique(0, 9));
  EXPECT_EQ(TechniqueManager::ActiveGrants().front().index, 40);
  // The spells in their order, each under its index, holding its instance.
  ASSERT_EQ(GlobalSpellManager::RunningCount(), 2u);
  EXPECT_EQ(GlobalSpellManager::RunningList().Head()->value->index, 20);
  const GlobalSpell& timed = *GlobalSpellManager::GetSpell(20);
  EXPECT_EQ(timed.type, 1);
  EXPECT_EQ(timed.caster, 2);
  EXPECT_EQ(timed.remaining, 7000u);
  EXPECT_EQ(timed.lastTick, 3000u);
  EXPECT_EQ(timed.created, kUnit);
  EXPECT_EQ(timed.gearUse, b.useNumber);
  const GlobalSpell& circle = *GlobalSpellManager::GetSpell(6);
  ASSERT_EQ(circle.rocks.size(), 2u);
  EXPECT_EQ(circle.rocks[1].object, kObject);
  EXPECT_EQ(circle.rocks[1].orbit.z, 0.6f);
  EXPECT_EQ(circle.bobbing, 1);
  EXPECT_FALSE(GlobalSpellManager::IsFreeToCast(2));
  EXPECT_FALSE(GlobalSpellManager::IsTypeCastable(1, 2));
  EXPECT_TRUE(GlobalSpellManager::IsTypeCastable(0, 2));
  EXPECT_FALSE(GlobalSpellManager::IsTypeAllowed(0, 4));
  EXPECT_TRUE(GlobalSpellManager::IsTypeAllowed(0, 3));
}

// Every slot in use: the count check allows exactly a slot's bytes each.
TEST_F(SavedBattleGearTest, AllFiveHundredSlotsLoad) {
  Table table;
  kit::PowersBlockDesc d;
  for (uint32_t i = 0; i < 500; ++i) d.slots.push_back({i, -1, 0, kNone, 0, -1, 1});
  d.withWipes = false;
  ASSERT_EQ(Parse(kit::PowersBlock(d)).substr(0, 5), "short");  // the wipes are missing
  d.withWipes = true;
  ASSERT_TRUE(Load(kit::PowersBlock(d)));
  EXPECT_EQ(BattleGearManager::UsedCount(), 500u);
}

// A recharge goes on where it stood: 0.25 done at rate 2 over 4 s ends 1.5 s
// of game time later; a recharge time of 0 ends at once.
TEST_F(SavedBattleGearTest, ARechargeGoesOnWhereItStood) {
  Table table;
  kit::PowersBlockDesc d = Sample();
  d.instances[0].recharging = 1;  // time 0
  ASSERT_TRUE(Load(kit::PowersBlock(d)));
  BattleGearInstance& b = *BattleGearInstancePool::GetInstance(8);
  b.Tick(10000);
  b.Tick(11499);
  EXPECT_EQ(b.recharging, 1);
  b.Tick(11500);
  EXPECT_EQ(b.recharging, 0);
  EXPECT_EQ(b.rechargeProgress, 1.0f);
  BattleGearInstance& a = *BattleGearInstancePool::GetInstance(7);
  a.Tick(10000);
  EXPECT_EQ(a.recharging, 0);
}

// The instance versions: version 1 ends after the ready byte (the recharge
// stays as made), version 2 has no recycle byte; a band of version 1 has no
// no-gibbing byte.
TEST_F(SavedBattleGearTest, OlderInstanceRecordsLoad) {
  for (uint32_t version : {1u, 2u}) {
    SCOPED_TRACE(version);
    Table table(version, 1);
    kit::PowersBlockDesc d = Sample();
    d.instanceVersion = version;
    d.radiusVersion = 1;
    ASSERT_EQ(Parse(kit::PowersBlock(d)), "");
    ASSERT_TRUE(SavedBattleGear::RestoreBlock());
    const BattleGearInstance& b = *BattleGearInstancePool::GetInstance(8);
    EXPECT_EQ(b.recharging, version >= 2 ? 1 : 0);
    EXPECT_EQ(b.rechargeTime, version >= 2 ? 4000u : 0u);
    EXPECT_EQ(b.rechargeRate, version >= 2 ? 2.0f : 1.0f);
    EXPECT_EQ(GrowingMagicRadiusManager::GetBand(30)->noGibbing, 0);
  }
}

// Every damaged form names its check; every cut fails; nothing of the
// running gear changes, and the failed parse leaves nothing to restore.
TEST_F(SavedBattleGearTest, DamagedBlocksAreRefused) {
  Table table;
  ASSERT_NE(BattleGearInstancePool::CreateInstance(0), nullptr);
  using D = kit::PowersBlockDesc;
  struct Case {
    const char* check;
    void (*damage)(D&);
  };
  const Case cases[] = {
      {"the gear instance count is beyond the bytes left", [](D& d) { d.instanceCount = 0x10000000; }},
      {"a gear instance id is past the pool", [](D& d) { d.instances[1].id = 500; }},
      {"a gear instance id is stored twice", [](D& d) { d.instances[1].id = 7; }},
      {"an instance's own id differs from its stored id", [](D& d) { d.instances[1].ownId = 3; }},
      {"an instance's definition is outside the definitions", [](D& d) { d.instances[1].definition = 130; }},
      {"an instance's location is not finite", [](D& d) { d.instances[1].ownerLocation[0] = kNaN; }},
      {"an instance's child count is beyond the bytes left", [](D& d) { d.instances[2].childCount = 0x40000000; }},
      {"an instance's owner player is outside -1..9", [](D& d) { d.instances[0].six[3] = 10; }},
      {"an instance's charge is not finite", [](D& d) { d.instances[1].chargeRate = kNaN; }},
      {"a gear instance's parent is no instance of the block", [](D& d) { d.instances[0].parent = 11; }},
      {"a gear instance's child is no instance of the block", [](D& d) { d.instances[2].children = {12}; }},
      {"the gear slot count is beyond the bytes left", [](D& d) { d.slotCount = 0x10000000; }},
      {"a gear slot id is past the manager's slots", [](D& d) { d.slots[1].id = 500; }},
      {"a gear slot's own id differs from its stored id", [](D& d) { d.slots[1].ownId = 3; }},
      {"a gear slot id is stored twice", [](D& d) { d.slots[1].id = 4; }},
      {"a gear slot's type is outside the types", [](D& d) { d.slots[1].type = 61; }},
      {"a gear slot's instance is no instance of the block", [](D& d) { d.slots[1].instance = 3; }},
      {"a gear instance is driven by two slots", [](D& d) { d.slots[1].instance = 7; }},
      {"the current gear slot is no slot of the block", [](D& d) { d.currentSlot = 5; }},
      {"the gear marker is no decal of the marker pool", [](D& d) { d.marker = 0; }},
      {"gear marker decals without a marker pool", [](D& d) { d.markerDecals.count = 1; }},
      {"the band count is beyond the bytes left", [](D& d) { d.radiusCount = 0x1000000; }},
      {"a band id is past the pool", [](D& d) { d.radii[1].id = 100; }},
      {"a band id is stored twice", [](D& d) { d.radii[1].id = 30; }},
      {"a band's own id differs from its stored id", [](D& d) { d.radii[1].ownId = 13; }},
      {"a band's kind is outside 0..4", [](D& d) { d.radii[1].kind = -1; }},
      {"a band's player is outside -1..9", [](D& d) { d.radii[1].player = 10; }},
      {"a band's reached count is beyond the bytes left", [](D& d) { d.radii[0].unitCount = 0x40000000; }},
      {"a band's centre, radii or amounts are not finite", [](D& d) { d.radii[1].centre[2] = kNaN; }},
      {"a band's centre, radii or amounts are not finite", [](D& d) { d.radii[1].knockAndDamage[5] = kNaN; }},
      {"a place-of-power id is past the pool", [](D& d) { d.places[1].id = 100; }},
      {"a place-of-power id is stored twice", [](D& d) { d.places[1].id = 5; }},
      {"a place of power's own id differs from its stored id", [](D& d) { d.places[1].ownId = 6; }},
      {"a place of power's owner is outside -1..9", [](D& d) { d.places[0].owner = 10; }},
      {"a place of power's unit count is beyond the bytes left", [](D& d) { d.places[0].unitCount = 0x40000000; }},
      {"the technique count is beyond the bytes left", [](D& d) { d.techniqueCount = 0x10000000; }},
      {"a technique id is past the pool", [](D& d) { d.techniques[1].id = 700; }},
      {"a technique id is stored twice", [](D& d) { d.techniques[1].id = 40; }},
      {"a technique's own id differs from its stored id", [](D& d) { d.techniques[1].ownId = 4; }},
      {"a technique's player is outside 0..9", [](D& d) { d.techniques[1].player = -1; }},
      {"the spell count is beyond the bytes left", [](D& d) { d.spellCount = 0x1000000; }},
      {"a spell id is past the manager's records", [](D& d) { d.spells[1].id = 64; }},
      {"a spell id is stored twice", [](D& d) { d.spells[1].id = 20; }},
      {"a spell's own id differs from its stored id", [](D& d) { d.spells[1].ownId = 7; }},
      {"a spell's type is outside 0..9", [](D& d) { d.spells[1].type = 10; }},
      {"a spell's caster is outside -1..9", [](D& d) { d.spells[0].caster = 10; }},
      {"a spell's point is not finite", [](D& d) { d.spells[0].point[1] = kNaN; }},
      {"a spell's gear instance is no instance of the block", [](D& d) { d.spells[0].gearInstance = 3; }},
      {"a spell's step count is beyond the bytes left", [](D& d) { d.spells[1].rockCount = 0x1000000; }},
      {"a spell's rock is not finite", [](D& d) { d.spells[1].rocks[0].speed = kNaN; }},
      {"a spell's heights are not finite", [](D& d) { d.spells[1].maximumHeight = kNaN; }},
      {"deferred events without a queue", [](D& d) { d.events.resize(1); }},
      {"a clock wipe key is past the pool", [](D& d) { d.wipes[0].key = 256; }},
      {"a clock wipe's own key differs from its stored key", [](D& d) { d.wipes[0].ownKey = 6; }},
      {"a clock wipe key is stored twice", [](D& d) { d.wipes.push_back(d.wipes[0]); }},
      {"a clock wipe's place or progress is not finite", [](D& d) { d.wipes[0].progress = kNaN; }},
      {"the clock wipe count is beyond the bytes left", [](D& d) { d.wipeCount = 200; }},
  };
  for (const Case& c : cases) {
    D d = Sample();
    c.damage(d);
    EXPECT_EQ(Parse(kit::PowersBlock(d)), c.check);
    EXPECT_FALSE(SavedBattleGear::RestoreBlock()) << c.check;
  }
  const std::vector<uint8_t> bytes = kit::PowersBlock(Sample());
  for (size_t cut = 0; cut < bytes.size(); ++cut)
    ASSERT_NE(Parse(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(cut))), "") << cut;
  EXPECT_FALSE(SavedBattleGear::RestoreBlock());
  EXPECT_EQ(BattleGearInstancePool::InUse(), std::vector<int32_t>{0});
  EXPECT_EQ(BattleGearManager::UsedCount(), 0u);
  EXPECT_EQ(GrowingMagicRadiusManager::ActiveCount(), 0u);
  EXPECT_EQ(PlaceOfPowerManager::ActiveCount(), 0u);
  EXPECT_EQ(GlobalSpellManager::RunningCount(), 0u);
}

// What only the battle's database can tell fails the restore: a definition
// or a gear type without its record.
TEST_F(SavedBattleGearTest, MissingRecordsFailTheRestore) {
  Table table;
  kit::PowersBlockDesc d = Sample();
  d.instances[1].definition = 2;
  EXPECT_FALSE(Load(kit::PowersBlock(d)));
  d = Sample();
  d.slots[1].type = 2;
  EXPECT_FALSE(Load(kit::PowersBlock(d)));
  d = Sample();
  d.places[1].type = 2;
  EXPECT_FALSE(Load(kit::PowersBlock(d)));
  d = Sample();
  d.techniques[1].technique = 2;
  EXPECT_FALSE(Load(kit::PowersBlock(d)));
  d = Sample();
  d.spells[1].type = 2;
  EXPECT_FALSE(Load(kit::PowersBlock(d)));
}

// The older spell records and manager forms: a record of version 1 ends after
// its decal (its last tick worked out from its type's ten seconds), one of
// version 2 carries the old steps (each a rock's object) and the timed byte
// and last tick but no rocks of the new form; a manager of version 1 has no
// enabled byte and no castable sets (a running spell that may not be cast
// again holds its caster's bit), version 2 no castable sets.
TEST_F(SavedBattleGearTest, OlderSpellRecordsLoad) {
  struct Row {
    uint32_t record, manager;
  };
  for (const Row row : {Row{1, 1}, Row{2, 2}, Row{3, 2}, Row{2, 3}}) {
    SCOPED_TRACE(row.record * 10 + row.manager);
    Table table;
    table.header.words[SavedGlobalSpells::kRecordWord] = row.record;
    table.header.words[SavedGlobalSpells::kManagerWord] = row.manager;
    kit::PowersBlockDesc d = Sample();
    d.spellVersion = row.record;
    d.spellManagerVersion = row.manager;
    d.spells[1].oldSteps = {kUnit, kObject, kNone};
    d.spellPlayers.enabled = 0;
    ASSERT_TRUE(Load(kit::PowersBlock(d)));
    const GlobalSpell& timed = *GlobalSpellManager::GetSpell(20);
    EXPECT_EQ(timed.timed, 1);
    EXPECT_EQ(timed.lastTick, row.record == 1 ? 3500u : 3000u);  // 500 + 10000 - 7000
    const GlobalSpell& circle = *GlobalSpellManager::GetSpell(6);
    const size_t rocks = row.record == 1 ? 0 : row.record == 2 ? 3 : 2;
    ASSERT_EQ(circle.rocks.size(), rocks);
    if (row.record == 2) {
      EXPECT_EQ(circle.rocks[1].object, kObject);
    }
    EXPECT_EQ(circle.bobbing, row.record >= 3 ? 1 : 0);
    EXPECT_EQ(GlobalSpellManager::IsEnabled(), row.manager < 2);
    EXPECT_FALSE(GlobalSpellManager::IsTypeCastable(1, 2));
    EXPECT_FALSE(GlobalSpellManager::IsFreeToCast(2));
  }
}

// Each player's place-of-power flag follows the loaded places' owners, whatever
// the players' own records said: player 1 holds place 5, place 2 has no owner.
TEST_F(SavedBattleGearTest, ThePlayersPlaceOfPowerFlagsFollowTheOwners) {
  Table table;
  for (int32_t p = 0; p < 3; ++p) PlayerManager::SetupPlayer(p, Z_String(u"P"), 1);
  PlayerManager::GetPlayer(0)->ownsPlaceOfPower = 1;
  PlayerManager::GetPlayer(1)->ownsPlaceOfPower = 0;
  const bool loaded = Load(kit::PowersBlock(Sample()));
  const uint8_t flags[3] = {PlayerManager::GetPlayer(0)->ownsPlaceOfPower, PlayerManager::GetPlayer(1)->ownsPlaceOfPower,
                            PlayerManager::GetPlayer(2)->ownsPlaceOfPower};
  PlayerManager::DestroyPlayers();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(flags[0], 0);
  EXPECT_EQ(flags[1], 1);
  EXPECT_EQ(flags[2], 0);
}

// A place of power of version 1 has no payment word; a technique of version 1
// with an old list of three words loads the same as one of version 2.
TEST_F(SavedBattleGearTest, OlderPlaceAndTechniqueRecordsLoad) {
  Table table(3, 2, 1, 1);
  kit::PowersBlockDesc d = Sample();
  d.placeVersion = 1;
  d.techniqueVersion = 1;
  d.techniques[0].oldList = {4, 5, 6};
  ASSERT_TRUE(Load(kit::PowersBlock(d)));
  EXPECT_FALSE(PlaceOfPowerManager::Slot(5)->paymentStarted);
  EXPECT_EQ(PlaceOfPowerManager::Slot(5)->lastPayment, 2500u);
  EXPECT_TRUE(TechniqueManager::PlayerHasTechnique(1, 3));
  EXPECT_EQ(TechniqueManager::ActiveGrantCount(), 2u);
}

// The continuity record keeps what the block does not: the order the free
// instances, slots, bands and clock wipes are handed out in (with the free
// instances' use numbers and the wipes' generations), and of each instance in use its last tick, exact recharge time
// done and location player. After the load the next instances and bands are
// the ones the saved battle would have taken, and the continuity writes again
// as it was read.
TEST_F(SavedBattleGearTest, TheContinuityRecordKeepsTheFreeOrdersAndTheInstancesRest) {
  Table table;
  SaveGameContinuity::ClearAll();
  SavedPowersContinuity::Register();
  ASSERT_TRUE(Load(kit::PowersBlock(Sample())));
  // Instances made and given back out of order; a band likewise.
  BattleGearInstance* made[4];
  for (BattleGearInstance*& g : made) ASSERT_NE(g = BattleGearInstancePool::CreateInstance(0), nullptr);
  BattleGearInstancePool::ReleaseInstance(made[2]);
  BattleGearInstancePool::ReleaseInstance(made[0]);
  made[1]->lastTick = 1234;
  made[1]->SetRechargeDone(0.1f + 0.2f);
  made[1]->ownerLocationPlayer = 4;
  const Z_Vector centre{5.0f, 5.0f, 0.0f, 1.0f};
  GrowingMagicRadius* first = GrowingMagicRadiusManager::Create(0, 1, centre, 0, 1, 2, 3, 1000);
  ASSERT_NE(GrowingMagicRadiusManager::Create(0, 1, centre, 0, 1, 2, 3, 1000), nullptr);
  GrowingMagicRadiusManager::Release(first);
  // Clock wipes likewise: two more run, the first given back.
  ClockWipeManager& wipes = ClockWipeManager::Global();
  const ClockWipeHandle firstWipe = wipes.Allocate();
  ASSERT_NE(wipes.Allocate(), 0u);
  wipes.Free(firstWipe);
  const std::vector<uint8_t> block = Written();
  Z_ByteWriter continuity;
  SaveGameContinuity::Write(continuity, 0);
  auto nextInstance = [] {
    BattleGearInstance* g = BattleGearInstancePool::CreateInstance(0);
    const std::pair<int32_t, uint32_t> next{g ? g->index : -1, g ? g->useNumber : 0};
    BattleGearInstancePool::ReleaseInstance(g);
    return next;
  };
  auto nextBand = [&] {
    GrowingMagicRadius* b = GrowingMagicRadiusManager::Create(0, 1, centre, 0, 1, 2, 3, 1000);
    const int32_t next = b ? b->index : -1;
    GrowingMagicRadiusManager::Release(b);
    return next;
  };
  auto nextWipe = [&] {
    const ClockWipeHandle h = wipes.Allocate();
    wipes.Free(h);
    return h;
  };
  Z_ByteWriter same;
  SaveGameContinuity::Write(same, 0);
  const std::pair<int32_t, uint32_t> instance = nextInstance();
  const int32_t band = nextBand();
  const ClockWipeHandle wipe = nextWipe();

  Z_ByteReader in(continuity.Data(), continuity.Size());
  ASSERT_TRUE(SaveGameContinuity::Parse(in)) << SaveGameContinuity::FailedCheck();
  ASSERT_TRUE(Load(block));
  ASSERT_TRUE(SaveGameContinuity::Restore()) << SaveGameContinuity::FailedCheck();
  SaveGameContinuity::Discard();
  Z_ByteWriter again;
  SaveGameContinuity::Write(again, 0);
  EXPECT_EQ(again.Bytes(), same.Bytes());
  const BattleGearInstance& rest = *BattleGearInstancePool::GetInstance(made[1]->index);
  EXPECT_EQ(rest.lastTick, 1234u);
  EXPECT_EQ(rest.RechargeDone(), 0.1f + 0.2f);
  EXPECT_EQ(rest.ownerLocationPlayer, 4);
  EXPECT_EQ(nextInstance(), instance);
  EXPECT_EQ(nextBand(), band);
  EXPECT_EQ(nextWipe(), wipe);
  // A record whose free orders are not the loaded battle's fails at its end.
  BattleGearInstancePool::CreateInstance(0);
  Z_ByteReader other(continuity.Data(), continuity.Size());
  ASSERT_TRUE(SaveGameContinuity::Parse(other));
  EXPECT_FALSE(SaveGameContinuity::Restore());
  SaveGameContinuity::ClearAll();
}

// Walks the kit file's game record, of the file's slot count, without keeping it.
bool ReadRecord(Z_ByteReader& in) { return kit::SkipSavedGameRecord(in, SaveGame::Capacity(0)); }

// Whole files through the load: a file of save version 2 has no clock wipes
// in the block, later ones have them; the timers follow the file's fourth
// capacity value (those past three dropped, missing ones left as made).
TEST_F(SavedBattleGearTest, TheFileDecidesWipesAndTimerCount) {
  SaveGame::Services services;
  services.readGameRecord = &ReadRecord;
  SaveGame::SetServices(services);
  SaveGameBlocks::ClearAll();
  SaveGameBlocks::Register(9, &SavedBattleGear::WriteBlock, &SavedBattleGear::ParseBlock,
                           &SavedBattleGear::RestoreBlock, &SavedBattleGear::DiscardBlock);
  struct Row {
    uint32_t saveVersion, timers;
  };
  for (const Row row : {Row{2, 3}, Row{3, 5}, Row{5, 2}}) {
    SCOPED_TRACE(row.saveVersion * 10 + row.timers);
    kit::SavedGameDesc d;
    d.saveVersion = row.saveVersion;
    d.capacities[3] = row.timers;
    kit::PowersBlockDesc powers = Sample();
    powers.withWipes = row.saveVersion >= 3;
    for (kit::GearInstanceDesc& g : powers.instances) {
      g.timers.assign(row.timers, {});
      for (uint32_t t = 0; t < row.timers; ++t) g.timers[t] = {100 * t, 10, 1};
    }
    kit::AddPowersBlock(d, powers);
    ASSERT_TRUE(SaveGame::LoadImage(kit::BuildSavedGame(d), "test")) << SaveGame::LastLoadFailure();
    for (uint32_t position = 0; position < SaveGameBlocks::kCount; ++position) {
      bool restored = false;
      ASSERT_TRUE(SaveGame::ReadSavedBlock(SaveGameBlocks::At(position)->block, restored)) << position;
    }
    SaveGame::CloseSavedGame();
    const BattleGearInstance& a = *BattleGearInstancePool::GetInstance(7);
    for (uint32_t t = 0; t < 3; ++t) {
      EXPECT_EQ(a.timers[t].start, t < row.timers ? 100 * t : 0u) << t;
      EXPECT_EQ(a.timers[t].running, t < row.timers ? 1 : 0) << t;
    }
    EXPECT_EQ(ClockWipeManager::Global().RunningCount(), row.saveVersion >= 3 ? 1u : 0u);
  }
  SaveGameBlocks::ClearAll();
  SaveGame::SetServices(SaveGame::Services());
}

}  // namespace saved_battle_gear_test
