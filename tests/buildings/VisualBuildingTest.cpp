// Buildings as the local player sees them: first sight and its fade-in,
// memory under the fog, remembered buildings, decals and circles, flashes,
// the draw lists, health bars, markers and the searches over visuals.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingServices.h"
#include "buildings/BuildingViewServices.h"
#include "buildings/PlayerManager.h"
#include "buildings/VisualBuilding.h"
#include "buildings/VisualBuildingManager.h"
#include "database/Database.h"
#include "database/DatabaseRecords.h"
#include "database/GameParameters.h"
#include "hud/InGameInterface.h"
#include "scene/SpatialIndexes.h"
#include "tests/buildings/BuildingFixture.h"
#include "tools/kit/KitDatabase.h"

namespace {

// These values index the building records SetUp adds in the same order, so the order of its loop
// and these numbers must stay in step.
constexpr int32_t kKeep = 0, kHut = 1, kGlass = 2;
// The fixture writes these numbers into the type and side records, and createDecal hands them back
// as the type, so a test can tell which field a decal came from.
constexpr int32_t kTypeDecal = 3, kTerritoryDecal = 4, kCircleDecal = 5;

// The local player's view: points at or beyond fogFromX are under fog; the
// ground decals are records by handle.
struct ViewWorld {
  // The default lies far beyond every position the tests use, so nothing is under fog until a test
  // moves it.
  float fogFromX = 1.0e9f;
  // Read by the installed now service. Frame sets it before the update, so both see the same time.
  uint32_t now = 0;
  struct Decal {
    int32_t type = -1;
    // A released decal was given up through releaseDecal. A vanished one is set by a test alone:
    // decalExists then denies it although nobody released it.
    bool visible = true, released = false, vanished = false;
    float alpha = 1.0f, size = 0.0f;
  };
  // Records are marked released but not erased, and map nodes do not move when others are added,
  // so a test may hold a Decal pointer across frames.
  std::map<ObjectHandle, Decal> decals;
  // Handles count up and are not reused within a test, so a stale handle cannot reach a newer
  // decal.
  ObjectHandle next = 1;
  Z_Vector eye{0.0f, 0.0f, 0.0f, 1.0f};
  float powerRadius = 0.0f;

  // Counts hidden and vanished decals too; being released is the sole thing that takes one off the
  // list.
  std::vector<const Decal*> Live(int32_t type) const {
    std::vector<const Decal*> out;
    for (const auto& [h, d] : decals)
      if (d.type == type && !d.released) out.push_back(&d);
    return out;
  }
};
ViewWorld g_view;

// Answers null for unknown and for released handles, so the services below ignore calls on a decal
// that was already given up.
ViewWorld::Decal* DecalOf(ObjectHandle h) {
  auto it = g_view.decals.find(h);
  return it == g_view.decals.end() || it->second.released ? nullptr : &it->second;
}

// The lambdas capture nothing and read g_view when called. A test can therefore move the fog, the
// eye or the radius at any moment without installing them again.
void InstallView() {
  BuildingViewServices& v = BuildingViewServices::Installed();
  // Sight depends on x alone and the comparison is strict: with fogFromX at 100, a point at 99 is
  // seen and one at 100 is not.
  v.seenAt = [](float x, float) { return x < g_view.fogFromX; };
  v.cameraEye = [](Z_Vector& out) { out = g_view.eye; };
  // Only the type is recorded. A new record starts visible, with alpha 1 and size 0, so any other
  // value a test reads came from one of the setters below.
  v.createDecal = [](int32_t type, const Z_Vector&, float, bool) {
    const ObjectHandle h = g_view.next++;
    g_view.decals[h].type = type;
    return h;
  };
  v.decalExists = [](ObjectHandle h) { return DecalOf(h) && !DecalOf(h)->vanished; };
  v.releaseDecal = [](ObjectHandle h) {
    if (ViewWorld::Decal* d = DecalOf(h)) d->released = true;
  };
  v.showDecal = [](ObjectHandle h, bool on) {
    if (ViewWorld::Decal* d = DecalOf(h)) d->visible = on;
  };
  v.setDecalAlpha = [](ObjectHandle h, float a) {
    if (ViewWorld::Decal* d = DecalOf(h)) d->alpha = a;
  };
  v.setDecalSize = [](ObjectHandle h, float s) {
    if (ViewWorld::Decal* d = DecalOf(h)) d->size = s;
  };
  v.placeOfPowerRadius = [](const Building&) { return g_view.powerRadius; };
  // A box two units wide around the centre, with world coordinates taken as screen ones. A health
  // bar's left edge then names its building: x 30 gives 29.
  v.screenRect = [](const Z_Vector& c, const Z_Vector&, float& l, float& t, float& r, float& b) {
    l = c.x - 1.0f;
    r = c.x + 1.0f;
    t = c.y - 1.0f;
    b = c.y + 1.0f;
    return true;
  };
  // The local player's own buildings count as seen even under the fog; those of others follow
  // their x position.
  BuildingServices::Installed().seenByLocalPlayer = [](const Building& b) {
    return b.GetOwner() == PlayerManager::GetLocalPlayerIndex() || b.position.x < g_view.fogFromX;
  };
}

// Types: a keep with a ground decal and build radius 15, a hut without
// either, a see-through type. Sides 1 and 2 name the circle decal types.
class Visuals : public testing::Test {
 protected:
  // The records go through the kit's table bytes and Database::ReadTable. Players and managers are
  // set up afterwards, once the records, parameters and services they may ask for are in place.
  void SetUp() override {
    kit::KitDatabase db;
    // An unused record 0, so that the side numbers 1 and 2 are also the record indices.
    db.Add<19>();
    for (int side = 1; side <= 2; ++side) {
      auto& s = db.Add<19>();
      s.territoryCircleDecal = kTerritoryDecal;
      s.circleDecal = kCircleDecal;
      s.selectionMarkerModel = -1;
    }
    db.Add<31>();
    for (int32_t t = 0; t < 3; ++t) {
      auto& b = db.Add<25>();
      b.side = 1;
      b.modelResource = -1;
      b.baseMaxHitPoints = 1000;
      b.sightRadius = 10.0f;
      b.boundingRadius = 3.0f;
      b.upgradesTo = b.upgradedFrom = -1;
      buildfix::ClearEffectIds(b);
      b.groundDecalType = t == kKeep ? kTypeDecal : -1;
      // Only the keep claims ground. Its radius of 15 is what gives the territory circle a size of
      // 30.
      b.buildRadius = t == kKeep ? 15.0f : 0.0f;
      b.translucentDrawing = t == kGlass ? 1 : 0;
    }
    for (int table : {19, 25, 31}) {
      // A fatal failure in SetUp makes gtest skip the test body, while TearDown still runs.
      const std::vector<uint8_t> bytes = db.TableBytes(table);
      ASSERT_TRUE(Database::Instance().ReadTable(table, bytes.data(), bytes.size())) << table;
    }
    GameParameters::current = GetGameParametersRecord(0);
    PlayerManager::parameters = GameParameters::current;
    PlayerManager::SetupPlayer(0, Z_String(u"Us"), 1)->colour = 0xFF0000FFu;
    PlayerManager::SetupPlayer(1, Z_String(u"Them"), 2)->colour = 0xFFFF0000u;
    // Players 1 and 2 share a side but not a colour, which allows an owner change between two
    // players who are both strangers to the local one.
    PlayerManager::SetupPlayer(2, Z_String(u"Others"), 2)->colour = 0xFF00FF00u;
    PlayerManager::SetLocalPlayerIndex(0);
    // The view is a global that outlives each test, so fog, time and decals must be reset before
    // anything is built.
    g_view = ViewWorld{};
    BuildingServices::Installed().now = [] { return g_view.now; };
    InstallView();
    ASSERT_TRUE(BuildingManager::Create());
    ASSERT_TRUE(VisualBuildingManager::Init());
    InGameInterface::BeginFrameOverlays();
  }
  // The managers go while the services are still installed, so what they release on the way out
  // can still reach its callbacks. The parameter pointers are cleared before the database they
  // were fetched from.
  void TearDown() override {
    BuildingManager::Destroy();
    VisualBuildingManager::Shutdown();
    SpatialIndexes::FreeAll();
    BuildingServices::Clear();
    BuildingViewServices::Clear();
    PlayerManager::DestroyPlayers();
    PlayerManager::parameters = nullptr;
    GameParameters::current = nullptr;
    Database::Instance().Clear();
  }

  // Buildings share y 20 unless a test says otherwise, so the distance between two of them is
  // simply their difference in x.
  static Building* Make(int32_t type, int32_t owner, float x, float y = 20.0f) {
    return BuildingManager::CreateBuilding(type, owner, Z_Vector{x, y, 0.0f, 1.0f}, Z_Quaternion(), true);
  }
  static VisualBuilding* VisualOf(const Building* b) { return VisualBuildingManager::Get(b->visual); }
  // One frame at time t with every visual in view.
  static void Frame(uint32_t t) {
    g_view.now = t;
    for (uint32_t i = 0; i < VisualBuildingManager::kPoolSize; ++i) {
      VisualBuilding* v = VisualBuildingManager::Slot(i);
      // Marking comes before the update, so a visual released by that update is still marked when
      // the draw lists are built.
      if (!object_handle::IsInactive(v->GetHandle())) VisualBuildingManager::MarkVisible(*v);
    }
    VisualBuildingManager::UpdateAll(t);
  }
  // Kept apart from Frame because BuildDrawLists works from the marks: a test builds and draws its
  // lists between the two calls.
  static void EndFrame() { VisualBuildingManager::ClearVisibleMarks(); }
};

TEST_F(Visuals, AnEnemyBuildingBuiltOutOfSightIsHiddenUntilSeenThenFadesIn) {
  // The building at 150 is foreign and beyond the fog line, so it is not seen when it is created.
  g_view.fogFromX = 100.0f;
  Building* b = Make(kKeep, 1, 150.0f);
  VisualBuilding* v = VisualOf(b);
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(v->FadesInAtFirstSight());
  Frame(100);
  EXPECT_FALSE(v->IsShown());
  // The decal already exists before first sight; it is only switched off.
  ASSERT_EQ(g_view.Live(kTypeDecal).size(), 1u);
  EXPECT_FALSE(g_view.Live(kTypeDecal)[0]->visible);
  EXPECT_FALSE(v->NeedsTranslucent());
  EndFrame();

  g_view.fogFromX = 1.0e9f;
  // The first update with the spot in sight starts the fade, so its clock runs from 1000 and the
  // alpha is still 0.
  Frame(1000);
  EXPECT_TRUE(v->IsShown());
  EXPECT_TRUE(v->IsFadingIn());
  EXPECT_TRUE(g_view.Live(kTypeDecal)[0]->visible);
  EXPECT_FLOAT_EQ(v->TranslucentAlpha(), 0.0f);
  VisualBuildingManager::BuildDrawLists();
  EXPECT_EQ(VisualBuildingManager::TranslucentCount(), 1u) << "a fading visual draws see-through";
  VisualBuildingManager::DrawTranslucent();
  EXPECT_FLOAT_EQ(g_view.Live(kTypeDecal)[0]->alpha, 0.0f) << "the decal takes the same alpha";
  EndFrame();
  // The fade lasts 1200: (1600 - 1000) / 1200 = 0.5.
  Frame(1600);
  EXPECT_FLOAT_EQ(v->TranslucentAlpha(), 0.5f);
  EndFrame();
  // At 2200 the full 1200 have passed. The visual leaves the see-through list and is drawn as an
  // opaque one.
  Frame(2200);
  EXPECT_FALSE(v->IsFadingIn());
  VisualBuildingManager::BuildDrawLists();
  EXPECT_EQ(VisualBuildingManager::OpaqueCount(), 1u);
  EndFrame();
}

TEST_F(Visuals, BuildingsSeenAtCreationShowAtOnceWithoutFading) {
  g_view.fogFromX = 100.0f;
  Building* own = Make(kHut, 0, 150.0f);  // our own, under the fog
  // At 50 it stands in front of the fog line, so an enemy building also skips the fade when it is
  // seen from the start.
  Building* theirs = Make(kHut, 1, 50.0f);
  Frame(100);
  for (Building* b : {own, theirs}) {
    EXPECT_TRUE(VisualOf(b)->IsShown());
    EXPECT_FALSE(VisualOf(b)->IsFadingIn());
  }
}

TEST_F(Visuals, ADestructionOutOfSightLeavesARememberedBuildingUntilTheSpotIsSeen) {
  Building* b = Make(kKeep, 1, 150.0f);
  VisualBuilding* v = VisualOf(b);
  Frame(100);
  ASSERT_TRUE(v->IsShown());
  EndFrame();
  // The building was shown once and then fell under the fog. Both steps are needed, as only a
  // visual that has been shown can be remembered.
  g_view.fogFromX = 100.0f;
  Frame(200);
  EndFrame();
  // The kill happens unseen, so the visual must not take it over; its state is still checked as
  // complete further down.
  b->Kill();
  BuildingManager::DeleteBuilding(b);
  ASSERT_FALSE(object_handle::IsInactive(v->GetHandle()));
  EXPECT_TRUE(VisualBuildingManager::IsRemembered(*v));
  EXPECT_EQ(v->GetBuilding(), nullptr);
  // Still drawn in its last seen look, and found by the searches.
  for (uint32_t t : {300u, 20000u}) {
    // The second time is far later than the first: a memory does not run out with time, only with
    // sight.
    Frame(t);
    VisualBuildingManager::BuildDrawLists();
    EXPECT_EQ(VisualBuildingManager::OpaqueCount(), 1u);
    // Drawing runs here while GetBuilding answers null, so it has to work from what the visual
    // itself kept.
    VisualBuildingManager::DrawOpaque();
    EndFrame();
  }
  EXPECT_EQ(v->GetState(), Building::kComplete);
  EXPECT_EQ(VisualBuildingManager::FindNearestKnownOfType(Z_Vector{140, 20, 0, 1}, 50.0f, kKeep, false), v);
  // The spot is seen: the memory goes, its decal with it.
  g_view.fogFromX = 1.0e9f;
  Frame(20100);
  EXPECT_TRUE(object_handle::IsInactive(v->GetHandle()));
  EXPECT_TRUE(g_view.Live(kTypeDecal).empty());
  EXPECT_EQ(VisualBuildingManager::FindNearestKnownOfType(Z_Vector{140, 20, 0, 1}, 50.0f, kKeep, false), nullptr);
  EXPECT_EQ(VisualBuildingManager::ActiveCount(), 0u);
}

TEST_F(Visuals, ARemovalInSightTakesTheVisualAtOnceAndANeverShownOneWaitsUnlinked) {
  Building* seen = Make(kHut, 1, 50.0f);
  Frame(100);
  VisualBuilding* v = VisualOf(seen);
  // No frame follows before the check: with the spot in sight the visual is released within the
  // deletion itself.
  BuildingManager::DeleteBuilding(seen);
  EXPECT_TRUE(object_handle::IsInactive(v->GetHandle()));

  g_view.fogFromX = 100.0f;
  Building* unseen = Make(kHut, 1, 150.0f);
  VisualBuilding* w = VisualOf(unseen);
  BuildingManager::DeleteBuilding(unseen);
  // The slot stays taken although there is nothing to remember, because the visual was never
  // shown. It is freed by the first update that sees the spot.
  EXPECT_FALSE(object_handle::IsInactive(w->GetHandle()));
  EXPECT_FALSE(VisualBuildingManager::IsRemembered(*w));
  Frame(200);
  EXPECT_FALSE(w->IsShown()) << "never seen, never drawn";
  g_view.fogFromX = 1.0e9f;
  Frame(300);
  EXPECT_TRUE(object_handle::IsInactive(w->GetHandle()));
}

TEST_F(Visuals, HidingUnseenBuildingsDropsTheirDecalsAndSightMakesThemAgain) {
  Building* near = Make(kKeep, 1, 50.0f);
  Building* far = Make(kKeep, 1, 150.0f);
  Frame(100);
  EndFrame();
  ASSERT_EQ(g_view.Live(kTypeDecal).size(), 2u);
  g_view.fogFromX = 100.0f;
  // Works at once, without an update. The far building was already shown, so this is the one path
  // here that turns a shown visual back into a hidden one.
  VisualBuildingManager::HideUnseen();
  EXPECT_TRUE(VisualOf(near)->IsShown());
  EXPECT_FALSE(VisualOf(far)->IsShown());
  EXPECT_TRUE(VisualOf(far)->DecalsDropped());
  // The far decal was released, not just hidden, which is why it drops out of the live list.
  EXPECT_EQ(g_view.Live(kTypeDecal).size(), 1u);
  // A whole frame with both draw passes runs under the fog, to show that none of them brings the
  // building or its decal back.
  Frame(200);
  VisualBuildingManager::BuildDrawLists();
  VisualBuildingManager::DrawOpaque();
  VisualBuildingManager::DrawTranslucent();
  EndFrame();
  EXPECT_FALSE(VisualOf(far)->IsShown()) << "hidden until seen again";
  g_view.fogFromX = 1.0e9f;
  // Sight shows the building again and creates a fresh decal, so the live count returns to two.
  Frame(300);
  EXPECT_TRUE(VisualOf(far)->IsShown());
  EXPECT_FALSE(VisualOf(far)->DecalsDropped());
  EXPECT_EQ(g_view.Live(kTypeDecal).size(), 2u);
}

TEST_F(Visuals, TerritoryCirclesShowOnlyWhilePlacingAndOnlyForTheLocalPlayersLiveBuildings) {
  Building* own = Make(kKeep, 0, 50.0f);
  Building* hut = Make(kHut, 0, 70.0f);
  Building* theirs = Make(kKeep, 1, 90.0f);
  EXPECT_EQ(VisualOf(hut)->TerritoryCircle(), object_handle::kNone) << "no build radius";
  EXPECT_EQ(VisualOf(theirs)->TerritoryCircle(), object_handle::kNone) << "not ours";
  ViewWorld::Decal* circle = DecalOf(VisualOf(own)->TerritoryCircle());
  ASSERT_NE(circle, nullptr);
  // The size is a diameter, twice the build radius: 2 × 15 = 30.
  EXPECT_FLOAT_EQ(circle->size, 30.0f);
  EXPECT_FLOAT_EQ(circle->alpha, 0.3f);
  Frame(100);
  EXPECT_FALSE(circle->visible);
  // The switch reaches existing circles directly, and the frame after it must leave them on.
  VisualBuildingManager::ShowTerritoryCircles(true);
  EXPECT_TRUE(circle->visible);
  Frame(200);
  EXPECT_TRUE(circle->visible);
  own->Kill();
  // Kill alone is not enough; the building update carries the destruction through before the
  // visual's next update looks at it.
  BuildingManager::UpdateAll(250, 1);
  Frame(300);
  EXPECT_FALSE(circle->visible) << "a destroyed building gives no territory";
  VisualBuildingManager::ShowTerritoryCircles(false);
  EXPECT_FALSE(circle->visible);
}

TEST_F(Visuals, AnOwnerChangeOutOfSightKeepsTheOldOwnerUntilSeen) {
  Building* b = Make(kHut, 1, 150.0f);
  Frame(100);
  g_view.fogFromX = 100.0f;
  Frame(200);
  // The type stays the same, so the owner is the only thing that changes. The visual notes the
  // change as pending and keeps showing player 1.
  ASSERT_NE(BuildingManager::MorphBuilding(b, kHut, 2, true), nullptr);
  VisualBuilding* v = VisualOf(b);
  EXPECT_EQ(v->GetOwner(), 1);
  EXPECT_TRUE(v->OwnerChangePending());
  Frame(300);
  EXPECT_EQ(v->GetOwner(), 1);
  g_view.fogFromX = 1.0e9f;
  // The first update with the spot in sight takes the waiting owner over and clears the pending
  // mark.
  Frame(400);
  EXPECT_EQ(v->GetOwner(), 2);
  EXPECT_FALSE(v->OwnerChangePending());
  // A change in sight is taken at once.
  ASSERT_NE(BuildingManager::MorphBuilding(b, kHut, 1, true), nullptr);
  EXPECT_EQ(v->GetOwner(), 1);
}

TEST_F(Visuals, TheFlashIsATriangleFromFullDownToTheStrengthAndBack) {
  VisualBuilding* v = VisualOf(Make(kHut, 0, 50.0f));
  // Two flashes with a period of 1000 starting at time 0. At 250, t is 0.5 and the intensity 1 -
  // 0.5 × 0.3 = 0.85; at 750, t is 1.5, mirrored to 0.5, which gives 0.85 again.
  v->Flash(Z_Color(0xFFFFFFFFu), 1000, 2, 0.3f, 0);
  struct Case {
    uint32_t t;
    float intensity;
    int32_t count;
  };
  // 1 - strength = 0.7; t = e / 500 mirrored above 1.
  for (const Case& c : {Case{0, 1.0f, 2}, Case{250, 0.85f, 2}, Case{500, 0.7f, 2}, Case{750, 0.85f, 2},
                        Case{1000, 1.0f, 2}, Case{1500, 0.7f, 1}, Case{2001, 1.0f, 0}}) {
    // The steps build on each other, so the times must rise. The count drops only once a period's
    // end has been passed: it is still 2 at 1000, 1 at 1500 and 0 at 2001, where the intensity
    // rests at full.
    v->StepFlash(c.t);
    EXPECT_NEAR(v->GetFlashIntensity(), c.intensity, 1e-5f) << c.t;
    EXPECT_EQ(v->GetFlashCount(), c.count) << c.t;
  }
  // A new flash replaces a running one; a period of 0 ends it at once at full.
  v->Flash(Z_Color(0xFFFFFFFFu), 1000, -1, 0.95f, 3000);
  v->Flash(Z_Color(0xFFFFFFFFu), 0, 3, 0.3f, 3000);
  v->StepFlash(3000);
  EXPECT_EQ(v->GetFlashCount(), 0);
  EXPECT_FLOAT_EQ(v->GetFlashIntensity(), 1.0f);
  // The strength is clamped to 0.1..1: 1 - 0.95 = 0.05 becomes 0.1.
  v->Flash(Z_Color(0xFFFFFFFFu), 1000, -1, 0.95f, 4000);
  // Half a period after the start is the lowest point of the triangle, where the lower limit
  // shows.
  v->StepFlash(4500);
  EXPECT_NEAR(v->GetFlashIntensity(), 0.1f, 1e-6f);
  // The jump from 4500 to 9500 spans several periods but takes only one off the count, from -1 to
  // -2.
  v->StepFlash(9500);
  EXPECT_EQ(v->GetFlashCount(), -2) << "negative counts flash without end";
}

TEST_F(Visuals, DrawListsSortOpaqueNearestFirstAndPutFlashingAndSeeThroughApart) {
  g_view.eye = Z_Vector{0.0f, 0.0f, 50.0f, 1.0f};
  // Built in the order far, near, middle, so a list left in creation order would fail the checks
  // below.
  Building* far = Make(kHut, 0, 90.0f);
  Building* near = Make(kHut, 0, 10.0f);
  Building* middle = Make(kHut, 0, 50.0f);
  Building* glass = Make(kGlass, 0, 30.0f);
  Building* flashing = Make(kHut, 0, 70.0f);
  // The flash runs without end from time 0, so it is still active in the frame at 100.
  VisualOf(flashing)->Flash(Z_Color(0xFFFF0000u), 1000, -1, 0.3f, 0);
  Frame(100);
  VisualBuildingManager::BuildDrawLists();
  ASSERT_EQ(VisualBuildingManager::OpaqueCount(), 3u);
  EXPECT_EQ(VisualBuildingManager::OpaqueAt(0), VisualOf(near));
  EXPECT_EQ(VisualBuildingManager::OpaqueAt(1), VisualOf(middle));
  EXPECT_EQ(VisualBuildingManager::OpaqueAt(2), VisualOf(far));
  // The glass building and the flashing hut. The flashing one is also counted in the flash list,
  // so the lists overlap.
  EXPECT_EQ(VisualBuildingManager::TranslucentCount(), 2u);
  EXPECT_EQ(VisualBuildingManager::FlashCount(), 1u);
  (void)glass;
}

TEST_F(Visuals, PassesSkipVisualsReleasedAfterTheCullerListedThem) {
  Building* b = Make(kHut, 1, 50.0f);
  VisualBuilding* v = VisualOf(b);
  Frame(100);
  EndFrame();
  // The culler lists it, then the update releases it (the building went in sight).
  VisualBuildingManager::MarkVisible(*v);
  BuildingManager::DeleteBuilding(b);
  ASSERT_TRUE(object_handle::IsInactive(v->GetHandle()));
  // UpdateAll is called directly because Frame marks active visuals only and would not exercise
  // the stale mark.
  VisualBuildingManager::UpdateAll(200);
  VisualBuildingManager::BuildDrawLists();
  EXPECT_EQ(VisualBuildingManager::OpaqueCount() + VisualBuildingManager::TranslucentCount(), 0u);
  // Lists made before the release skip it too.
  Building* c = Make(kHut, 1, 60.0f);
  VisualBuilding* w = VisualOf(c);
  VisualBuildingManager::MarkVisible(*w);
  // No update has run since this building was created: one built in sight can be listed straight
  // away.
  VisualBuildingManager::BuildDrawLists();
  ASSERT_EQ(VisualBuildingManager::OpaqueCount(), 1u);
  // Now the list itself is out of date, so the draw pass has to check each entry again instead of
  // trusting the list.
  BuildingManager::DeleteBuilding(c);
  VisualBuildingManager::DrawOpaque();
  EXPECT_EQ(VisualBuildingManager::DrawnCount(), 0u);
  InGameInterface::BeginFrameOverlays();
  VisualBuildingManager::DrawHealthBars();
  EXPECT_TRUE(InGameInterface::FrameBuildingBars().empty());
}

TEST_F(Visuals, AReusedBuildingSlotIsNeverMirrored) {
  Building* b = Make(kHut, 1, 150.0f);
  VisualBuilding* v = VisualOf(b);
  Frame(100);
  g_view.fogFromX = 100.0f;
  Frame(200);
  // Deleted under the fog after being shown, which leaves the visual as a memory of the hut at
  // 150.
  BuildingManager::DeleteBuilding(b);
  ASSERT_TRUE(VisualBuildingManager::IsRemembered(*v));
  // The same slot holds another player's new building elsewhere.
  Building* other =
      BuildingManager::CreateBuilding(kKeep, 2, Z_Vector{40, 40, 0, 1}, Z_Quaternion(), b->GetHandle(), true);
  ASSERT_EQ(other, b) << "the slot is reused";
  // The slot is live again, but the memory must not resolve to its new occupant.
  EXPECT_EQ(v->GetBuilding(), nullptr);
  // The new keep stands at 40, in sight, so any mirroring would change the type, owner or position
  // checked next.
  Frame(300);
  EXPECT_EQ(v->GetType(), kHut);
  EXPECT_EQ(v->GetOwner(), 1);
  EXPECT_FLOAT_EQ(v->position.x, 150.0f);
}

TEST_F(Visuals, HealthBarsOnlyForSeenUndestroyedHighlightedBuildings) {
  g_view.fogFromX = 100.0f;
  Building* plain = Make(kHut, 0, 10.0f);
  Building* selected = Make(kHut, 0, 30.0f);
  Building* hidden = Make(kHut, 1, 150.0f);
  Building* dead = Make(kHut, 0, 50.0f);
  // All three are selected, so a missing bar for the hidden or the dead one comes from the fog or
  // the destruction, not from a lack of highlight.
  for (Building* b : {selected, hidden, dead}) b->Select();
  BuildingManager::FrameUpdateAll(0, 150);  // a full highlight step
  dead->Kill();
  // The update turns the kill into the destroyed state that the next line asserts.
  BuildingManager::UpdateAll(100, 1);
  ASSERT_TRUE(dead->IsDestroyed());
  Frame(100);
  InGameInterface::BeginFrameOverlays();
  VisualBuildingManager::DrawHealthBars();
  ASSERT_EQ(InGameInterface::FrameBuildingBars().size(), 1u);
  // 30 - 1 = 29 from the screen box, which shows that the one bar belongs to the selected
  // building.
  EXPECT_FLOAT_EQ(InGameInterface::FrameBuildingBars()[0].left, 29.0f);
  EXPECT_FLOAT_EQ(InGameInterface::FrameBuildingBars()[0].health, 1.0f);
  (void)plain;
}

TEST_F(Visuals, FourMarkersStandAtTheTurnedCornersTurnedMinusFortyFiveThenByQuarters) {
  // A building turned by 90 degrees; footprint half size 2.
  Z_Quaternion turned;
  Z_Quaternion::FromAxisAngle(Z_Vector{0, 0, 1, 0}, turned, 1.57079632679f);
  Z_Vector at[4];
  Z_Quaternion headings[4];
  // The placements follow from position, orientation and half size alone, so no building is needed
  // here.
  VisualBuildingManager::MarkerPlacements(Z_Vector{10, 20, 0, 1}, turned, 2.0f, at, headings);
  // (-e, -e) turned by +90 degrees is (e, -e); and so on round.
  const float expected[4][2] = {{12, 18}, {12, 22}, {8, 22}, {8, 18}};
  // For marker 0 the corner (-2, -2) turns to (2, -2), and added to (10, 20) it gives (12, 18).
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(at[i].x, expected[i][0], 1e-4f) << i;
    EXPECT_NEAR(at[i].y, expected[i][1], 1e-4f) << i;
    Z_Vector forward{1, 0, 0, 0};
    // Comparing a turned forward vector accepts a quaternion and its negative alike, as both stand
    // for the same rotation.
    Z_Quaternion::RotateVector(headings[i], forward);
    // 90 - 45 + 90 i degrees.
    const float angle = (45.0f + 90.0f * float(i)) * 3.14159265f / 180.0f;
    EXPECT_NEAR(forward.x, std::cos(angle), 1e-4f) << i;
    EXPECT_NEAR(forward.y, std::sin(angle), 1e-4f) << i;
  }
}

TEST_F(Visuals, TheNearestKnownBuildingComparesLiveAndRememberedOnes) {
  Building* remembered = Make(kKeep, 1, 150.0f);
  Building* live = Make(kKeep, 1, 60.0f);
  // A hut at the very spot of several queries below: nearest of all, but of the wrong type, so it
  // must not be the answer.
  Make(kHut, 1, 100.0f);
  Frame(100);
  g_view.fogFromX = 100.0f;
  Frame(200);
  // The keep at 150 is under the fog by now, so its visual stays behind as the memory that the
  // scan below looks for.
  BuildingManager::DeleteBuilding(remembered);
  VisualBuilding* memory = nullptr;
  for (uint32_t i = 0; i < VisualBuildingManager::kPoolSize; ++i) {
    VisualBuilding* v = VisualBuildingManager::Slot(i);
    if (!object_handle::IsInactive(v->GetHandle()) && VisualBuildingManager::IsRemembered(*v)) memory = v;
  }
  ASSERT_NE(memory, nullptr);
  struct Case {
    float x, reach;
    bool dead;
    int32_t type;
    const VisualBuilding* found;
  };
  // From 140 the memory is 10 away and the live keep 80; from 70 it is the other way round. From
  // 100 the live keep is 40 away and the memory 50, so a reach of 40 just includes the live one
  // and 39 finds neither.
  const Case cases[] = {
      {140.0f, 100.0f, false, kKeep, memory},        // the remembered one is nearer
      {70.0f, 100.0f, false, kKeep, VisualOf(live)},  // the live one is nearer
      {100.0f, 40.0f, false, kKeep, VisualOf(live)},  // exactly at reach
      {100.0f, 39.0f, false, kKeep, nullptr},         // beyond reach
      {100.0f, 500.0f, false, 41, nullptr},           // no such type
      {100.0f, 500.0f, false, -1, nullptr},
      {100.0f, 500.0f, false, 7, nullptr},            // a type without a record
  };
  for (const Case& c : cases)
    EXPECT_EQ(VisualBuildingManager::FindNearestKnownOfType(Z_Vector{c.x, 20, 0, 1}, c.reach, c.type, c.dead), c.found)
        << c.x << " " << c.reach << " " << c.type;
  // A dead live building counts only when asked.
  live->Kill();
  BuildingManager::UpdateAll(300, 1);
  // The dead keep is 10 away and the memory 80. Without dead ones the search passes over the
  // nearer and still finds the memory within 100.
  EXPECT_EQ(VisualBuildingManager::FindNearestKnownOfType(Z_Vector{70, 20, 0, 1}, 100.0f, kKeep, false), memory);
  EXPECT_EQ(VisualBuildingManager::FindNearestKnownOfType(Z_Vector{70, 20, 0, 1}, 100.0f, kKeep, true), VisualOf(live));
}

TEST_F(Visuals, TakeVisualRefusesIndicesOutsideThePoolAndSlotsInUse) {
  Building* b = Make(kHut, 0, 50.0f);
  const uint32_t used = object_handle::SlotOf(b->visual);
  EXPECT_EQ(VisualBuildingManager::TakeVisual(used), nullptr);
  // The first index past the pool, as 499 below is the last one accepted.
  EXPECT_EQ(VisualBuildingManager::TakeVisual(500), nullptr);
  EXPECT_EQ(VisualBuildingManager::TakeVisual(0xFFFFFFFFu), nullptr);
  VisualBuilding* v = VisualBuildingManager::TakeVisual(499);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v, VisualBuildingManager::Slot(499));
  EXPECT_FALSE(object_handle::IsInactive(v->GetHandle()));
  // Taking a slot puts it in use at once, so a second request for it is refused.
  EXPECT_EQ(VisualBuildingManager::TakeVisual(499), nullptr);
}

TEST_F(Visuals, AFullPoolLeavesTheBuildingWithoutAVisual) {
  for (uint32_t i = 0; i < VisualBuildingManager::kPoolSize; ++i)
    ASSERT_NE(VisualBuildingManager::TakeVisual(i), nullptr);
  // Creation must still succeed with every visual slot taken; the building just carries no visual
  // handle.
  Building* b = Make(kHut, 0, 50.0f);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->visual, object_handle::kNone);
  // Deletion has to cope with a building that has no visual to release or remember.
  BuildingManager::DeleteBuilding(b);
}

TEST_F(Visuals, APlaceOfPowerCircleFollowsTheLargestRadiusAndTheHighlight) {
  // Set before the building is made, because the circle is created together with its visual. The
  // size is twice the radius: 2 × 6 = 12.
  g_view.powerRadius = 6.0f;
  Building* b = Make(kHut, 1, 50.0f);
  VisualBuilding* v = VisualOf(b);
  ViewWorld::Decal* circle = DecalOf(v->PlaceOfPowerCircle());
  ASSERT_NE(circle, nullptr);
  EXPECT_EQ(circle->type, kCircleDecal);
  EXPECT_FLOAT_EQ(circle->size, 12.0f);
  EXPECT_FALSE(circle->visible) << "hidden until seen";
  b->Select();
  // Half of the 150 that makes a full highlight step, so the highlight and with it the circle's
  // alpha stand at 0.5.
  BuildingManager::FrameUpdateAll(0, 75);
  Frame(100);
  EXPECT_TRUE(circle->visible);
  EXPECT_FLOAT_EQ(circle->alpha, 0.5f);
  g_view.powerRadius = 9.0f;
  // The same decal record takes the new size, 2 × 9 = 18, so the circle is resized rather than
  // replaced.
  v->ResizePlaceOfPowerCircle(200);
  EXPECT_FLOAT_EQ(circle->size, 18.0f);
  g_view.powerRadius = 0.0f;
  // With a radius of 0 the circle is given up altogether and the handle is cleared.
  v->ResizePlaceOfPowerCircle(300);
  EXPECT_EQ(v->PlaceOfPowerCircle(), object_handle::kNone);
  // A vanished decal is forgotten, not touched again.
  Building* keep = Make(kKeep, 0, 70.0f);
  g_view.decals[VisualOf(keep)->TypeDecal()].vanished = true;
  Frame(400);
  EXPECT_EQ(VisualOf(keep)->TypeDecal(), object_handle::kNone);
}

}  // namespace
