/*
 * Checks how a level's named places reach scripts: script objects sorted by kind, object ids,
 * camera waypoints and paths, and camera boundaries. The tests fill LevelScriptData or
 * ScriptManager with hand-made records, some of them meant to be skipped, and read the rest back
 * through the lookups. The fixture installs two world services that write their arguments to
 * globals, so splashes and boundary hand-overs can be seen without a real world. Level data is
 * global, so it is cleared before and after a test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "control/CameraPath.h"
#include "foundation/Z_String.h"
#include "foundation/Z_Vector.h"
#include "hud/Minimap.h"
#include "script/LevelScriptData.h"
#include "script/ScriptManager.h"
#include "script/ScriptWorldServices.h"
#include "tests/script/ScriptRecordWords.h"

namespace level_places_test {

using script_test::Bits;

// Sets no properties: the caller fills the slots and must also raise propertyCount, which writing
// a slot does not do.
LevelScriptObject Object(uint32_t kind, const char16_t* name, float x, float y, float z = 0.0f) {
  LevelScriptObject o;
  o.kind = kind;
  o.name = Z_String(name);
  o.position[0] = x;
  o.position[1] = y;
  o.position[2] = z;
  o.position[3] = 1.0f;
  return o;
}

struct Splash {
  float x, y, radius, strength;
};
// The service lambdas below capture nothing, so what they record has to live in globals. SetUp
// resets the splash list and the call count but not g_mask and g_edges; those two mean something
// only once g_boundaryCalls has risen.
std::vector<Splash> g_splashes;
std::vector<uint16_t> g_mask;
float g_edges[4] = {};
int g_boundaryCalls = 0;

class LevelPlacesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_splashes.clear();
    g_boundaryCalls = 0;
    ScriptWorldServices s;
    s.splashWater = [](float x, float y, float r, float st) { g_splashes.push_back({x, y, r, st}); };
    s.setCameraBoundary = [](const uint16_t* mask, uint32_t words, const float edges[4]) {
      ++g_boundaryCalls;
      // Copies the words, since the tests look at them after the service call has returned.
      g_mask.assign(mask, mask + words);
      // The size comes from g_edges, a real array of four floats; edges is a pointer inside the
      // lambda despite its [4], so its sizeof would be a pointer's.
      std::memcpy(g_edges, edges, sizeof g_edges);
    };
    ScriptWorldServices::Install(s);
    ScriptManager::ClearLevelData();
  }
  void TearDown() override {
    ScriptManager::ClearLevelData();
    ScriptWorldServices::Uninstall();
  }
};

// Kind 4 objects become map waypoints and kind 5 objects splash points. One list mixes good
// records with those to be dropped, so the counts show the filtering.
TEST_F(LevelPlacesTest, ScriptObjectsByKindAndTheirValues) {
  std::vector<LevelScriptObject> objects;
  LevelScriptObject gate = Object(4, u"Gate", 1, 2, 3);
  // A later property of the same key overwrites; unlisted keys are ignored.
  gate.propertyCount = 3;
  // Two properties share key 0, with 5 and then 7 as their third number; values[0] is expected to
  // end as 7.
  gate.properties[0] = {0, 1, 5};
  gate.properties[1] = {9, 9, 9};
  gate.properties[2] = {0, 1, 7};
  objects.push_back(gate);
  objects.push_back(Object(4, u"", 4, 4));            // kept in the data, not a map waypoint
  objects.push_back(Object(4, u"Gate", 8, 8));        // a duplicate: lookups find the first
  objects.push_back(Object(4, u"Lost", NAN, 1));      // not finite: neither list
  objects.push_back(Object(6, u"Odd", 1, 1));         // no such kind
  LevelScriptObject pathing = Object(2, u"Pass", 5, 5);
  // A count above five reads the five slots.
  pathing.propertyCount = 1000;
  // Which number of a property counts depends on its key: for this kind {1, 4, 0} is expected as
  // values[1] = 4, its second number, and {2, 0, 6} as values[2] = 6, its third.
  pathing.properties[0] = {0, 0, 1};
  pathing.properties[1] = {1, 4, 0};
  // The last of the five slots, so its 6 is seen only if reading goes right to the end, while the
  // count of 1000 must not carry it further.
  pathing.properties[4] = {2, 0, 6};
  objects.push_back(pathing);
  LevelScriptObject splash = Object(5, u"Lake", 10, 20);
  splash.propertyCount = 2;
  // Property values are 32-bit words, so a float goes in as its raw bits: 1.5f is 0x3FC00000.
  splash.properties[0] = {0, 0, Bits(1.5f)};
  splash.properties[1] = {1, 0, Bits(0.25f)};
  objects.push_back(splash);
  LevelScriptObject dry = Object(5, u"Bad", 1, 1);
  dry.propertyCount = 1;
  dry.properties[0] = {0, 0, Bits(NAN)};
  objects.push_back(dry);

  LevelScriptData& data = LevelScriptData::Instance();
  data.Fill(objects);
  // Four objects of kind 4 went in; the one at NAN is dropped, which leaves the two gates and the
  // nameless one.
  EXPECT_EQ(data.Count(4), 3u);
  EXPECT_EQ(data.Count(2), 1u);
  ASSERT_NE(data.MapWaypointAt(0), nullptr);
  EXPECT_EQ(data.MapWaypointAt(0)->values[0], 7u);
  EXPECT_EQ(data.MapWaypointAt(3), nullptr);
  // A kind outside the known ones gives null, even kind 6, of which an object was in the list.
  EXPECT_EQ(data.EntryAt(0, 0), nullptr);
  EXPECT_EQ(data.EntryAt(6, 0), nullptr);
  const LevelScriptData::Entry* pass = data.EntryAt(2, 0);
  ASSERT_NE(pass, nullptr);
  EXPECT_EQ(pass->values[0], 0u);
  EXPECT_EQ(pass->values[1], 4u);
  EXPECT_EQ(pass->values[2], 6u);

  // Builds the manager's own list from the data filled above, so it must come after Fill. The
  // three entries give two waypoints, as the nameless one is left out.
  ScriptManager::FillMapWaypoints();
  EXPECT_EQ(ScriptManager::MapWaypointCount(), 2u);
  Z_Vector at{-1, -1, -1, 1};
  ASSERT_TRUE(ScriptManager::FindMapWaypoint(Z_String(u"Gate"), at));
  EXPECT_EQ(at.x, 1.0f);
  EXPECT_EQ(at.z, 3.0f);
  // Starts at -1 so that a write by the failing lookup would show. Names are compared with case:
  // "gate" does not find "Gate".
  Z_Vector untouched{-1, -1, -1, 1};
  EXPECT_FALSE(ScriptManager::FindMapWaypoint(Z_String(u"gate"), untouched));
  EXPECT_EQ(untouched.x, -1.0f);

  // Only the splash point with a finite radius and strength splashes.
  data.SplashEveryFrame();
  ASSERT_EQ(g_splashes.size(), 1u);
  EXPECT_EQ(g_splashes[0].x, 10.0f);
  EXPECT_EQ(g_splashes[0].radius, 1.5f);
  EXPECT_EQ(g_splashes[0].strength, 0.25f);

  // One call empties both stores, the entries by kind and the manager's waypoint list.
  ScriptManager::ClearLevelData();
  EXPECT_EQ(data.Count(4), 0u);
  EXPECT_EQ(ScriptManager::MapWaypointCount(), 0u);
}

TEST_F(LevelPlacesTest, ObjectIdsCameraWaypointsAndPaths) {
  ScriptManager::RegisterObjectID(Z_String(u"Captain"), 11);
  // A name already registered keeps its first id, so the lookup gives 11 and not 22.
  ScriptManager::RegisterObjectID(Z_String(u"Captain"), 22);
  uint32_t id = 5;
  EXPECT_TRUE(ScriptManager::GetObjectID(Z_String(u"Captain"), id));
  EXPECT_EQ(id, 11u);
  id = 5;
  EXPECT_FALSE(ScriptManager::GetObjectID(Z_String(u"Nobody"), id));
  EXPECT_EQ(id, 5u);

  LevelCameraWaypoint view;
  view.position = {1, 2, 3, 1};
  view.target = {4, 5, 6, 1};
  view.name = Z_String(u"View");
  LevelCameraWaypoint unnamed = view;
  unnamed.name = Z_String(u"");
  ScriptManager::FillCameraWaypoints({view, unnamed});
  EXPECT_EQ(ScriptManager::CameraWaypointCount(), 1u);

  CameraPath intro, nameless;
  intro.name = Z_String(u"Intro");
  CameraPathPoint point;
  point.name = Z_String(u"Bend");
  point.position = {7, 8, 9, 1};
  point.secondary = {1, 1, 0, 1};
  intro.controlPoints.AddTail(point);
  ScriptManager::FillCameraPaths({intro, nameless});
  EXPECT_NE(ScriptManager::FindCameraPath(Z_String(u"Intro")), nullptr);
  EXPECT_EQ(ScriptManager::FindCameraPath(Z_String(u"intro")), nullptr);

  Z_Vector position, target;
  ASSERT_TRUE(ScriptManager::FindCameraWaypoint(Z_String(u"View"), position, target));
  EXPECT_EQ(target.y, 5.0f);
  // A name only a path's point has gives that point.
  ASSERT_TRUE(ScriptManager::FindCameraWaypoint(Z_String(u"Bend"), position, target));
  EXPECT_EQ(position.x, 7.0f);
  EXPECT_EQ(target.x, 1.0f);
  Z_Vector keep{-1, -1, -1, 1};
  // The same vector serves as both outputs, so one check shows that neither was written.
  EXPECT_FALSE(ScriptManager::FindCameraWaypoint(Z_String(u"None"), keep, keep));
  EXPECT_EQ(keep.x, -1.0f);
}

// Puts one number in the four edges and in every mask word, so the values that reach the service
// tell which boundary was handed over. Use small whole numbers, as the mask holds 16-bit words.
LevelCameraBoundary Boundary(const char16_t* name, float edge) {
  LevelCameraBoundary b;
  b.name = Z_String(name);
  for (float& e : b.edges) e = edge;
  b.mask.assign(LevelCameraBoundary::kMaskWords, uint16_t(edge));
  return b;
}

TEST_F(LevelPlacesTest, CameraBoundariesTheDefaultAndActivation) {
  // Without a default, boundary 0 is active.
  ScriptManager::FillCameraBoundaries({Boundary(u"North", 1), Boundary(u"South", 2)});
  EXPECT_EQ(ScriptManager::ActiveCameraBoundary(), 0);
  ScriptManager::ClearLevelData();

  // Case is ignored for the default and the last one wins; a nameless record is skipped.
  LevelCameraBoundary shortMask = Boundary(u"Short", 4);
  shortMask.mask.resize(3);
  ScriptManager::FillCameraBoundaries({Boundary(u"DEFAULT_CAMERA_BOUNDARY", 1), Boundary(u"", 9),
                                       Boundary(u"default_camera_boundary", 2), shortMask});
  // Four records went in and the nameless one takes no index: the two defaults are 0 and 1, and
  // Short is 2.
  EXPECT_EQ(ScriptManager::CameraBoundaryCount(), 3u);
  EXPECT_EQ(ScriptManager::ActiveCameraBoundary(), 1);
  // Filling hands nothing to the world.
  EXPECT_EQ(g_boundaryCalls, 0);
  EXPECT_EQ(ScriptManager::GetCameraBoundaryID(Z_String(u"Short")), 2);
  // Unlike the search for the default, this lookup respects case and answers -1 for an unknown
  // name.
  EXPECT_EQ(ScriptManager::GetCameraBoundaryID(Z_String(u"short")), -1);

  // An index that names no boundary changes nothing.
  const uint32_t forced = Minimap::Global().ForcedRequests();
  EXPECT_FALSE(ScriptManager::SetActiveCameraBoundary(-1));
  EXPECT_FALSE(ScriptManager::SetActiveCameraBoundary(3));
  EXPECT_EQ(g_boundaryCalls, 0);
  EXPECT_EQ(Minimap::Global().ForcedRequests(), forced);
  EXPECT_EQ(ScriptManager::ActiveCameraBoundary(), 1);

  // Activation writes the mask and edges and redraws the minimap; a short
  // mask is handed over whole with the rest clear.
  EXPECT_TRUE(ScriptManager::SetActiveCameraBoundary(2));
  EXPECT_EQ(g_boundaryCalls, 1);
  EXPECT_EQ(g_edges[3], 4.0f);
  ASSERT_EQ(g_mask.size(), size_t(LevelCameraBoundary::kMaskWords));
  EXPECT_EQ(g_mask[2], 4u);
  EXPECT_EQ(g_mask[3], 0u);
  EXPECT_EQ(Minimap::Global().ForcedRequests(), forced + 1);
  EXPECT_EQ(ScriptManager::ActiveCameraBoundary(), 2);
}

}  // namespace level_places_test
