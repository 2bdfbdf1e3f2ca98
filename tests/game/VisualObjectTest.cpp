/*
 * Drives visual objects and their manager through hand-timed frames and checks what they would
 * draw: fades, flashes, draw order, sway, ground decals and health bars. Making an object in the
 * fixture also makes its visual, because the object services are pointed at the visual manager. A
 * typical test puts that visual in the visible list, sets allInSight and calls UpdateFrame with a
 * time in milliseconds. Tests of drawing then call SortIntoDrawLists before the draw passes, since
 * the update settles visibility and alpha and the sort picks a list from them. The manager and the
 * push grid outlive a single test, so the fixture shuts down or clears them after each one.
 */
#include "game/VisualObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ObjectWorldFixture.h"
#include "database/DatabaseCatalogue.h"
#include "game/GroundDecal.h"
#include "game/GroundDecalPool.h"
#include "game/VisualObjectManager.h"
#include "hud/InGameInterface.h"
#include "platform/GfxRecordingDevice.h"
#include "platform/GfxRecordingSystem.h"
#include "render/Z_DisplaySettings.h"
#include "render/Z_Rasterizer.h"
#include "scene/SynchronisedRandoms.h"
#include "terrain/PushGrid.h"
#include "terrain/Weather.h"

namespace {

using namespace objfix;

// Joins the object world to the real visual manager. The visible list is the fixture's own, so a
// visual takes part in a frame only after a test passes its object to Seen.
class VisualObjectTest : public ObjectWorld {
 protected:
  // The base world comes first because the hooks are written into its installed services. They
  // must be in place before a test calls Make, or the new object would get no visual.
  void SetUp() override {
    ObjectWorld::SetUp();
    ASSERT_TRUE(visuals().Init());
    ObjectServices& s = ObjectServices::Installed();
    s.createVisual = [](Object& o) { return visuals().CreateFor(o); };
    s.unlinkVisual = [](VisualObject& v) { visuals().UnlinkObject(v); };
    visible_.Init(16, 16);
    // The manager is given the list's address, not its contents, so visuals that Seen adds later
    // are found by the next UpdateFrame.
    visuals().SetVisibleSource(&visible_);
  }
  // Objects go before visuals, so an unlinkVisual call made while they are removed still finds the
  // visual manager running. The push grid is global and is emptied so that no pusher reaches the
  // next test.
  void TearDown() override {
    manager().Shutdown();
    visuals().Shutdown();
    PushGrid::Clear(0.0f, 0.0f);
    ObjectWorld::TearDown();
  }
  static VisualObjectManager& visuals() { return VisualObjectManager::Instance(); }
  // The object's visual, put in the frame's visible list.
  VisualObject* Seen(Object* o) {
    // EXPECT rather than ASSERT, because ASSERT can only return from a void function. A missing
    // object or visual is reported here and comes back as null, so callers that go on to use the
    // pointer should check it.
    EXPECT_NE(o, nullptr);
    VisualObject* v = o ? o->GetVisual() : nullptr;
    EXPECT_NE(v, nullptr);
    if (v) visible_.Add(v);
    return v;
  }
  // Judged by the handle alone, so it can also be asked about a visual the manager has already
  // released, as the tests of deleted objects do.
  static bool Active(const VisualObject* v) { return !object_handle::IsInactive(v->GetHandle()); }

  // Holds bare pointers and is not emptied by UpdateFrame. A released visual stays in it until the
  // list is cleared.
  Z_List<VisualObject> visible_;
};

// The fade starts at the first frame that sees the object, not at its creation.
TEST_F(VisualObjectTest, OutOfSightAtCreationStaysUnshownThenFadesIn) {
  allInSight = false;
  VisualObject* v = Seen(Make(kRock));
  ASSERT_TRUE(v);
  EXPECT_TRUE(v->IsHiddenFromStart());
  visuals().UpdateFrame(2000);
  EXPECT_FALSE(v->IsShown());

  allInSight = true;
  struct Step {
    uint32_t at;
    float alpha;
    bool fading;
  };
  // First seen at 3000, the visual takes 1200 ms to fade in: 3600 gives 600 / 1200 = 0.5, and 4199
  // gives 1199 / 1200 = 0.99917. At 4200 the fade is over, and later frames stay at 1.
  for (const Step& s : {Step{3000, 0.0f, true}, Step{3600, 0.5f, true}, Step{4199, 0.99917f, true},
                        Step{4200, 1.0f, false}, Step{9000, 1.0f, false}}) {
    visuals().UpdateFrame(s.at);
    EXPECT_TRUE(v->IsShown());
    EXPECT_NEAR(v->GetFadeAlpha(), s.alpha, 1e-4f) << s.at;
    EXPECT_EQ(v->IsFadingIn(), s.fading) << s.at;
  }
}

TEST_F(VisualObjectTest, ShowAllSkipsTheFadeOfTheFirstView) {
  allInSight = false;
  VisualObject* v = Seen(Make(kRock));
  // Called while the rock is still out of sight. It counts as shown from here on, so the first
  // frame that sees it finds full alpha instead of starting a fade at 0.
  visuals().ShowAll();
  allInSight = true;
  visuals().UpdateFrame(2000);
  EXPECT_TRUE(v->IsShown());
  EXPECT_FLOAT_EQ(v->GetFadeAlpha(), 1.0f);
}

TEST_F(VisualObjectTest, DestroyedInSightFadesOutWithinTwoSeconds) {
  Object* o = Make(kRock);
  VisualObject* v = Seen(o);
  visuals().UpdateFrame(1000);
  o->Kill();
  Tick();  // the destroy time is set at the object's next update
  const uint32_t destroyed = o->GetDestroyTime();
  // A destroy time of 0 would mean the update had not recorded the death, and the times below
  // would then be measured from nothing.
  ASSERT_NE(destroyed, 0u);
  // The fade out runs over 2000 ms from the destroy time, so 1000 ms in leaves 1 - 1000 / 2000 =
  // 0.5.
  visuals().UpdateFrame(destroyed + 1000);
  EXPECT_NEAR(v->GetFadeAlpha(), 0.5f, 1e-4f);
  EXPECT_TRUE(v->NeedsAlpha());
  visuals().UpdateFrame(destroyed + 2000);
  EXPECT_FLOAT_EQ(v->GetFadeAlpha(), 0.0f);
}

TEST_F(VisualObjectTest, GoneObjectKeepsItsLookUntilTheSpotIsSeen) {
  Object* o = Make(kRock);
  VisualObject* v = Seen(o);
  visuals().UpdateFrame(1000);
  const uint32_t active = visuals().ActiveCount();
  allInSight = false;
  o->Kill();
  // Deleting the object cuts the link but leaves the visual active, so the player keeps seeing
  // what was last known of a spot out of sight. Only a frame that sees the spot gives the visual
  // back.
  manager().DeleteObject(o);
  EXPECT_EQ(v->GetObject(), nullptr);
  visuals().UpdateFrame(2000);
  EXPECT_TRUE(Active(v));
  EXPECT_TRUE(v->IsShown());
  EXPECT_EQ(visuals().ActiveCount(), active);

  allInSight = true;
  visuals().UpdateFrame(3000);
  EXPECT_FALSE(Active(v));
  EXPECT_EQ(visuals().ActiveCount(), active - 1);
  // Released in this frame's walk, it is still in the frame's list: the
  // sorting skips it.
  visuals().SortIntoDrawLists(0.0f, 0.0f);
  EXPECT_EQ(visuals().DrawnAtOnce(), 0u);
  EXPECT_EQ(visuals().AlphaList().Count(), 0u);
}

// The counterpart of the test above: the player never saw this rock, so there is no look to keep,
// and the visual goes at the next frame although the spot is still out of sight.
TEST_F(VisualObjectTest, NeverShownVisualWithoutObjectIsReleasedUnseen) {
  allInSight = false;
  Object* o = Make(kRock);
  VisualObject* v = Seen(o);
  manager().DeleteObject(o);
  visuals().UpdateFrame(2000);
  EXPECT_FALSE(Active(v));
}

// Intensity falls from 1 to the minimum in the first half of a period and climbs back in the
// second. The count drops as periods pass.
TEST_F(VisualObjectTest, FlashRisesAndFallsPerPeriodAndEnds) {
  VisualObject* v = Seen(Make(kRock));
  v->StartFlash(Z_Color(0xFFFF0000u), 400, 3, 0.5f, 1000);
  struct Step {
    uint32_t at;
    float intensity;
    uint32_t count;
  };
  // With a 400 ms period from 1000 and a minimum of 0.5, 1200 is the low point and 1300 is halfway
  // back up, 0.75. At 1500 one period is over and the second is 100 ms into its fall. A period
  // counts as spent only once its end is passed: 2200 is exactly the end of the third, so one is
  // left, and 2201 takes the last.
  for (const Step& s : {Step{1000, 1.0f, 3}, Step{1200, 0.5f, 3}, Step{1300, 0.75f, 3}, Step{1500, 0.75f, 2},
                        Step{2200, 1.0f, 1}, Step{2201, 1.0f, 0}}) {
    v->StepFlash(s.at);
    EXPECT_NEAR(v->GetFlashIntensity(), s.intensity, 1e-5f) << s.at;
    EXPECT_EQ(v->GetFlashCount(), s.count) << s.at;
  }
  // Periods too short to rise and fall end at once; a long pause ends in one step.
  for (uint32_t period : {0u, 1u}) {
    v->StartFlash(Z_Color(0xFFFFFFFFu), period, 5, 0.5f, 0);
    v->StepFlash(0);
    EXPECT_EQ(v->GetFlashCount(), 0u) << period;
    EXPECT_FLOAT_EQ(v->GetFlashIntensity(), 1.0f);
  }
  // The step covers about 2.1 billion periods of 2 ms out of some 4.3 billion asked for, so the
  // flash must still be running. With a count of 3 the same step ends it. Stepping one period at a
  // time would make this test crawl.
  v->StartFlash(Z_Color(0xFFFFFFFFu), 2, 0xFFFFFFFFu, 0.5f, 0);
  v->StepFlash(0xFFFFFFF0u);
  EXPECT_GT(v->GetFlashCount(), 0u);
  v->StartFlash(Z_Color(0xFFFFFFFFu), 2, 3, 0.5f, 0);
  v->StepFlash(0xFFFFFFF0u);
  EXPECT_EQ(v->GetFlashCount(), 0u);
}

TEST_F(VisualObjectTest, FlashDepthSetsTheMinimum) {
  VisualObject* v = Seen(Make(kRock));
  // The minimum is 1 - depth, held between 0.1 and 1. Depth 0.95 would give 0.05 and is raised to
  // 0.1, depth -1 would give 2 and is cut to 1, and depth 2 would give -1 and becomes 0.1.
  for (auto [depth, minimum] : {std::pair{0.95f, 0.1f}, {0.5f, 0.5f}, {0.0f, 1.0f}, {-1.0f, 1.0f}, {2.0f, 0.1f}}) {
    v->StartFlash(Z_Color(0xFFFFFFFFu), 400, 1, depth, 0);
    EXPECT_FLOAT_EQ(v->GetFlashMinimum(), minimum) << depth;
  }
}

TEST_F(VisualObjectTest, AlphaListDrawsBackToFrontAndFlashesGoToTheOverlay) {
  // Made out of sight, the rocks do not count as shown yet. The frame at 1100 therefore starts
  // their fade and makes them need alpha, except for the one that ShowNow takes past it.
  allInSight = false;
  VisualObject* near = Seen(Make(kRock, 110.0f, 100.0f));
  VisualObject* far = Seen(Make(kRock, 200.0f, 100.0f));
  VisualObject* middle = Seen(Make(kRock, 150.0f, 100.0f));
  VisualObject* flashing = Seen(Make(kRock, 120.0f, 100.0f));
  VisualObject* opaque = Seen(Make(kRock, 130.0f, 100.0f));
  visuals().UpdateFrame(1000);
  allInSight = true;
  opaque->ShowNow();
  visuals().UpdateFrame(1100);  // the others fade in
  flashing->StartFlash(Z_Color(0xFFFFFFFFu), 400, 2, 0.5f, 1100);
  // Seen from (100, 100) the distances are 10 for near, 100 for far, 50 for middle, 20 for
  // flashing and 30 for opaque. The opaque rock is drawn during the sort itself, and the flashing
  // one is entered in both the alpha list and the flash list.
  visuals().SortIntoDrawLists(100.0f, 100.0f);
  EXPECT_EQ(visuals().DrawnAtOnce(), 1u);
  EXPECT_EQ(visuals().FlashList().Count(), 1u);
  Z_List<VisualObject>& alpha = visuals().AlphaList();
  visuals().SortBackToFront(alpha);
  std::vector<VisualObject*> order;
  for (VisualObject* v = alpha.First(); v; v = alpha.Next()) order.push_back(v);
  // Farthest first, so that each nearer transparent object blends over those behind it: 100, 50,
  // 20, 10.
  EXPECT_EQ(order, (std::vector<VisualObject*>{far, middle, flashing, near}));
  visuals().DrawAlphaList();
  visuals().DrawFlashPasses();
  // The two draw calls leave their lists empty, so nothing carries over into the next frame's
  // sort.
  EXPECT_EQ(alpha.Count(), 0u);
  EXPECT_EQ(visuals().FlashList().Count(), 0u);
}

TEST_F(VisualObjectTest, HiddenLocallyIsNeitherSortedNorDrawnUntilShownAgain) {
  VisualObject* v = Seen(Make(kRock, 130.0f, 100.0f));
  v->ShowNow();
  visuals().UpdateFrame(1000);
  // Set after the update, so it is the sort that honours the flag. Clearing it takes effect at the
  // next sort without another UpdateFrame.
  v->hiddenLocally = 1;
  visuals().SortIntoDrawLists(100.0f, 100.0f);
  EXPECT_EQ(visuals().DrawnAtOnce(), 0u);
  EXPECT_EQ(visuals().AlphaList().Count(), 0u);
  v->hiddenLocally = 0;
  visuals().SortIntoDrawLists(100.0f, 100.0f);
  EXPECT_EQ(visuals().DrawnAtOnce(), 1u);
}

TEST_F(VisualObjectTest, CommonIndexTypesAreDrawnOnlyInTheSpecialStatePass) {
  VisualObject* common = Seen(Make(kCommon, 120.0f, 100.0f));
  VisualObject* rock = Seen(Make(kRock, 130.0f, 100.0f));
  ASSERT_TRUE(common && rock);
  common->ShowNow();
  rock->ShowNow();
  visuals().UpdateFrame(1000);
  visuals().SortIntoDrawLists(100.0f, 100.0f);
  EXPECT_EQ(visuals().DrawnAtOnce(), 1u) << "only the rock is drawn with the sorted lists";
  EXPECT_EQ(visuals().AlphaList().Count(), 0u);
  // The sort leaves the common visual out of its own count and lists, and this pass draws it
  // instead.
  visuals().DrawSpecialStatePass();
  EXPECT_EQ(visuals().SpecialStateDrawn(), 1u);
  // Released since the cull: skipped.
  visuals().ReleaseVisual(common);
  visuals().DrawSpecialStatePass();
  // The count starts again with each pass; otherwise the 1 from the pass before would still show.
  EXPECT_EQ(visuals().SpecialStateDrawn(), 0u);
}

// A handle carries its kind above kKindShift and the slot index below it. Both must fit: index 7
// is accepted with the visual kind and refused with the map object kind, and index 2500 lies past
// the pool.
TEST_F(VisualObjectTest, ClaimSlotRefusesOtherKindsAndSlotsPastThePool) {
  using namespace object_handle;
  const ObjectHandle own = (kVisualObject << kKindShift) | 7u;
  EXPECT_EQ(visuals().ClaimSlot(own), visuals().GetSlot(7));
  EXPECT_EQ(visuals().ClaimSlot((kMapObject << kKindShift) | 7u), nullptr);
  EXPECT_EQ(visuals().ClaimSlot((kVisualObject << kKindShift) | 2500u), nullptr);
  EXPECT_EQ(visuals().ClaimSlot(kNone), nullptr);
}

// A swaying tree: the type's mass, wind factor, stiffness and damping.
void MakeSwaying(int32_t type, float mass) {
  // The record is looked up by type, so the change reaches every object of that type, not just one
  // tree.
  ObjectTypeRecord* r = const_cast<ObjectTypeRecord*>(GetObjectTypeRecord(type));
  r->sways = 1;
  r->swayMass = mass;
  r->windFactor = 1.0f;
  r->swayStiffness = 1.0f;
  r->swayDamping = 0.5f;
}

bool Finite(const Z_Quaternion& q) {
  return std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z);
}

TEST_F(VisualObjectTest, TreeBendsAwayFromAPasserAndReturnsToRest) {
  MakeSwaying(kTree, 1.0f);
  VisualObject* v = Seen(Make(kTree, 100.0f, 100.0f));
  ASSERT_TRUE(v->Sways());
  Weather::Instance().Clear();
  uint32_t now = 1000;
  // Gives the sway a known starting time, so the first step in the loop below covers 50 ms.
  v->StepSway(now);
  // A walking unit-sized pusher just west of the tree.
  float farthest = 0.0f;
  for (int frame = 0; frame < 20; ++frame) {
    // The grid is rebuilt for each frame, as in a running game. The pusher is put back at the same
    // place, so the tree feels a steady push for 20 x 50 ms = 1 second.
    PushGrid::Clear(100.0f, 100.0f);
    PushGrid::AddUnit(99.0f, 100.0f, 0.0f, 3.0f, 0.0f, 0.5f);
    now += 50;
    v->StepSway(now);
    // Turning an upright vector by the bend shows where the treetop points: x is the lean to the
    // east, and z stays near 1 while the tree is upright.
    Z_Vector up{0.0f, 0.0f, 1.0f, 0.0f};
    Z_Quaternion::RotateVector(v->GetBend(), up);
    ASSERT_TRUE(Finite(v->GetBend()));
    // Keeps the sign of the largest lean, so a tree that bent mainly towards the pusher would fail
    // the check below.
    if (std::fabs(up.x) > std::fabs(farthest)) farthest = up.x;
  }
  EXPECT_GT(farthest, 0.01f);  // its top leans east, away from the unit
  PushGrid::Clear(100.0f, 100.0f);
  // 400 steps of 50 ms give the damped sway 20 seconds to die down with nothing pushing.
  for (int frame = 0; frame < 400; ++frame) {
    now += 50;
    v->StepSway(now);
  }
  Z_Vector up{0.0f, 0.0f, 1.0f, 0.0f};
  Z_Quaternion::RotateVector(v->GetBend(), up);
  EXPECT_NEAR(up.x, 0.0f, 0.005f);
  EXPECT_NEAR(up.z, 1.0f, 0.001f);
}

TEST_F(VisualObjectTest, NoWindOrNoMassGivesNoNaN) {
  MakeSwaying(kTree, 1.0f);
  MakeSwaying(kRock, 0.0f);
  Weather::Instance().Clear();
  VisualObject* tree = Seen(Make(kTree));
  VisualObject* massless = Seen(Make(kRock, 101.0f, 100.0f));
  // The type's sways flag is set, yet a mass of 0 turns swaying off.
  EXPECT_FALSE(massless->Sways());
  for (uint32_t now = 1000; now < 3000; now += 40) {
    tree->StepSway(now);
    massless->StepSway(now);
  }
  EXPECT_TRUE(Finite(tree->GetBend()));
  EXPECT_NEAR(tree->GetBend().w, 1.0f, 1e-4f);
  // Exact equality, not a tolerance: stepping a visual that does not sway must leave its bend just
  // as it was built.
  EXPECT_EQ(massless->GetBend(), Z_Quaternion{});
}

// Drawing may read the simulation but must not change it. A single draw from a synchronised random
// stream would shift every later number the simulation takes from that stream, so the streams are
// checked as well as the state hash.
TEST_F(VisualObjectTest, DrawnFramesLeaveTheSimulationUntouched) {
  MakeSwaying(kTree, 1.0f);
  for (int i = 0; i < 20; ++i) Seen(Make(i % 2 ? kTree : kRock, 100.0f + 3.0f * i, 100.0f));
  const uint32_t hash = manager().StateHash();
  std::vector<uint32_t> before;
  // Each purpose has its own counter, so they are compared one by one and the failure message
  // names the stream.
  for (int g = 0; g < SynchronisedRandoms::kPurposeCount; ++g) before.push_back(SynchronisedRandoms::PurposeAt(g)->DrawCount());
  const uint32_t general = SynchronisedRandoms::General().DrawCount();
  for (uint32_t frame = 0; frame < 100; ++frame) {
    PushGrid::Clear(100.0f, 100.0f);
    PushGrid::AddUnit(110.0f, 100.0f, 0.0f, 2.0f, 1.0f, 0.5f);
    // Starts at 1400 and lasts 3 x 100 ms, so the hundred frames include some with a flash and
    // many without.
    if (frame == 10) visuals().GetSlot(0)->StartFlash(Z_Color(0xFFFFFFFFu), 100, 3, 0.5f, 1000 + frame * 40);
    visuals().UpdateFrame(1000 + frame * 40);
    visuals().SortIntoDrawLists(100.0f, 100.0f);
    visuals().DrawFlashPasses();
    visuals().DrawAlphaList();
    visuals().EndFrameVisibility();
  }
  EXPECT_EQ(manager().StateHash(), hash);
  for (int g = 0; g < SynchronisedRandoms::kPurposeCount; ++g)
    EXPECT_EQ(SynchronisedRandoms::PurposeAt(g)->DrawCount(), before[g]) << g;
  EXPECT_EQ(SynchronisedRandoms::General().DrawCount(), general);
}

// Decal types 0 footprint (decal size 3), 1 ring, 2 marker (alpha 0.8), 3
// the second marker; side 1 (every fixture player's) names the ring and the
// markers. The global pool lives on a recording device.
class VisualDecalTest : public VisualObjectTest {
 protected:
  // The rasterizer and the decal tables must be ready before the pool is initialised at the end,
  // and the pool must be there before a test makes an object that asks for decals.
  void SetUp() override {
    VisualObjectTest::SetUp();
    Z_Rasterizer::SetSystem(new platform::GfxRecordingSystem());
    Z_DisplaySettings display;
    display.modeIndex = 0;
    display.depthStencilFormat = 75;
    ASSERT_TRUE(Z_Rasterizer::Init(display, &window_));
    kit::KitDatabase db;
    // Rows are numbered in the order they are added, so t is also the decal type that the side and
    // object records refer to.
    for (int t = 0; t < 4; ++t) {
      auto& r = db.Add<49>();
      r.material = r.texture = -1;
      r.startScaleX = r.startScaleY = r.endScaleX = r.endScaleY = 1;
      r.lifetime = -1;
      r.alpha = t == 2 ? 0.8f : 1.0f;
      r.decalSize = t == 0 ? 3.0f : 0.0f;
    }
    // An empty row 0, which puts the side filled in below at index 1, the side of the fixture's
    // players.
    db.Add<19>();
    auto& side = db.Add<19>();
    side.selectionRingDecal = 1;
    side.markerDecalsPresent = 1;
    side.markerDecal1 = DatabaseValue::FromInt(-1);
    side.markerDecal2 = DatabaseValue::FromInt(3);
    side.markerDecal3 = DatabaseValue::FromInt(2);
    for (int t : {19, 49}) {
      // The rows are turned into table bytes and read back through the database's own reader, so
      // lookups in the tested code find them as usual.
      const std::vector<uint8_t> bytes = db.TableBytes(t);
      ASSERT_TRUE(Database::Instance().ReadTable(t, bytes.data(), bytes.size())) << t;
    }
    ObjectTypeRecord* pickable = const_cast<ObjectTypeRecord*>(GetObjectTypeRecord(kPickable));
    pickable->footprintDecal = 0;
    pickable->sizeValue = 1.25f;
    ASSERT_TRUE(GroundDecalPool::Global().Init(16, 722, 1000, nullptr, nullptr, 0));
  }
  // The base teardown comes first because the visuals still hold decals, and these must go back to
  // the pool before it is freed. The rasterizer under the pool goes last.
  void TearDown() override {
    VisualObjectTest::TearDown();
    GroundDecalPool::Global().Free();
    Z_Rasterizer::Kill();
  }
  static uint32_t ActiveDecals() { return GroundDecalPool::Global().ActiveCount(); }
  int window_ = 0;
};

TEST_F(VisualDecalTest, TheTypeAndTheLocalSideGiveFootprintRingAndMarker) {
  Object* o = Make(kPickable, 120.0f, 80.0f);
  ASSERT_TRUE(o);
  VisualObject* v = Seen(o);
  ASSERT_TRUE(v);
  v->SetScale(Z_Vector{2.0f, 2.0f, 1.0f, 1.0f});
  GroundDecal* footprint = v->FootprintDecal();
  GroundDecal* ring = v->RingDecal();
  GroundDecal* marker = v->MarkerDecal();
  ASSERT_TRUE(footprint && ring && marker);
  EXPECT_EQ(ActiveDecals(), 3u);
  EXPECT_EQ(footprint->type, 0);
  EXPECT_EQ(footprint->startScaleX, 3.0f) << "the footprint takes its decal type's size";
  EXPECT_EQ(footprint->baseSize.x, 2.0f) << "and the visual's scale";
  EXPECT_EQ(ring->type, 1);
  EXPECT_EQ(ring->endScaleY, 2.0f) << "twice the selection radius";
  EXPECT_EQ(ring->enabled, 0) << "made hidden";
  EXPECT_EQ(marker->type, 2) << "an ordinary object takes the side's third marker";
  // The fixture sets the type's size value to 1.25, and 2 x 1.25 = 2.5.
  EXPECT_EQ(marker->startScaleY, 2.5f) << "twice the type's size value";
  for (GroundDecal* d : {footprint, ring, marker}) {
    EXPECT_EQ(d->position.x, 120.0f);
    EXPECT_EQ(d->position.y, 80.0f);
  }

  // A shown frame: the ring shows; the marker waits for the selection, then
  // follows the highlight.
  visuals().UpdateFrame(1000);
  EXPECT_EQ(ring->enabled, 1);
  EXPECT_EQ(marker->enabled, 0);
  o->Select();
  visuals().UpdateFrame(1040);
  EXPECT_EQ(marker->enabled, 1);
  EXPECT_FLOAT_EQ(marker->maxAlpha, 0.8f);

  // The object moves: the decals follow the visual.
  o->PlaceAt(130.0f, 85.0f, 0.0f);
  visuals().UpdateFrame(1080);
  EXPECT_EQ(footprint->position.x, 130.0f);
  EXPECT_EQ(ring->position.y, 85.0f);

  // A decal the pool takes back is forgotten; the release gives back the rest.
  GroundDecalPool::Global().Release(GroundDecalPool::Global().FindByObjectHandle(ring->scene.GetHandle()));
  visuals().UpdateFrame(1120);
  EXPECT_EQ(v->RingDecal(), nullptr);
  visuals().ReleaseVisual(v);
  EXPECT_EQ(ActiveDecals(), 0u);
}

// Kept at namespace scope so that the hook below needs no capture and the test can still change
// its answer between frames.
ObjectHandle g_carrying = object_handle::kNone;

TEST_F(VisualDecalTest, AnObjectCarryingTechniqueEffectsTakesTheSidesFirstMarker) {
  // The fixture leaves the first marker at -1. Giving it type 1 makes it differ from the third
  // marker's type 2, so the type shows which one was chosen.
  const_cast<PlayerSideRecord*>(GetPlayerSideRecord(1))->markerDecal1 = DatabaseValue::FromInt(1);
  ObjectServices::Installed().carriesTechniqueEffects = [](ObjectHandle h) { return h == g_carrying; };
  Object* o = Make(kPickable, 120.0f, 80.0f);
  VisualObject* v = Seen(o);
  ASSERT_TRUE(v && v->MarkerDecal());
  EXPECT_EQ(v->MarkerDecal()->type, 2);
  // Effects arrive (a place of power at the object) and go: the marker follows.
  struct Step {
    ObjectHandle carrying;
    int32_t marker;
  };
  uint32_t now = 1000;
  // The change of marker happens inside UpdateFrame: the visual asks the hook again and swaps the
  // decal. The total stays at footprint, ring and one marker, so a swap that kept the old decal
  // would show up as 4.
  for (const Step& s : {Step{o->GetHandle(), 1}, Step{object_handle::kNone, 2}}) {
    g_carrying = s.carrying;
    visuals().UpdateFrame(now += 40);
    GroundDecal* marker = v->MarkerDecal();
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->type, s.marker);
    EXPECT_EQ(marker->position.x, 120.0f);
    EXPECT_EQ(marker->startScaleY, 2.5f);
    EXPECT_EQ(ActiveDecals(), 3u) << "the old marker went back";
  }
  // Taken out again so that the hook does not outlive the test that needs it.
  ObjectServices::Installed().carriesTechniqueEffects = nullptr;
}

TEST_F(VisualDecalTest, TheNameFilterShowsOnlyItsTypesRingsAndTheDeads) {
  const struct {
    int32_t filter;
    bool kill;
    bool rockRing, depositRing;
  } cases[] = {
      {-1, false, true, true},
      {kRock, false, true, false},
      {kDeposit, false, false, true},
      {kDeposit, true, true, true},  // a dead object shows its ring whatever the filter
  };
  for (const auto& c : cases) {
    Object* rock = Make(kRock, 100.0f, 100.0f);
    Object* deposit = Make(kDeposit, 110.0f, 100.0f);
    VisualObject* rv = Seen(rock);
    VisualObject* dv = Seen(deposit);
    ASSERT_TRUE(rv && dv && rv->RingDecal() && dv->RingDecal());
    EXPECT_EQ(rv->MarkerDecal(), nullptr) << "a type the player may not select has no marker";
    if (c.kill) rock->Kill();
    visuals().SetNameFilter(c.filter);
    visuals().UpdateFrame(2000);
    EXPECT_EQ(rv->RingDecal()->enabled != 0, c.rockRing) << c.filter << " " << c.kill;
    EXPECT_EQ(dv->RingDecal()->enabled != 0, c.depositRing) << c.filter << " " << c.kill;
    // The list goes first because it points at visuals that the resets release. The next case then
    // starts with an empty world, and the zero decal count shows that the rings were returned.
    visible_.RemoveAll();
    manager().Reset();
    visuals().Reset();
    EXPECT_EQ(ActiveDecals(), 0u);
  }
}

// A bar needs three things at once: a type that can be destroyed, a highlight and a clear view.
// The tree lacks the first and the plain rock the second, while the hurt rock has all three until
// sight is taken away.
TEST_F(VisualDecalTest, HealthBarsStandOverHighlightedDestroyableObjectsInSight) {
  Object* hurt = Make(kRock, 100.0f, 100.0f);
  Object* tree = Make(kTree, 105.0f, 100.0f);     // its type cannot be destroyed
  Object* plain = Make(kRock, 110.0f, 100.0f);    // never highlighted
  for (Object* o : {hurt, tree, plain}) Seen(o);
  hurt->TakeDamage(nullptr, 42.0f, 1000, -1);
  ASSERT_LT(hurt->GetHealthFraction(), 1.0f);
  hurt->Select();
  tree->Select();
  // A frame of 300 ms raises the selected objects' highlight to full.
  manager().UpdateFrame(1000);
  manager().UpdateFrame(1300);
  for (Object* o : {hurt, tree, plain}) o->UpdateFrame(1300);
  ASSERT_EQ(hurt->GetHighlight(), 1.0f);

  InGameInterface::BeginFrameOverlays();
  visuals().DrawHealthBars();
  ASSERT_EQ(InGameInterface::FrameBars().size(), 1u);
  EXPECT_EQ(InGameInterface::FrameBars()[0].health, hurt->GetHealthFraction());
  EXPECT_EQ(InGameInterface::FrameBars()[0].highlight, 1.0f);

  allInSight = false;
  // Starts the frame's bars afresh; the bar from the first draw would otherwise still be in the
  // list. No visual update runs in between, so sight is checked when the bars are drawn.
  InGameInterface::BeginFrameOverlays();
  visuals().DrawHealthBars();
  EXPECT_TRUE(InGameInterface::FrameBars().empty()) << "nothing over an object out of sight";
}

TEST_F(VisualDecalTest, TheFlashOverlayAddsItsColourAndPutsTheBlendBack) {
  VisualObject* v = Seen(Make(kRock, 100.0f, 100.0f));
  ASSERT_TRUE(v);
  v->ShowNow();
  Z_Rasterizer::SetBlendModes(5, 6);  // source alpha, inverse source alpha
  // The cast holds because the fixture installed the recording system, whose device keeps each
  // call for the test to read.
  auto& device = *static_cast<platform::GfxRecordingDevice*>(Z_Rasterizer::GetDevice());
  // Nothing flashing: no overlay, no resources.
  visuals().UpdateFrame(1000);
  visuals().SortIntoDrawLists(100.0f, 100.0f);
  visuals().DrawFlashPasses();
  // The overlay's resources are made only when something first flashes, so frames without a flash
  // cost none.
  EXPECT_FALSE(visuals().HasFlashResources());

  v->StartFlash(Z_Color(0xFFFF0000u), 400, 3, 0.5f, 1000);
  visuals().UpdateFrame(1100);
  visuals().SortIntoDrawLists(100.0f, 100.0f);
  // Marks where the log stands, so that only the calls made by the flash passes are examined.
  const size_t from = device.Calls().size();
  visuals().DrawFlashPasses();
  EXPECT_TRUE(visuals().HasFlashResources());
  std::vector<std::pair<uint32_t, uint32_t>> blends;
  for (size_t i = from; i < device.Calls().size(); ++i) {
    const platform::GfxCall& c = device.Calls()[i];
    if (c.kind == platform::GfxCallKind::SetRenderState && (c.a == uint32_t(platform::GfxRS::SrcBlend) || c.a == uint32_t(platform::GfxRS::DestBlend)))
      blends.push_back({c.a, c.b});
  }
  const std::vector<std::pair<uint32_t, uint32_t>> expected = {
      {uint32_t(platform::GfxRS::SrcBlend), 2u}, {uint32_t(platform::GfxRS::DestBlend), 2u},  // the overlay adds
      {uint32_t(platform::GfxRS::SrcBlend), 5u}, {uint32_t(platform::GfxRS::DestBlend), 6u}};  // and the blend comes back
  // Compares the whole sequence, so a missing restore, an extra blend change or a different order
  // would fail. The last pair must be the 5 and 6 set at the start of the test.
  EXPECT_EQ(blends, expected);
  visuals().Reset();
  EXPECT_FALSE(visuals().HasFlashResources()) << "given back at the reset";
}

}  // namespace
