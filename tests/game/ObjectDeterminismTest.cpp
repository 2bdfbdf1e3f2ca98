// Two processes play the demo map's objects for 1,000 ticks, with collapses,
// damage, gathering and regrowth and objects made and removed on the way, and
// must agree bit for bit on the objects and the generators, although their
// view sides (local player, camera, frames drawn) differ.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "buildings/PlayerManager.h"
#include "database/Database.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_Matrix.h"
#include "game/AreaDamage.h"
#include "game/GameClock.h"
#include "game/Object.h"
#include "game/ObjectManager.h"
#include "game/ObjectServices.h"
#include "game/World.h"
#include "platform/BaseFolder.h"
#include "scene/SpatialIndexes.h"
#include "scene/SynchronisedRandoms.h"
#include "tests/scene/RunInChild.h"
#include "tools/kit/KitDatabase.h"
#include "tools/kit/KitMap.h"

namespace {

// Plays one fixed script of object events in PlayDemoObjects and returns what the simulation ended
// with as a byte record, which the test compares between two child processes. ViewSide carries the
// only inputs that differ between the runs, so a mismatch means that view state, or something else
// tied to one process, reached the simulation. A run whose setup fails returns an empty record.
struct ViewSide {
  int32_t localPlayer;
  float cameraX, cameraY;
  uint32_t frameEvery;  // a frame after every n-th tick
};

std::vector<uint8_t> PlayDemoObjects(const ViewSide& view) {
  // The process id keeps the two runs from writing and deleting each other's database folder.
  const std::string folder = "/tmp/vorns-objects-" + std::to_string(getpid());
  std::string error;
  if (!kit::WriteDemoDatabase(folder, error)) return {};
  platform::SetBaseFolder(folder + "/");
  if (!LoadDatabase(Z_String(u"Database\\Vorns.qdb"))) return {};
  std::filesystem::remove_all(folder);

  World world;
  const std::vector<uint8_t> map = kit::BuildMap(kit::DemoMap(), 125);
  if (!world.LoadFromMemory(map.data(), map.size())) return {};
  PlayerManager::DestroyPlayers();
  for (int p = 0; p < 2; ++p) PlayerManager::SetupPlayer(p, Z_String(), 1)->active = 1;
  PlayerManager::players[0].team = 0;
  PlayerManager::players[1].team = 1;
  PlayerManager::SetLocalPlayerIndex(view.localPlayer);
  ObjectServices::Clear();
  GameClock::Instance().gameTime = 0;
  // Seeded before the map's objects are made, so any draw during their creation starts from the
  // same state in both runs.
  SynchronisedRandoms::Seed(0x0B1EC7);
  if (!SpatialIndexes::SizeForMap(64.0f, 64.0f)) return {};
  ObjectManager& objects = ObjectManager::Instance();
  if (!objects.Init()) return {};
  objects.CreateMapObjects(world);

  // Takes the first living match in list order, so the order of the active list must agree between
  // the runs too; null when none is left.
  auto typed = [&](int32_t type) -> Object* {
    for (auto* n = objects.ActiveList().Head(); n; n = n->next)
      if (n->value->GetTypeId() == type && !n->value->IsDead()) return n->value;
    return nullptr;
  };
  uint32_t frame = 0;
  for (uint32_t tick = 1; tick <= 1000; ++tick) {
    GameClock::Instance().gameTime += 100;
    const uint32_t now = GameClock::Instance().gameTime;
    if (tick % 50 == 0) {  // new objects with drawn variants, placed around the map
      Z_Matrix m;
      m.Identity();
      // Both coordinates stay within 8 to 55 on the 64-wide map: tick 50 places type 1 at x 9, y
      // 22 (350 % 48 = 14, plus 8).
      m.m[3][0] = float(8 + (tick / 50) % 48);
      m.m[3][1] = float(8 + (tick * 7) % 48);
      objects.CreateObject(int32_t((tick / 50) % 5), int32_t(tick % 2), m);
    }
    if (tick % 120 == 0)
      if (Object* tower = typed(3)) tower->StartCollapse();
    if (tick % 30 == 0)
      ApplyAreaDamage(Z_Vector{float(tick % 64), 32.0f, 0.0f, 1.0f}, nullptr, 25.0f, 4, 1000, object_handle::kNone);
    if (Object* ore = typed(2)) ore->RemoveResource(3.0f);
    if (tick % 200 == 0)
      if (Object* rock = typed(1)) objects.DeleteObject(rock);
    objects.Update(now);
    // With frameEvery 3 the first frame comes at tick 3 and 333 are drawn, against 1,000 with
    // frameEvery 1.
    if (tick % view.frameEvery == 0) {  // the view side: never read by the simulation
      ObjectManager::cameraTargetX = view.cameraX;
      ObjectManager::cameraTargetY = view.cameraY;
      objects.UpdateFrame(frame += 16);
      objects.EndFrameVisibility();
    }
  }

  Z_ByteWriter w;
  // The count goes first because the test reads it back from the record's first four bytes.
  w.WriteU32(objects.ActiveCount());
  w.WriteU32(objects.StateHash());
  auto state = [&](const Z_Random& r) {
    // The draw count and state words expose an extra or missing draw even where the objects still
    // match.
    w.WriteU32(r.DrawCount());
    w.WriteBytes(r.State(), sizeof(uint32_t) * Z_Random::kStateWords);
  };
  state(SynchronisedRandoms::General());
  for (int n = 0; n < SynchronisedRandoms::kPurposeCount; ++n) state(*SynchronisedRandoms::PurposeAt(n));
  objects.Shutdown();
  return w.Bytes();
}

TEST(ObjectDeterminism, TwoProcessesAgreeOnTheDemoObjectsAfterAThousandTicks) {
  const std::vector<uint8_t> a = RunInChild([] { return PlayDemoObjects({0, 10, 10, 1}); });
  const std::vector<uint8_t> b = RunInChild([] { return PlayDemoObjects({1, 50, 40, 3}); });
  // Without this, two runs that both failed in setup would compare as equal.
  ASSERT_FALSE(a.empty());
  ASSERT_EQ(a.size(), b.size());
  EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size()), 0);
  uint32_t active = 0;
  std::memcpy(&active, a.data(), sizeof active);
  EXPECT_GT(active, 10u);  // the scenario really made objects
}

}  // namespace
