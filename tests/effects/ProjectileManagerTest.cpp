// The projectile manager's records: launches, the free and live lists, the
// release paths and the index checks.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "database/Database.h"
#include "effects/ProjectileManager.h"
#include "effects/ProjectileType.h"
#include "effects/ToolScriptExecutor.h"
#include "tests/effects/ProjectileTestSupport.h"
#include "tools/kit/KitDatabase.h"

namespace {

using namespace projectile_test;

constexpr int32_t kBow = 0;        // projectile 0, alternate 1, ranges 1..30
constexpr int32_t kNoType = 1;     // a projectile type the archive lacks
constexpr int32_t kNoWeapon = 99;  // no record

int g_released = 0;
uint32_t g_now = 0;
ObjectHandle g_seenTarget = object_handle::kNone;
int32_t g_seenWeapon = -1;
float g_seenMax = 0.0f;
ProjectileRecord* g_seenRecord = nullptr;

class ProjectileRecords : public ProjectileFixture {
 protected:
  void SetUp() override {
    kit::KitDatabase db;
    auto& bow = db.Add<29>();
    bow.projectile = 0;
    bow.alternateProjectile = 1;
    bow.minRange = 1.0f;
    bow.maxRange = 30.0f;
    db.Add<29>().projectile = 5;
    const std::vector<uint8_t> bytes = db.TableBytes(29);
    ASSERT_TRUE(Database::Instance().ReadTable(29, bytes.data(), bytes.size()));

    Use({Moving(1, 10.0f, 1000), Moving(1, 20.0f, 1000)});
    ASSERT_TRUE(ProjectileManager::Init(nullptr, &sync_));
    InstallRecordingHooks();
    g_released = 0;
    g_seenRecord = nullptr;
    ProjectileHooks& h = ProjectileEngine::Hooks();
    h.onReleased = [](ProjectileInstance& p) {
      ++g_released;
      ProjectileManager::OnReleased(p);
    };
    h.onLaunched = [](ProjectileInstance&) {
      g_seenRecord = ProjectileManager::CurrentRecord();
      g_seenTarget = ProjectileManager::ContextTarget();
      g_seenWeapon = ProjectileManager::ContextWeapon();
      g_seenMax = ProjectileManager::ContextMaxRange();
    };
    ProjectileManager::Services s;
    g_now = 0;
    s.gameTime = [] { return g_now; };
    s.aimPoint = [](ObjectHandle, const Z_Vector&, Z_Vector& out) {
      out = P(50, 0, 0);
      return true;
    };
    ProjectileManager::SetServices(s);
  }
  void TearDown() override {
    ProjectileManager::SetServices({});
    ProjectileManager::Shutdown();
    Database::Instance().Clear();
    ProjectileFixture::TearDown();
  }
  static ProjectileRecord* Shoot(int32_t weapon = kBow, bool alternate = false) {
    return ProjectileManager::LaunchProjectile(nullptr, weapon, P(100, 0, 0), P(0, 0, 0), 2, 10.0f, 0.0f, 500,
                                               alternate, false);
  }
};

TEST_F(ProjectileRecords, RecordsGoOutInIndexOrderAndComeBackInIndexOrderAfterTheBattle) {
  ProjectileRecord* a = Shoot();
  ProjectileRecord* b = Shoot(kBow, true);
  ProjectileRecord* c = Shoot();
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->index, 0u);
  EXPECT_EQ(b->index, 1u);
  EXPECT_EQ(c->index, 2u);
  EXPECT_EQ(a->engine->type->index, 0);
  EXPECT_EQ(b->engine->type->index, 1);  // the alternate projectile
  EXPECT_EQ(a->player, 2);
  EXPECT_EQ(a->damage, 10.0f);
  EXPECT_EQ(a->elapsed, 500u);
  EXPECT_EQ(a->engine->targetHandle, -1);  // flies at the point only
  EXPECT_EQ(g_seenRecord, c);  // the launch hook saw the record being launched
  ProjectileManager::ReleaseProjectile(b);
  EXPECT_EQ(ProjectileManager::LiveCount(), 2u);
  EXPECT_EQ(Shoot()->index, 1u);  // a freed record is the next out
  ProjectileManager::ReleaseProjectile(a);
  ProjectileManager::EndBattle();
  EXPECT_EQ(ProjectileManager::LiveCount(), 0u);
  EXPECT_EQ(ProjectileEngine::LiveCount(), 0u);
  std::vector<uint32_t> expected(ProjectileManager::kRecordCount);
  std::iota(expected.begin(), expected.end(), 0u);
  EXPECT_EQ(ProjectileManager::FreeOrder(), expected);
}

TEST_F(ProjectileRecords, FailedLaunchesLeaveTheRecordFree) {
  EXPECT_EQ(Shoot(kNoWeapon), nullptr);
  EXPECT_EQ(Shoot(-1), nullptr);
  EXPECT_EQ(Shoot(kNoType), nullptr);
  EXPECT_EQ(ProjectileManager::FreeCount(), ProjectileManager::kRecordCount);
  EXPECT_EQ(ProjectileManager::LaunchCount(), 3u);  // every request is journaled
  for (uint32_t i = 0; i < ProjectileManager::kRecordCount; ++i) ASSERT_NE(Shoot(), nullptr);
  EXPECT_EQ(Shoot(), nullptr);  // all 1000 live
}

// The engine removes an expired projectile itself; a new launch then reuses
// its instance. The record must not keep the old handle, or the manager's
// tick would release the new projectile.
TEST_F(ProjectileRecords, AProjectileTheEngineRemovedIsNeverReleasedAgain) {
  ProjectileRecord* a = Shoot();
  ASSERT_NE(a, nullptr);
  ProjectileEngine::Tick(1500);  // past its lifetime: the engine removes it
  EXPECT_EQ(g_released, 1);
  EXPECT_EQ(a->finished, 1);
  EXPECT_EQ(a->engine, nullptr);
  g_now = 1500;
  ProjectileRecord* b = Shoot();
  ASSERT_NE(b, nullptr);
  ProjectileInstance* flying = b->engine;
  ProjectileManager::Tick(1501);
  EXPECT_EQ(g_released, 1);
  EXPECT_EQ(ProjectileManager::LiveCount(), 1u);
  EXPECT_EQ(b->engine, flying);
  EXPECT_EQ(ProjectileEngine::LiveCount(), 1u);
  EXPECT_EQ(ProjectileManager::FindLiveRecord(int32_t(a->index)), nullptr);
  // Finished by the game while the engine still flies it (it left the map):
  // the tick releases it, once.
  b->finished = 1;
  ProjectileManager::Tick(1502);
  EXPECT_EQ(g_released, 2);
  EXPECT_EQ(ProjectileEngine::LiveCount(), 0u);
  EXPECT_EQ(ProjectileEngine::InstancesInUse(), 0u);
  EXPECT_EQ(ProjectileManager::FreeCount(), ProjectileManager::kRecordCount);
  // Releasing a record that is already free does nothing.
  ProjectileManager::ReleaseProjectile(b);
  ProjectileRecord stray;
  ProjectileManager::ReleaseProjectile(&stray);
  EXPECT_EQ(ProjectileManager::FreeCount(), ProjectileManager::kRecordCount);
  EXPECT_EQ(g_released, 2);
}

TEST_F(ProjectileRecords, IndicesFromSavesAndEventsAreChecked) {
  for (int32_t bad : {-1, 1000, 65535}) {
    EXPECT_EQ(ProjectileManager::FindLiveRecord(bad), nullptr) << bad;
    EXPECT_EQ(ProjectileManager::RestoreRecord(bad), nullptr) << bad;
  }
  EXPECT_EQ(ProjectileManager::FindLiveRecord(5), nullptr);  // free
  ProjectileRecord* r = ProjectileManager::RestoreRecord(5);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->index, 5u);
  EXPECT_EQ(ProjectileManager::FindLiveRecord(5), r);
  EXPECT_EQ(ProjectileManager::RestoreRecord(5), nullptr);  // only a free record
  EXPECT_EQ(ProjectileManager::FreeCount(), ProjectileManager::kRecordCount - 1);
  EXPECT_EQ(Shoot()->index, 0u);
}

TEST_F(ProjectileRecords, LaunchAtAnObjectSetsTheContextOnlyForTheLaunch) {
  const ObjectHandle target = 7u | (object_handle::kUnit << object_handle::kKindShift);
  ProjectileRecord* r =
      ProjectileManager::LaunchAtObject(kBow, target, P(0, 0, 0), 1, nullptr, 5.0f, 1.0f, 0, false);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(g_seenTarget, target);
  EXPECT_EQ(g_seenWeapon, kBow);
  EXPECT_EQ(g_seenMax, 30.0f);  // the weapon record's range: the source is no unit
  EXPECT_EQ(r->engine->targetHandle, int32_t(target));
  EXPECT_EQ(r->engine->target.x, 50.0f);
  EXPECT_EQ(ProjectileManager::ContextTarget(), object_handle::kNone);
  EXPECT_EQ(ProjectileManager::ContextWeapon(), -1);
  EXPECT_EQ(r->sourceKind, 0xFFFFu);  // a script's shot has no source
}

TEST_F(ProjectileRecords, EventsOfAProjectileNameItsRecord) {
  static uint32_t seen = 0;
  ToolScriptExecutor::RegisterHandler(47, [](const uint8_t*, uint32_t, uint32_t owner) {
    seen = owner;
    return 0;
  });
  ASSERT_TRUE(ToolScriptExecutor::Init());
  Shoot();
  ProjectileRecord* r = Shoot();
  ProjectileEngine::DispatchEvent({47, 0, 0, 0}, *r->engine);
  EXPECT_EQ(seen, ToolScriptExecutor::ProjectileOwner(1));
  ProjectileEngine::DispatchEvent({47, 0, 0, 0}, *r->engine->link);
  EXPECT_EQ(seen, ToolScriptExecutor::ProjectileOwner(1));
  ToolScriptExecutor::Shutdown();
  ToolScriptExecutor::ClearRegisteredHandlers();
}

}  // namespace
