// Ground decals drawn headless on the GL device by the battle frame: the
// culler finds them, and they show on the demo terrain where they lie.
#include <gtest/gtest.h>

#include "buildings/Catapult.h"
#include "foundation/Z_Matrix.h"
#include "game/CatapultGameServices.h"
#include "game/GameClock.h"
#include "game/WalkableSurfaceTriangles.h"
#include "pathing/WalkableSurfaceManager.h"
#include "pathing/WalkableSurfaceSet.h"
#include "tests/game/DecalGroundFrameGL.h"
#include "tools/kit/KitDatabase.h"
#include "tools/kit/KitDecal.h"
#include "tools/kit/KitDemoCatapults.h"

namespace {

// Water lies left of x = 29, 0.3 deep.
bool WaterLeft(float x, float) { return x < 29.0f; }
float ShallowWater(float, float) { return 0.3f; }

using decalgl::Shot;

class DecalFrameGL : public decalgl::DecalGroundFrameGL {
 protected:
  DecalFrameGL() : DecalGroundFrameGL("/tmp/vorns-decal-gl-XXXXXX") {}
  void SetUp() override {
    DecalGroundFrameGL::SetUp();
    if (HasFatalFailure()) return;
    kit::KitDatabase kdb;
    kit::AddDemoDecalTypes(kdb);
    kit::AddDemoCatapultDecalTypes(kdb);
    const std::vector<uint8_t> types = kdb.TableBytes(49);
    ASSERT_TRUE(Database::Instance().ReadTable(49, types.data(), types.size()));
  }
};

TEST_F(DecalFrameGL, TheBattleFrameDrawsTheDecalsTheCullerSees) {
  ASSERT_NO_FATAL_FAILURE(LoadDemoTerrain(16, 10000, WaterLeft, ShallowWater));
  GroundDecalPool& pool = GroundDecalPool::Global();

  EnterBattle();
  const Shot bare = Frame(0);
  Z_Vector eye, target;
  GameCamera::Instance().GetEyeAndTarget(eye, target);  // once the frame has set the camera up

  // A scorch under the camera's target, a timed blast beside it that has
  // not faded in yet, one far outside the view; on the water a scorch, which
  // stays away from it, and a ring that follows it.
  ASSERT_GE(target.x, 31.0f);
  const Z_Vector centre = Ground(target.x, target.y), beside = Ground(target.x + 4.0f, target.y);
  const Z_Vector wetScorch = Ground(25.0f, target.y + 3.0f), wetRing = Ground(25.0f, target.y - 3.0f);
  const Z_Vector onRing = Ground(25.0f + 0.725f * 2.0f, target.y - 3.0f);  // the middle of the ring's band
  struct Placed {
    int32_t type;
    Z_Vector at;
  };
  for (const Placed& p : {Placed{kit::kDemoDecalPlain, centre}, Placed{kit::kDemoDecalTimed, beside},
                          Placed{kit::kDemoDecalPlain, Z_Vector{1, 1, 0, 1}}, Placed{kit::kDemoDecalPlain, wetScorch},
                          Placed{kit::kDemoDecalWater, wetRing}}) {
    GroundDecal* d = pool.GetGroundDecal(pool.CreateByType(0, p.type));
    ASSERT_NE(d, nullptr);
    d->SetPosition(p.at);
    const float size = p.type == kit::kDemoDecalWater ? 4.0f : 3.0f;
    d->SetBaseSize(Z_Vector{size, size, 1, 1});
  }
  // A deck 1.5 above the ground (a walkable surface; no model draws it) and a
  // scorch at its height: the scorch lies on the deck.
  const Z_Vector under = Ground(target.x - 2.0f, target.y - 5.0f);
  const Z_Vector onDeck{under.x, under.y, under.z + 1.5f, 1.0f};
  {
    const float x0 = onDeck.x - 2.0f, x1 = onDeck.x + 2.0f, y0 = onDeck.y - 1.5f, y1 = onDeck.y + 1.5f;
    const Z_Vector v[4] = {{x0, y0, onDeck.z, 1}, {x1, y0, onDeck.z, 1}, {x1, y1, onDeck.z, 1}, {x0, y1, onDeck.z, 1}};
    const uint32_t corners[6] = {0, 1, 2, 0, 2, 3}, masks[2] = {1u << 9, 1u << 9};
    Z_Matrix identity;
    identity.Identity();
    ASSERT_TRUE(WalkableSurfaceManager::CreateSet()->Build(v, 4, corners, masks, 2, identity));
  }
  GroundDecalPool::SetWalkableSurfaceSource(&WalkableSurfaceTriangles::Instance());
  GroundDecal* deckMark = pool.GetGroundDecal(pool.CreateByType(0, kit::kDemoDecalPlain));
  ASSERT_NE(deckMark, nullptr);
  deckMark->SetPosition(onDeck);
  deckMark->SetBaseSize(Z_Vector{2, 2, 1, 1});
  const Shot marked = Frame(0);
  ASSERT_NE(bare.At(onDeck), 0u) << "the deck is in view";
  EXPECT_LT(marked.At(onDeck) & 0xFF, bare.At(onDeck) & 0xFF) << "the scorch lies on the deck";
  GroundDecalPool::SetWalkableSurfaceSource(nullptr);
  WalkableSurfaceManager::Reset();
  EXPECT_EQ(marked.At(beside), bare.At(beside)) << "not faded in at time 0";
  const uint32_t plain = bare.At(centre), scorch = marked.At(centre);
  EXPECT_NE(plain, scorch) << "the scorch shows under the target";
  EXPECT_LT(scorch & 0xFF, plain & 0xFF) << "and darkens the ground";
  EXPECT_EQ(marked.At(wetScorch), bare.At(wetScorch)) << "a scorch is not laid over water";
  EXPECT_NE(marked.At(onRing), bare.At(onRing)) << "the ring follows the water";
  int visible = 0;
  for (Z_Decal* d = pool.ActiveList().First(); d; d = pool.ActiveList().Next()) visible += d->visibleThisFrame;
  EXPECT_EQ(visible, 0) << "the draw pass clears what the culler marked";

  LeaveBattle();
}

// A catapult's impacts leave their scorch marks where they fell, through
// the game's decal service: the heavy one's under the camera's target, a
// medium and a light one beside it.
TEST_F(DecalFrameGL, CatapultImpactsLeaveScorchMarks) {
  ASSERT_NO_FATAL_FAILURE(LoadDemoTerrain(16, 10000, WaterLeft, ShallowWater));
  GroundDecalPool& pool = GroundDecalPool::Global();
  GameClock::Instance().gameTime = 0;
  CatapultGameServices::Install();

  EnterBattle();
  const Shot bare = Frame(0);
  Z_Vector eye, target;
  GameCamera::Instance().GetEyeAndTarget(eye, target);
  const Z_Vector heavy = Ground(target.x, target.y), medium = Ground(target.x + 6.0f, target.y + 2.0f),
                 light = Ground(target.x - 5.0f, target.y - 2.0f);
  Catapult::OnImpact(Catapult::kHeavy, heavy, 0);
  Catapult::OnImpact(Catapult::kMedium, medium, 0);
  Catapult::OnImpact(Catapult::kLight, light, 0);
  EXPECT_EQ(pool.ActiveList().Count(), 4u) << "two for the heavy shot, one each for the others";
  const Shot scorched = Frame(0);
  for (const Z_Vector& at : {heavy, medium, light}) {
    const uint32_t before = bare.At(at), after = scorched.At(at);
    ASSERT_NE(before, 0u) << "on screen";
    EXPECT_LT(after & 0xFF, before & 0xFF) << at.x << " " << at.y << ": the ground is darker";
  }

  CatapultGameServices::Uninstall();
  LeaveBattle();
}

}  // namespace
