/*
 * Checks how the object manager hands out, limits, finds, updates and takes back its pooled map
 * objects. The Manager fixture adds a builder for map placements to ObjectWorld, and each test
 * creates objects directly or from such placements, then reads the manager's lists, counts and
 * handles. The manager, the game clock, the session's game mode, the installed services and the
 * culler's visible list are shared state, so the order of calls inside a test matters. Deleted
 * objects are still read through old pointers, because a deletion returns the slot to the pool and
 * its memory stays.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "database/DatabaseCatalogue.h"
#include "scene/SObjectVisibilityCuller.h"
#include "tests/game/ObjectWorldFixture.h"

using namespace objfix;

namespace {

class Manager : public ObjectWorld {
 protected:
  // Every field set here is one that a test then varies, or one that keeps the placement
  // acceptable: finite position and scale, and an owner in range.
  static ::World::Placement Placed(int32_t type, float x, float y, uint32_t player = 1) {
    ::World::Placement p;
    // Kind 2 makes a map object; the map test changes one entry to kind 1 and expects it to be
    // skipped.
    p.placementKind = 2;
    p.placementType = uint32_t(type);
    p.placementValue12 = uint32_t(-1);
    p.position = Z_Vector{x, y, 0.0f, 1.0f};
    p.scale = Z_Vector{1.0f, 1.0f, 1.0f, 1.0f};
    p.placementPlayer = player;
    return p;
  }
};

// With the pool full, the freed slot is the only one left, so the next creation must return the
// same address. The handle is copied before the deletion: the old copy has to resolve to null
// although the slot is in use again, and only the generation tells the two apart.
TEST_F(Manager, PoolRunsOutAtItsSizeAndReusedSlotsBumpTheGeneration) {
  for (uint32_t i = 0; i < ObjectManager::kPoolSize; ++i) ASSERT_NE(Make(kRock), nullptr) << i;
  EXPECT_EQ(Make(kRock), nullptr);
  Object* victim = manager().GetSlot(17);
  const ObjectHandle old = victim->handle;
  manager().DeleteObject(victim);
  EXPECT_EQ(GetObjectByHandle(old), nullptr);
  Object* again = Make(kRock);
  ASSERT_EQ(again, victim);
  EXPECT_EQ(object_handle::GenerationOf(again->handle), object_handle::GenerationOf(old) + 1);
  EXPECT_EQ(GetObjectByHandle(again->handle), again);
}

TEST_F(Manager, PerPlayerLimitRefusesOrKillsTheOldest) {
  Object* first = Make(kLimited);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(manager().GetLimit(kLimited), 1);
  EXPECT_EQ(manager().GetLimit(kRock), -1);
  EXPECT_TRUE(manager().IsAtLimit(1, kLimited));
  EXPECT_FALSE(manager().IsAtLimit(1, kRock));  // -1 never limits
  EXPECT_EQ(Make(kLimited), nullptr);
  EXPECT_NE(Make(kLimited, 100, 100, 2), nullptr);  // another player's own limit

  Object* old = Make(kLimitedKill);
  // Sets the two creations 500 apart on the game clock, so which one is the oldest is not in
  // doubt.
  GameClock::Instance().gameTime += 500;
  Object* young = Make(kLimitedKill);
  ASSERT_TRUE(old && young);
  EXPECT_TRUE(old->IsDead());
  EXPECT_FALSE(young->IsDead());
  EXPECT_EQ(manager().GetOldestOfType(1, kLimitedKill), old);  // killed but alive until removed
}

TEST_F(Manager, RandomPlaceholderDrawsACandidateOrPlacesNothing) {
  // One candidate makes the random draw certain, so the test can name the type it expects.
  ASSERT_EQ(manager().RandomCandidates().Count(), 1u);
  Object* o = manager().CreateFromPlacement(Placed(ObjectManager::kRandomObjectType, 10, 10), At(10, 10));
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->GetTypeId(), kRandomA);
  // The placement asks for player 1, but the drawn object goes to nature.
  EXPECT_EQ(o->GetOwner(), Object::kNaturePlayer);
  manager().RandomCandidates().RemoveAll();
  EXPECT_EQ(manager().CreateFromPlacement(Placed(ObjectManager::kRandomObjectType, 10, 10), At(10, 10)), nullptr);
}

// Ten placements go in and four come out, those at x 10, 16, 17 and 18. A bad type, a number that
// is not finite or another kind drops the entry; a bad owner only changes who owns it.
TEST_F(Manager, MapPlacementsInOrderSkippingWhatCannotBePlaced) {
  ::World world;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  world.placements.push_back(Placed(kRock, 10, 10));
  world.placements.push_back(Placed(kAbsent, 11, 10));   // no present record
  world.placements.push_back(Placed(kTypeCount + 900, 12, 10));  // past the table
  world.placements.push_back(Placed(kRock, nan, 10));
  auto scaled = Placed(kRock, 13, 10);
  scaled.scale.y = inf;
  world.placements.push_back(scaled);
  auto turned = Placed(kRock, 14, 10);
  turned.rotationZ = nan;
  world.placements.push_back(turned);
  auto building = Placed(kRock, 15, 10);
  building.placementKind = 1;
  world.placements.push_back(building);
  world.placements.push_back(Placed(kDeposit, 16, 10, 3));  // not ownable: nature's
  world.placements.push_back(Placed(kRock, 17, 10, 77));    // owner out of range
  world.placements.push_back(Placed(kRock, 18, 10, 0xFFFFFFFFu));
  manager().CreateMapObjects(world);
  // Stops the test on any other count, which keeps the index below inside the two four-element
  // arrays.
  ASSERT_EQ(manager().ActiveCount(), 4u);
  const float wantX[] = {10, 16, 17, 18};
  const int32_t wantOwner[] = {1, 9, 9, 9};
  int i = 0;
  for (auto* n = manager().ActiveList().Head(); n; n = n->next, ++i) {
    EXPECT_EQ(n->value->position.x, wantX[i]);
    EXPECT_EQ(n->value->GetOwner(), wantOwner[i]);
    // Skipped entries use up no slot: the deposit, eighth in the list, sits in slot 1.
    EXPECT_EQ(object_handle::SlotOf(n->value->handle), uint32_t(i));  // slots in placement order
  }
  EXPECT_EQ(manager().ResourceHolders().Count(), 1u);
  EXPECT_EQ(manager().LargestObjectRadius(), 6.0f);
  EXPECT_TRUE(manager().ResourcesChanged());
}

TEST_F(Manager, ReplayPlaybackDoesNotPlaceDeposits) {
  MultiplayerSession::gameMode = 2;
  EXPECT_EQ(manager().CreateFromPlacement(Placed(kDeposit, 10, 10), At(10, 10)), nullptr);
  EXPECT_NE(manager().CreateFromPlacement(Placed(kRock, 10, 10), At(10, 10)), nullptr);
  // The mode is static and would carry over into later tests. The checks above are EXPECTs, so
  // this line is reached even when one fails.
  MultiplayerSession::gameMode = 0;
}

TEST_F(Manager, ResetFreesEverySlotInOrderWithGenerationZero) {
  for (int i = 0; i < 30; ++i) Make(i % 2 ? kRock : kDeposit);
  // Deleting and creating once more disturbs the free list and the generations, so Reset has
  // something to put back in order.
  manager().DeleteObject(manager().GetSlot(3));
  Make(kRock);
  manager().Reset();
  EXPECT_EQ(manager().ActiveCount(), 0u);
  ASSERT_EQ(manager().FreeCount(), ObjectManager::kPoolSize);
  uint32_t slot = 0;
  for (auto* n = manager().FreeList().Head(); n; n = n->next, ++slot) {
    EXPECT_EQ(n->value, manager().GetSlot(slot));
    // No generation bits are in the expected value, so a slot that kept its old generation would
    // fail here.
    EXPECT_EQ(n->value->handle, slot | (object_handle::kMapObject << object_handle::kKindShift) |
                                     object_handle::kInactiveBit);
  }
  EXPECT_EQ(manager().ResourceHolders().Count(), 0u);
  EXPECT_EQ(manager().LargestObjectRadius(), 0.0f);
  EXPECT_EQ(SpatialIndexes::Category(0)->UsedCount(), 0u);
  EXPECT_EQ(SpatialIndexes::Category(1)->UsedCount(), 0u);
}

TEST_F(Manager, HandlesSlotsAndPlayersAreChecked) {
  using namespace object_handle;
  // Slot 5 is within the pool but the kind is wrong; the next handle has the right kind and a slot
  // past the end. Each check is thus tried alone.
  const ObjectHandle unitKind = 5u | (kUnit << kKindShift);
  const ObjectHandle pastPool = 2600u | (kMapObject << kKindShift);
  for (ObjectHandle h : {unitKind, pastPool}) {
    EXPECT_EQ(manager().ClaimSlot(h), nullptr) << h;
    EXPECT_EQ(manager().CreateObject(kRock, 1, At(5, 5), h), nullptr) << h;
  }
  EXPECT_EQ(manager().ClaimSlot(kNone), nullptr);
  Object* claimed = manager().ClaimSlot(7u | (kMapObject << kKindShift));
  EXPECT_EQ(claimed, manager().GetSlot(7));
  EXPECT_EQ(manager().ClaimSlot(7u | (kMapObject << kKindShift)), nullptr);  // no longer free
  EXPECT_EQ(manager().GetSlot(ObjectManager::kPoolSize), nullptr);
  Make(kRock, 5, 5, 1);
  ObjectManager::Cursor cursor = nullptr;
  for (int32_t p : {-1, -7, 10, 99}) EXPECT_EQ(manager().FirstOfPlayer(p, cursor), nullptr) << p;
  EXPECT_NE(manager().FirstOfPlayer(1, cursor), nullptr);
  // The cursor carries the place in the player's list from the call before; player 1 has one
  // object, so the next step ends the walk.
  EXPECT_EQ(manager().NextOfPlayer(1, cursor), nullptr);
  EXPECT_EQ(manager().GetCountOfType(-3, kLimited), 0u);
  EXPECT_EQ(manager().CreateObject(kAbsent, 1, At(5, 5)), nullptr);
}

// An update that deletes the object it updates, or the next one (as the
// selection or a script may), must not derail the walk over the active list.
Object* gDoomed = nullptr;

TEST_F(Manager, UpdateSurvivesDeletionsOfAnyObject) {
  Object* a = Make(kRock);
  Object* b = Make(kRock);
  Object* c = Make(kDeposit);
  ASSERT_TRUE(a && b && c);
  gDoomed = b;
  // Runs inside a's update and deletes b, the node the walk would visit next. Clearing gDoomed
  // makes later calls harmless.
  ObjectServices::Installed().forgetSelection = [](Object&) {
    if (gDoomed) ObjectManager::Instance().DeleteObject(gDoomed);
    gDoomed = nullptr;
  };
  a->Select();
  a->Kill();
  // A deposit gains resource when updated, so a rise shows that the walk reached c.
  const float before = c->GetContainedResource();
  Tick();  // a lets go of its selection, which deletes b
  EXPECT_EQ(manager().ActiveCount(), 2u);
  EXPECT_GT(c->GetContainedResource(), before);  // the walk went on past b
  for (int i = 0; i < 11; ++i) Tick();            // a fades out and deletes itself
  EXPECT_EQ(manager().ActiveCount(), 1u);
  EXPECT_EQ(manager().ActiveList().Head()->value, c);
}

TEST_F(Manager, FindsFreeAndNearestObjectsThroughTheIndexes) {
  Object* near = Make(kDeposit, 50, 50);
  Object* far = Make(kDeposit, 80, 50);
  Make(kRock, 52, 50);
  ASSERT_TRUE(near && far);
  for (Object* o : {near, far}) {  // model-less objects have no footprint of their own
    o->footprintHalfExtents = Z_Vector{1.0f, 1.0f, 1.0f, 1.0f};
    // The extents were changed by hand, so the index has to be told before any search can find
    // them.
    o->UpdateSpatialIndex();
  }
  // The deposits are 10 and 20 away; the rock, only 8 away, is of the wrong type.
  EXPECT_EQ(manager().FindNearestOfType(kDeposit, 60, 50, nullptr), near);
  float limit = 5.0f;
  // From x 70 the closer deposit is 10 away, beyond the limit of 5.
  EXPECT_EQ(manager().FindNearestOfType(kDeposit, 70, 50, &limit), nullptr);
  near->Kill();
  EXPECT_EQ(manager().FindNearestOfType(kDeposit, 60, 50, nullptr), far);
  EXPECT_EQ(manager().FindFreeAt(50.2f, 50.2f), nullptr);  // dead
  EXPECT_EQ(manager().FindFreeAt(80.2f, 50.2f), far);
}

}  // namespace

namespace {

// The frame passes walk the culler's visible list as the cull left it: an
// object deleted since then is skipped, a live one ramps its highlight in 150 ms.
TEST_F(Manager, FramePassSkipsObjectsGoneSinceTheCull) {
  Object* kept = Make(kRock, 20, 20);
  Object* gone = Make(kRock, 30, 20);
  ASSERT_TRUE(kept && gone);
  Z_List<void>& visible = SObjectVisibilityCuller::Primary().VisibleList(SObjectVisibilityCuller::kMapObjects);
  // The list holds untyped pointers, so the cast fixes which address is stored: that of the
  // SceneObject part, which can differ from the Object's own.
  visible.Add(static_cast<SceneObject*>(kept));
  visible.Add(static_cast<SceneObject*>(gone));
  kept->Select();
  gone->Select();
  manager().UpdateFrame(0);
  // 75 of 150 ms gives a highlight of 0.5.
  manager().UpdateFrame(75);
  EXPECT_FLOAT_EQ(kept->GetHighlight(), 0.5f);
  EXPECT_FLOAT_EQ(gone->GetHighlight(), 0.5f);
  manager().DeleteObject(gone);
  kept->Deselect();
  // 30 ms more, now ramping down: 0.5 - 30/150 = 0.3.
  manager().UpdateFrame(105);
  EXPECT_FLOAT_EQ(kept->GetHighlight(), 0.3f);
  EXPECT_FLOAT_EQ(gone->GetHighlight(), 0.5f);  // not touched after its deletion
  // The culler outlives the test, so its list must not keep these pointers.
  visible.RemoveAll();
}

}  // namespace
