// Block 11 of saved games: the visual objects and the map objects through the
// block's entry (its writer, its parse walk, its restore), kit-made records of
// every version, and damaged blocks failing cleanly with the battle untouched.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "database/Database.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "game/GameSetup.h"
#include "game/VisualObject.h"
#include "game/VisualObjectManager.h"
#include "save/SaveGame.h"
#include "save/SaveGameBlocks.h"
#include "save/SaveGameHeader.h"
#include "tests/game/ObjectWorldFixture.h"
#include "tools/kit/KitDatabase.h"
#include "tools/kit/KitSavedGame.h"
#include "tools/kit/KitSavedObjects.h"

namespace saved_objects_test {

using namespace objfix;

// The handle word that names nothing. The records use it for an empty work slot, a visual without
// an object and a decal that is not there, and a loaded object without a gear target answers it
// too.
constexpr uint32_t kNone = 0xFFFFFFFFu;
// Stands in for a damaged float in the records. Loading must refuse it, since a NaN compares
// unequal even to itself and would spread through any sum it enters.
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// Runs block 11 without a whole saved game: Written() calls the registered entry's writer, and
// Load() takes bytes through the check walk, the entry's parse and its restore. The object and
// visual managers are the global instances, so TearDown has to empty what a test leaves in them.
class SavedObjects : public ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    // Battle gear 0..2 have records; 3 has none.
    kit::KitDatabase db;
    for (int g = 0; g < 3; ++g) db.Add<26>();
    // Entry 3 keeps its place in the table but holds no record, so a saved object that carries
    // gear 3 must be refused although the number lies inside the table.
    db.AddAbsent<26>();
    const std::vector<uint8_t> gear = db.TableBytes(26);
    ASSERT_TRUE(Database::Instance().ReadTable(26, gear.data(), gear.size()));
    ASSERT_TRUE(visuals().Init());
    ObjectServices& s = ObjectServices::Installed();
    // From here on an object gets its visual from the real visual manager and gives it up there.
    // The round trip depends on this: it asserts that the tree has a visual and follows the link
    // in both directions.
    s.createVisual = [](Object& o) { return visuals().CreateFor(o); };
    s.unlinkVisual = [](VisualObject& v) { visuals().UnlinkObject(v); };
    // Cleared first, so that block 11 is the one this fixture registers and entry_ does not come
    // from an earlier test.
    SaveGameBlocks::ClearAll();
    ObjectManager::RegisterSavedGameBlock();
    entry_ = SaveGameBlocks::At(SaveGameBlocks::PositionOf(11));
    ASSERT_TRUE(entry_ && entry_->parse);
  }
  void TearDown() override {
    // TearDown runs even when an assertion in SetUp failed, so entry_ may still be null. The
    // discard comes before ClearAll because entry_ was looked up in the table that ClearAll
    // empties.
    if (entry_ && entry_->discard) entry_->discard();
    SaveGameBlocks::ClearAll();
    // Versions() allocates the header and nothing else in the fixture frees it. The pointer is
    // cleared as well, so that the next test does not read or delete a freed header.
    delete SaveGameHeader::current;
    SaveGameHeader::current = nullptr;
    manager().Shutdown();
    visuals().Shutdown();
    ObjectWorld::TearDown();
  }
  static VisualObjectManager& visuals() { return VisualObjectManager::Instance(); }

  std::vector<uint8_t> Written() {
    Z_ByteWriter out;
    EXPECT_TRUE(entry_->writer(out));
    return out.Bytes();
  }
  // The parse walk over the bytes (the check it names kept in failed); when
  // it passes, the block's entry parses and restores.
  bool Load(const std::vector<uint8_t>& bytes, std::string* failed = nullptr) {
    // The order is the block's own: visuals first, then map objects, from one reader that must end
    // exactly at the last byte. The walk gets false for its second argument and must leave the
    // running battle alone, which the damaged-block test checks by the state hash.
    Z_ByteReader probe(bytes.data(), bytes.size());
    const char* why = nullptr;
    const bool parsed = visuals().Load(probe, false, why) && manager().Load(probe, false, why) && probe.AtEnd();
    // A failure for which neither walk named a check gets the general text, so a caller can tell a
    // failed walk from a passed one by the string alone.
    if (failed) *failed = parsed ? "" : why ? why : "the block ends early";
    if (!parsed) return false;
    // The probe has used up its bytes, so the entry starts again with a reader of its own. The
    // restore comes last in the chain: it runs only if the parse succeeded and consumed the whole
    // block.
    Z_ByteReader in(bytes.data(), bytes.size());
    return entry_->parse(in) && in.AtEnd() && entry_->restore();
  }
  // The version table's words for records of older versions.
  static void Versions(uint32_t visual, uint32_t object) {
    // The cases call this one after another, so the former header is freed before the new one
    // takes its place; TearDown frees the last.
    delete SaveGameHeader::current;
    SaveGameHeader::current = new SaveGameHeader;
    SaveGameHeader::current->words[48] = visual;
    SaveGameHeader::current->words[46] = object;
    SaveGameHeader::current->words[130] = 2;
  }
  const SaveGameBlocks::Entry* entry_ = nullptr;
};

// The battle the round trip saves: a half-mined deposit, a burning tree, a
// rock known to player 2 and carrying gear, a limited object in its player's
// group, a deleted object (its slot free with a new generation), a flashing
// visual.
TEST_F(SavedObjects, ARestoredBlockIsTheSavedOneAndSavesToTheSameBytes) {
  Object* deposit = Make(kDeposit, 50, 60);
  Object* tree = Make(kTree, 70, 80);
  Object* rock = Make(kRock, 90, 20, 2);
  Object* limited = Make(kLimited, 30, 30, 3);
  Object* gone = Make(kRock, 10, 10);
  ASSERT_TRUE(deposit && tree && rock && limited && gone);
  manager().DeleteObject(gone);
  // Changes the deposit from its fresh state, so that a load which merely made a new deposit would
  // be noticed when the amounts are compared.
  deposit->RemoveResource(40.0f);
  tree->AddFire(1, 5.0f, 1000, false);
  rock->SetKnownToPlayerAndAllies(2);
  ASSERT_TRUE(rock->GiveBattleGear(1));
  rock->SetActiveGear(1);
  ASSERT_NE(tree->GetVisual(), nullptr);
  tree->GetVisual()->StartFlash(Z_Color(0xFFFF0000u), 400, 3, 0.5f, 1000);
  Tick();

  // The bytes and the expected values are all taken after the tick, at one moment; a tick between
  // them could change the fire or the ore.
  const std::vector<uint8_t> saved = Written();
  const uint32_t hash = manager().StateHash();
  const float fire = tree->GetFireValue(), ore = deposit->GetContainedResource();
  std::vector<uint32_t> free(ObjectManager::kPoolSize), words;
  // FreeSlots fills the array and returns how many it wrote, so the vector starts at the pool's
  // size and is then cut to that count. The words taken next hold each free slot's handle with its
  // generation, in the same order.
  free.resize(manager().FreeSlots(free.data(), ObjectManager::kPoolSize));
  for (uint32_t slot : free) words.push_back(manager().SlotHandle(slot));
  const ObjectHandle treeVisual = tree->GetVisual()->GetHandle();
  const uint32_t activeVisuals = visuals().ActiveCount();

  // Another battle in between.
  manager().Reset();
  visuals().Reset();
  // An object the saved battle does not have. The equal hash after the load shows that it was
  // replaced and not kept beside the restored ones.
  Make(kCommon, 5, 5);
  ASSERT_TRUE(Load(saved));

  EXPECT_EQ(manager().StateHash(), hash);
  EXPECT_EQ(visuals().ActiveCount(), activeVisuals);
  // The pointers taken before the reset are used again from here on. That works only because
  // objects live in pool slots and each returns to its old slot; a load that moved them would make
  // the checks below read other objects.
  ASSERT_EQ(GetObjectByHandle(tree->GetHandle()), tree) << "each object comes back in its own slot";
  ASSERT_NE(tree->GetVisual(), nullptr);
  EXPECT_EQ(tree->GetVisual()->GetHandle(), treeVisual);
  EXPECT_EQ(tree->GetVisual()->GetObject(), tree);
  EXPECT_EQ(tree->GetVisual()->GetFlashCount(), 3u);
  EXPECT_FLOAT_EQ(tree->GetFireValue(), fire);
  // Without this check, and the one on the ore below, the equalities would also pass if the fire
  // had never burned or nothing had been mined.
  EXPECT_GT(fire, 0.0f);
  EXPECT_FLOAT_EQ(deposit->GetContainedResource(), ore);
  EXPECT_LT(ore, 100.0f);
  EXPECT_EQ(deposit->GetWorkSlotCount(), 16u);
  EXPECT_TRUE(rock->IsKnownToPlayer(2));
  // Player 1 never learned of the rock, so the knowledge has to come back player by player and not
  // as one flag for everyone.
  EXPECT_FALSE(rock->IsKnownToPlayer(1));
  EXPECT_TRUE(rock->HasBattleGear(1));
  EXPECT_EQ(rock->GetActiveGear(), 1);
  // The deleted object must stay deleted: its slot is free after the load, so the handle finds
  // nothing.
  EXPECT_EQ(GetObjectByHandle(gone->GetHandle()), nullptr);
  EXPECT_EQ(manager().GetCountOfType(3, kLimited), 1u);
  EXPECT_EQ(manager().ResourceHolders().Count(), 1u);
  // Filed in the cullers' index again: the objects answer the index.
  EXPECT_EQ(manager().FindNearestOfType(kTree, 70, 80, nullptr), tree);
  EXPECT_EQ(Written(), saved) << "saving again right after the load";
  // The continuity record puts the free order back with its generations.
  ASSERT_TRUE(manager().RestoreFreeOrder(free.data(), words.data(), uint32_t(free.size())));
  std::vector<uint32_t> after(ObjectManager::kPoolSize);
  after.resize(manager().FreeSlots(after.data(), ObjectManager::kPoolSize));
  EXPECT_EQ(after, free);
  // The slot freed last stands at the end of the free order, so its word, with the generation
  // raised by the deletion, must be the last one saved.
  EXPECT_EQ(manager().SlotHandle(object_handle::SlotOf(gone->GetHandle())), words.back());
  std::vector<uint32_t> wrong = free;
  // The tree's slot is in use. An order that lists it as free must be refused, or a later object
  // could be created on top of the living tree.
  wrong[0] = object_handle::SlotOf(tree->GetHandle());
  EXPECT_FALSE(manager().RestoreFreeOrder(wrong.data(), words.data(), uint32_t(wrong.size())));
}

// The edge cases of the records, from kit-made blocks of every version.
TEST_F(SavedObjects, KitRecordsOfEveryVersionLoad) {
  // One block and what must hold once it is loaded: edit fills the description before the bytes
  // are built, and check looks at the managers after the restore.
  struct Case {
    const char* what;
    uint32_t visualVersion, objectVersion;
    std::function<void(kit::ObjectBlockDesc&)> edit;
    std::function<void()> check;
  };
  auto Rock = [](uint32_t slot) {
    kit::ObjectDesc o;
    // A handle is a kind prefix with the slot in its low bits: slot 4 gives 0x00400004. The
    // position follows the slot too, so that object stands at x 44.
    o.handle = 0x00400000u | slot;
    o.type = kRock;
    o.owner = 1;
    o.health = 55.0f;
    o.resource = 7.0f;
    o.base.base.scene.position[0] = 40.0f + slot;
    o.base.base.scene.position[1] = 40.0f;
    return o;
  };
  // Visuals carry the prefix 0x00A00000 in place of the objects' 0x00400000, which is how the load
  // tells a link to the wrong kind. The object argument is a full handle, or kNone for a visual
  // that stands alone.
  auto Visual = [](uint32_t slot, uint32_t object) {
    kit::VisualObjectDesc v;
    v.handle = 0x00A00000u | slot;
    v.type = kRock;
    v.object = object;
    v.colour = 0xFF102030u;
    return v;
  };
  const std::vector<Case> cases = {
      {"version 1 objects lack the later words, bytes and gear", 2, 1,
       [&](kit::ObjectBlockDesc& d) {
         kit::ObjectDesc o = Rock(4);
         // The description holds values that this version's bytes leave out. The check then
         // expects no gear target, no gear and active gear -1, so the load must fill in defaults.
         o.words2 = {1, 2, 3, 4, 5};  // not written at version 1
         o.gear = {1};
         o.activeGear = 1;
         d.objects = {o};
       },
       [] {
         Object* o = manager().GetSlot(4);
         EXPECT_FLOAT_EQ(o->GetHealth(), 55.0f);
         EXPECT_FLOAT_EQ(o->GetContainedResource(), 7.0f);
         EXPECT_EQ(o->GetGearTarget(), kNone);
         EXPECT_FALSE(o->HasBattleGear(1));
         EXPECT_EQ(o->GetActiveGear(), -1);
       }},
      {"version 3 objects lack only the see-through step word", 2, 3,
       [&](kit::ObjectBlockDesc& d) {
         kit::ObjectDesc o = Rock(5);
         o.gear = {2};
         o.activeGear = 2;
         o.fadeStepTime = 99;  // not written at version 3
         d.objects = {o};
       },
       [] {
         Object* o = manager().GetSlot(5);
         EXPECT_TRUE(o->HasBattleGear(2));
         EXPECT_EQ(o->GetActiveGear(), 2);
       }},
      {"an object without a model stores has-model 0", 2, 4, [&](kit::ObjectBlockDesc& d) { d.objects = {Rock(6)}; },
       [] { EXPECT_EQ(manager().GetSlot(6)->GetModelResourceId(), -1); }},
      {"a group naming a destroyed or a missing object leaves it out", 2, 4,
       [&](kit::ObjectBlockDesc& d) {
         kit::ObjectDesc dead = Rock(7), live = Rock(8);
         dead.type = live.type = kLimited;
         dead.owner = live.owner = 2;
         dead.bytes[0] = 1;  // destroyed
         d.objects = {dead, live};
         // The group names three handles: slot 7 is destroyed, slot 8 lives and slot 9 has no
         // record. Only slot 8 may remain, so the count is 1 and it is also the oldest, although
         // the destroyed one was listed first.
         d.groups[2] = {{kLimited, 1, {dead.handle, live.handle, 0x00400000u | 9}}};
       },
       [] {
         EXPECT_EQ(manager().GetCountOfType(2, kLimited), 1u);
         EXPECT_EQ(manager().GetOldestOfType(2, kLimited), manager().GetSlot(8));
       }},
      {"version 1 visuals lack the colour word only; removed decals load as none", 1, 4,
       [&](kit::ObjectBlockDesc& d) {
         d.objects = {Rock(3)};
         kit::VisualObjectDesc v = Visual(11, 0x00400003u);
         v.flashCount = 2;
         v.flashPeriod = 300;
         d.visuals = {v};
         // The link is stored on both sides: the visual names the object in slot 3 and the object
         // names the visual in slot 11. The check follows it both ways.
         d.objects[0].visual = v.handle;
       },
       [] {
         VisualObject* v = visuals().GetSlot(11);
         EXPECT_EQ(v->GetObject(), manager().GetSlot(3));
         EXPECT_EQ(manager().GetSlot(3)->GetVisual(), v);
         EXPECT_EQ(v->GetFlashCount(), 2u);
         EXPECT_EQ(v->FootprintDecal(), nullptr);
         EXPECT_EQ(v->MarkerDecal(), nullptr);
       }},
      {"a visual's pairs and decal handles of another kind", 2, 4,
       [&](kit::ObjectBlockDesc& d) {
         kit::VisualObjectDesc v = Visual(12, kNone);
         v.pairsFlag = 1;
         v.pairs = {{0.5f, 0.5f, 0.5f, 0.5f, 1, 0, 0, 0}};
         // A decal handle with the object prefix does not fail the block; it loads as no decal. A
         // visual's linked object of the wrong kind is treated more strictly and is refused in the
         // damaged-block test.
         v.decals = {0x00400001u, 0x00C00002u, kNone};
         d.visuals = {v};
       },
       [] {
         VisualObject* v = visuals().GetSlot(12);
         EXPECT_EQ(v->GetObject(), nullptr);
         EXPECT_EQ(v->RingDecal(), nullptr);
       }},
      {"an object of a player past 9 is filed in no player's list", 2, 4,
       [&](kit::ObjectBlockDesc& d) {
         kit::ObjectDesc o = Rock(13);
         // Player lists exist for 0 to 9, and owner 12 must not index past them. The object still
         // loads, as the active count of 1 shows.
         o.owner = 12;
         d.objects = {o};
       },
       [] {
         for (int32_t p = 0; p < 10; ++p) {
           ObjectManager::Cursor c = nullptr;
           EXPECT_EQ(manager().FirstOfPlayer(p, c), nullptr) << p;
         }
         EXPECT_EQ(manager().ActiveCount(), 1u);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kit::ObjectBlockDesc d;
    d.visualVersion = c.visualVersion;
    d.objectVersion = c.objectVersion;
    c.edit(d);
    // The header must name the same versions the kit was given above, because the loader picks the
    // record layout by them. The managers are not reset between cases: each load replaces the
    // objects of the one before.
    Versions(c.visualVersion, c.objectVersion);
    std::string failed;
    ASSERT_TRUE(Load(kit::ObjectBlock(d), &failed)) << failed;
    c.check();
  }
}

// Damaged blocks fail in the parse walk, naming the check, with the objects
// of the running battle as they were; every cut of a good block fails too.
TEST_F(SavedObjects, DamagedBlocksFailCleanlyAndChangeNothing) {
  Object* standing = Make(kRock, 20, 20);
  ASSERT_NE(standing, nullptr);
  const uint32_t hash = manager().StateHash();
  const uint32_t visualsBefore = visuals().ActiveCount();
  // A valid record with one entry in several of its lists, so that a case can damage an entry in
  // place, such as the first work slot's occupant. Each case starts from a fresh one and changes a
  // single thing.
  auto Rock = [](uint32_t slot) {
    kit::ObjectDesc o;
    o.handle = 0x00400000u | slot;
    o.type = kRock;
    o.workSlots = {{1, 2, 0, 1, kNone}};
    o.destroyableBy = {3};
    o.gear = {1};
    o.gearInstances = {4};
    return o;
  };
  struct Case {
    const char* what;
    std::function<void(kit::ObjectBlockDesc&)> edit;
    // Null means that any named failure will do. Where text is given, the block must fail for that
    // reason and not for a later one the damage happens to cause.
    const char* check = nullptr;  // what the failure must name, when given
  };
  const char* beyond = "beyond the bytes left";
  // The count fields overstate what is stored, and a huge count must be caught against the bytes
  // left. The pool's limits are tried one past the end: slots run from 0 to 2499, so slot 2500 and
  // a count of 2501 fail. Gear 3 has no table record, and active gear 2 is refused because the
  // object carries only gear 1.
  const std::vector<Case> cases = {
      {"an object count beyond the bytes", [](auto& d) { d.objectCount = 0x40000000; }, beyond},
      {"more objects than the pool", [](auto& d) { d.objectCount = 2501; }},
      {"a visual count beyond the bytes", [](auto& d) { d.visualCount = 0x7FFFFFFF; }, beyond},
      {"an object handle of another kind", [](auto& d) { d.objects[0].handle = 0x00A00001u; }},
      {"an object slot past the pool", [](auto& d) { d.objects[0].handle = 0x00400000u | 2500; }},
      {"an object stored twice", [&](auto& d) { d.objects.push_back(Rock(1)); }, "stored twice"},
      {"a record holding another handle",
       [](auto& d) {
         d.objects[0].sceneHandleSet = true;
         // The record's scene part says slot 2 while the object was announced as slot 1. The two
         // must agree, or the object would be restored under a handle that belongs to another
         // slot.
         d.objects[0].base.base.scene.handle = 0x00400002u;
       }},
      {"a type without a record", [](auto& d) { d.objects[0].type = kAbsent; }, "no record"},
      {"a type past the table", [](auto& d) { d.objects[0].type = 5000; }},
      {"a value-list count", [](auto& d) { d.objects[0].valueCount = 0x20000000; }, beyond},
      {"a work-slot count", [](auto& d) { d.objects[0].workSlotCount = 0x10000000; }, beyond},
      {"a gear count", [](auto& d) { d.objects[0].gearCount = 0x30000000; }, beyond},
      {"more gear than an object carries", [](auto& d) { d.objects[0].gear.assign(9, 1); }},
      {"a gear instance count", [](auto& d) { d.objects[0].instanceCount = 0x30000000; }, beyond},
      {"a technique count", [](auto& d) { d.objects[0].techniqueCount = 0x30000000; }, beyond},
      {"a technique that names none", [](auto& d) { d.objects[0].techniques = {0}; }},
      {"gear without a record", [](auto& d) { d.objects[0].gear = {3}; }},
      {"an active gear not carried", [](auto& d) { d.objects[0].activeGear = 2; }},
      {"a work slot's occupant of another kind", [](auto& d) { d.objects[0].workSlots[0].occupant = 0x00400001u; }},
      {"a linked visual of another kind", [](auto& d) { d.objects[0].visual = 0x00400001u; }},
      {"a contained resource that is not finite", [](auto& d) { d.objects[0].resource = kNan; }},
      {"a previous position that is not finite",
       [](auto& d) { d.objects[0].previousPosition[1] = std::numeric_limits<float>::infinity(); }},
      {"a work slot that is not finite", [](auto& d) { d.objects[0].workSlots[0].y = kNan; }},
      {"a group count", [](auto& d) { d.groups[4] = {{kRock, 1, {}, 0x10000000}}; }, beyond},
      {"a visual handle of another kind",
       [](auto& d) {
         d.visuals.resize(1);
         d.visuals[0].handle = 0x00400001u;
       }},
      {"a visual stored twice",
       [](auto& d) {
         d.visuals.resize(2);
         d.visuals[1].handle = d.visuals[0].handle;
       }},
      {"a visual whose type has no record",
       [](auto& d) {
         d.visuals.resize(1);
         d.visuals[0].type = kAbsent;
       }},
      {"a visual's pair that is not finite",
       [](auto& d) {
         d.visuals.resize(1);
         d.visuals[0].pairsFlag = 1;
         d.visuals[0].pairs = {{1, 0, kNan, 0, 1, 0, 0, 0}};
       }},
      {"a visual's linked object of another kind",
       [](auto& d) {
         d.visuals.resize(1);
         d.visuals[0].object = 0x00A00003u;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kit::ObjectBlockDesc d;
    d.objects = {Rock(1)};
    c.edit(d);
    std::string failed;
    EXPECT_FALSE(Load(kit::ObjectBlock(d), &failed));
    EXPECT_FALSE(failed.empty());
    if (c.check) {
      EXPECT_NE(failed.find(c.check), std::string::npos) << failed;
    }
    // Compared after each case, so damage that slipped through to the battle is reported under the
    // case that caused it. The one active object is the rock made at the start.
    EXPECT_EQ(manager().StateHash(), hash);
    EXPECT_EQ(manager().ActiveCount(), 1u);
    EXPECT_EQ(visuals().ActiveCount(), visualsBefore);
  }
  kit::ObjectBlockDesc good;
  good.objects = {Rock(1)};
  good.visuals.resize(1);
  // The pairs and the group lengthen the block, so that the cuts below also fall inside these
  // parts and not just inside the object record.
  good.visuals[0].pairsFlag = 1;
  good.groups[3] = {{kLimited, 1, {0x00400001u}}};
  const std::vector<uint8_t> whole = kit::ObjectBlock(good);
  // Tries the lengths 0, 7, 14 and so on, each shorter than the whole block, so the walk must run
  // out of bytes at many different places in the records.
  for (size_t cut = 0; cut < whole.size(); cut += 7) {
    std::vector<uint8_t> bytes(whole.begin(), whole.begin() + long(cut));
    EXPECT_FALSE(Load(bytes)) << cut;
  }
  EXPECT_EQ(manager().StateHash(), hash);
  EXPECT_EQ(GetObjectByHandle(standing->GetHandle()), standing);
}

// A visual's vector pairs are as many as the file's sixth capacity value
// says: a whole file of each size loads; pairs fewer than it says do not.
TEST_F(SavedObjects, PairsAreCountedByTheFilesSixthCapacityValue) {
  SaveGame::Services services;
  // Reads past the file's game record so that the loader can go on to the blocks. The setup goes
  // into a local that is dropped, so nothing of it is applied.
  services.readGameRecord = [](Z_ByteReader& in) {
    GameSetup scratch;
    uint32_t mode = 0;
    return scratch.Load(in, false) && in.ReadU32(mode);
  };
  SaveGame::SetServices(services);
  SaveGame::EnableSaveLoad(true);
  struct Case {
    uint32_t capacity, written;
    bool ok;
  };
  // The loader takes as many pairs as the capacity says. With 25 announced and 20 written it reads
  // on into the bytes that follow; with 3 announced and 20 written, 17 pairs are left over and are
  // taken for the next fields. Both must fail.
  for (const Case& c : {Case{20, 20, true}, Case{3, 3, true}, Case{25, 25, true}, Case{25, 20, false}, Case{3, 20, false}}) {
    SCOPED_TRACE(testing::Message() << c.written << " pairs, capacity " << c.capacity);
    kit::ObjectBlockDesc objects;
    objects.visuals.resize(1);
    objects.visuals[0].type = kRock;
    objects.visuals[0].pairsFlag = 1;
    objects.visuals[0].pairCount = c.written;
    kit::SavedGameDesc d;
    d.guid = {};  // no current profile
    // Index 5 is the sixth value. It is set apart from the number of pairs written, so that the
    // two can disagree.
    d.capacities[5] = c.capacity;
    kit::AddObjectBlock(d, objects);
    ASSERT_EQ(SaveGame::LoadImage(kit::BuildSavedGame(d), "pairs"), c.ok) << SaveGame::LastLoadFailure();
    if (!c.ok) {
      // The failure has to name block 11; otherwise a file refused for some other reason would
      // pass as a refused pair count.
      EXPECT_NE(SaveGame::LastLoadFailure().find("block 11"), std::string::npos) << SaveGame::LastLoadFailure();
      continue;
    }
    // Loading the image alone does not put the objects into the battle. Each block is read in the
    // order of its position, and the file is closed only after the last.
    for (uint32_t position = 0; position < SaveGameBlocks::kCount; ++position) {
      bool restored = false;
      ASSERT_TRUE(SaveGame::ReadSavedBlock(SaveGameBlocks::At(position)->block, restored));
    }
    SaveGame::CloseSavedGame();
    EXPECT_EQ(visuals().ActiveCount(), 1u);
  }
  // The services are shared by the whole program, so they go back to empty ones and later tests do
  // not read game records through this test's function.
  SaveGame::SetServices(SaveGame::Services{});
}

}  // namespace saved_objects_test
