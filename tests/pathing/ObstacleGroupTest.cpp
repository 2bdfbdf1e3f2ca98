// Obstacle groups: units locked in melee and the buildings they stand at,
// their footprints, merging, re-forming and clean-up, and the geometric
// queries on one group, on an open map of 8 x 8 cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "buildings/PlayerManager.h"
#include "foundation/Z_Geometry.h"
#include "foundation/Z_Point2D.h"
#include "foundation/Z_Rect.h"
#include "pathing/DynamicObstacleManager.h"
#include "pathing/ObstacleFootprint.h"
#include "pathing/ObstacleGroup.h"
#include "pathing/PathFinder.h"
#include "scene/ObjectIntervalIndex.h"
#include "scene/SpatialIndexes.h"
#include "tests/pathing/ObstacleTestSupport.h"

using obstacle_test::ObstacleTest;
using movement_test::P;

namespace {

using Manager = DynamicObstacleManager;

bool HasDisc(const Unit& u) { return u.avoidanceDisc.spatialIndexEntry != SceneObject::kNoIndexEntry; }

TEST_F(ObstacleTest, LevelResetHandsOutIdsFromOneAgain) {
  for (int i = 0; i < 5; ++i) ASSERT_NE(Manager::AllocateGroup(), nullptr);
  Manager::FreeGroup(Manager::FindGroup(2));
  Manager::LevelReset();
  EXPECT_EQ(Manager::UsedGroupCount(), 0u);
  for (int32_t id : {1, 2, 3}) EXPECT_EQ(Manager::AllocateGroup()->id, id);
  EXPECT_EQ(Manager::AllocateGroupWithId(3), nullptr) << "an id in use is not free";
  EXPECT_EQ(Manager::AllocateGroupWithId(7)->id, 7);
}

// Records with made-up handles: the order, and a signature of the member set.
class Records : public ObstacleTest {
 protected:
  ObstacleFootprint* Add(ObstacleGroup& g, int32_t handle, int32_t kind) {
    ObstacleFootprint* f = Manager::AllocateFootprint();
    f->handle = handle;
    f->kind = kind;
    g.InsertSorted(f);
    g.UpdateBounds();
    return f;
  }
};

TEST_F(Records, MembersSortByUnsignedHandleThenKind) {
  ObstacleGroup& g = *Manager::AllocateGroup();
  Add(g, 5, 0);
  Add(g, 5, 1);
  Add(g, 3, 0);
  Add(g, -2, 0);  // 0xFFFFFFFE as unsigned: last
  std::vector<std::pair<int32_t, int32_t>> order;
  for (auto* n = g.members.Head(); n; n = n->next) order.emplace_back(n->value->handle, n->value->kind);
  EXPECT_EQ(order, (std::vector<std::pair<int32_t, int32_t>>{{3, 0}, {5, 0}, {5, 1}, {-2, 0}}));
  EXPECT_EQ(g.IndexOf(*g.FindMember(5, 1)), 2);
  EXPECT_EQ(g.FindMember(4, 0), nullptr);
  EXPECT_EQ(g.CountBuildings(), 1u);
}

TEST_F(Records, SignatureFollowsTheMemberSetNotTheInsertionOrder) {
  ObstacleGroup& a = *Manager::AllocateGroup();
  ObstacleGroup& b = *Manager::AllocateGroup();
  for (int32_t h : {7, 1, 4}) Add(a, h, 0);
  for (int32_t h : {4, 7, 1}) Add(b, h, 0);
  EXPECT_EQ(a.signature, b.signature);
  const uint32_t three = a.signature;
  Add(a, 9, 1);
  EXPECT_NE(a.signature, three);
  Manager::RemoveFootprint(a, 9, 1);
  EXPECT_EQ(a.signature, three);
  Manager::RemoveFootprint(a, 4, 0);
  EXPECT_NE(a.signature, three);
  // Two groups of one: the checksum of the (kind, handle) words alone.
  ObstacleGroup& c = *Manager::AllocateGroup();
  Add(c, 0x0102, 1);
  EXPECT_EQ(c.signature, (0x01u + 0x02u) << 16 | 0x01u);
}

TEST_F(Records, SignatureCountsEveryMemberOfALargeGroup) {
  ObstacleGroup& g = *Manager::AllocateGroup();
  for (int32_t h = 1; h <= 200; ++h) Add(g, h * 3, 0);
  const uint32_t before = g.signature;
  // Member 181 of 200 lies beyond the first 128 pairs.
  Manager::RemoveFootprint(g, 181 * 3, 0);
  Add(g, 181 * 3, 1);
  EXPECT_NE(g.signature, before);
}

TEST_F(ObstacleTest, MeetingDiscsJoinOneGroupAndLonersStartTheirOwn) {
  Unit* a = Fighter(40, 40, 1, 1.0f);
  Unit* b = Fighter(41.5f, 40, 2, 1.0f);
  Unit* far = Fighter(90, 90, 1, 1.0f);
  ASSERT_TRUE(a && b && far);
  EXPECT_NE(a->obstacleGroup, nullptr);
  EXPECT_EQ(a->obstacleGroup, b->obstacleGroup);
  EXPECT_NE(far->obstacleGroup, a->obstacleGroup);
  EXPECT_EQ(a->obstacleGroup->MemberCount(), 2u);
  // Registering again keeps the group.
  ObstacleGroup* g = a->obstacleGroup;
  a->RegisterFootprint(3.0f);
  EXPECT_EQ(a->obstacleGroup, g);
  // A unit whose disc meets two groups merges them.
  Unit* c = Fighter(43, 40, 1, 1.0f);
  Unit* d = Fighter(44.5f, 40, 2, 1.0f);
  Unit* e = Fighter(46, 43, 2, 1.0f);
  Unit* bridge = Fighter(45.5f, 41.5f, 1, 1.0f);
  ASSERT_TRUE(c && d && e && bridge);
  EXPECT_EQ(d->obstacleGroup, a->obstacleGroup);
  EXPECT_EQ(bridge->obstacleGroup, e->obstacleGroup);
  EXPECT_EQ(bridge->obstacleGroup, a->obstacleGroup);
  EXPECT_EQ(a->obstacleGroup->MemberCount(), 6u);
}

TEST_F(ObstacleTest, ReformSplitsAtTheMemberThatLeaves) {
  // a - b - c in a chain (a and c do not meet), x over all three.
  Unit* a = Fighter(40, 40, 1, 1.0f);
  Unit* b = Fighter(41.8f, 40, 2, 1.0f);
  Unit* c = Fighter(43.6f, 40, 1, 1.0f);
  Unit* x = Fighter(41.8f, 41.5f, 2, 2.0f);
  ASSERT_TRUE(a && b && c && x);
  for (Unit* u : {a, b, c, x}) Strike(*u);
  ASSERT_EQ(a->obstacleGroup->MemberCount(), 4u);
  x->UnregisterFootprint();
  EXPECT_EQ(x->obstacleGroup, nullptr);
  ASSERT_NE(a->obstacleGroup, nullptr);
  EXPECT_EQ(a->obstacleGroup, c->obstacleGroup) << "joined through b";
  EXPECT_EQ(a->obstacleGroup->MemberCount(), 3u);
  b->UnregisterFootprint();
  ASSERT_TRUE(a->obstacleGroup && c->obstacleGroup);
  EXPECT_NE(a->obstacleGroup, c->obstacleGroup);
  EXPECT_EQ(Manager::UsedGroupCount(), 2u);
}

TEST_F(ObstacleTest, TwoBuildingsMeetOnlyThroughAUnit) {
  Building& left = Placed(0, 40, 40, 4, 4);
  Building& right = Placed(1, 48.5f, 40, 4, 4);  // 0.5 apart
  ASSERT_TRUE(left.obstacleGroup && right.obstacleGroup);
  EXPECT_NE(left.obstacleGroup, right.obstacleGroup);
  Unit* u = Fighter(44.25f, 40, 1, 1.0f);
  Strike(*u);
  ASSERT_EQ(left.obstacleGroup, right.obstacleGroup);
  EXPECT_EQ(left.obstacleGroup->MemberCount(), 3u);
  EXPECT_EQ(left.obstacleGroup->CountBuildings(), 2u);
  u->UnregisterFootprint();
  ASSERT_TRUE(left.obstacleGroup && right.obstacleGroup);
  EXPECT_NE(left.obstacleGroup, right.obstacleGroup);
  EXPECT_EQ(left.obstacleGroup->MemberCount(), 1u);
  EXPECT_EQ(right.obstacleGroup->MemberCount(), 1u);
  // Removing a building frees its group.
  Manager::RemoveBuilding(left);
  EXPECT_EQ(left.obstacleGroup, nullptr);
  EXPECT_EQ(Manager::UsedGroupCount(), 1u);
}

TEST_F(ObstacleTest, CleanUpFreesClumpsThatHoldNoFight) {
  struct Case {
    int32_t ownerB;
    bool kept;
  } cases[] = {{1, false}, {2, true}};
  for (const Case& k : cases) {
    Unit* a = Fighter(40, 40, 1, 1.0f);
    Unit* b = Fighter(41.5f, 40, k.ownerB, 1.0f);
    Unit* leaver = Fighter(40.7f, 41.5f, 1, 1.0f);
    ASSERT_TRUE(a && b && leaver);
    leaver->UnregisterFootprint();
    EXPECT_EQ(a->obstacleGroup != nullptr, k.kept) << k.ownerB;
    EXPECT_EQ(b->obstacleGroup != nullptr, k.kept) << k.ownerB;
    EXPECT_EQ(HasDisc(*a), k.kept) << "a freed clump's units withdraw their discs";
    EXPECT_EQ(HasDisc(*b), k.kept);
    for (Unit* u : {a, b, leaver}) u->UnregisterFootprint();
    EXPECT_EQ(Manager::UsedGroupCount(), 0u);
  }
}

TEST_F(ObstacleTest, ABuildingLeftWithAnIdleUnitStandsAlone) {
  Building& house = Placed(0, 40, 40, 4, 4);
  Unit* idle = Fighter(44.5f, 40, 1, 1.0f);
  Unit* leaver = Fighter(44.5f, 41.5f, 2, 1.0f);
  ASSERT_TRUE(idle && leaver);
  ASSERT_EQ(house.obstacleGroup, idle->obstacleGroup);
  leaver->UnregisterFootprint();
  ASSERT_NE(house.obstacleGroup, nullptr);
  EXPECT_EQ(house.obstacleGroup->MemberCount(), 1u);
  EXPECT_EQ(idle->obstacleGroup, nullptr);
  EXPECT_FALSE(HasDisc(*idle));
  // A unit leaving a building alone does not re-form it: the building stays.
  Unit* last = Fighter(44.5f, 40, 1, 1.0f);
  last->UnregisterFootprint();
  EXPECT_EQ(house.obstacleGroup->MemberCount(), 1u);
}

// A building placed while a footprint of it stands in a group (a battle put
// back from a saved game holds the groups before its buildings come) takes
// that group back, with its footprint object over the stored rectangle.
TEST_F(ObstacleTest, ABuildingPlacedAgainTakesBackItsStandingFootprint) {
  Building& house = Placed(0, 40, 40, 4, 4);
  ObstacleGroup* group = house.obstacleGroup;
  ASSERT_NE(group, nullptr);
  ObstacleFootprint* f = group->FindMember(house.GetHandle(), ObstacleFootprint::kBuilding);
  ASSERT_NE(f, nullptr);
  f->source = nullptr;
  house.obstacleGroup = nullptr;
  DynamicObstacleManager::PlaceBuilding(house);
  EXPECT_EQ(house.obstacleGroup, group);
  EXPECT_EQ(Manager::UsedGroupCount(), 1u);
  EXPECT_EQ(Manager::UsedFootprintCount(), 1u);
  ASSERT_EQ(f->source, Manager::BuildingFootprintObject(0));
  Z_Rect r;
  Manager::SourceRect(*f, r);
  EXPECT_NEAR(r.maxX - r.minX, 8.0f, 1e-3f);
  EXPECT_NEAR((r.minY + r.maxY) * 0.5f, 40.0f, 1e-3f);
}

TEST_F(ObstacleTest, NoGroupToBeHadLeavesTheObjectOutside) {
  // A building without a collision box is no obstacle.
  Building& bare = Placed(0, 40, 40, 0, 0);
  EXPECT_EQ(bare.obstacleGroup, nullptr);
  EXPECT_EQ(Manager::UsedGroupCount(), 0u);
  // Every group taken: neither a building nor a unit gets one.
  std::vector<ObstacleGroup*> taken;
  while (ObstacleGroup* g = Manager::AllocateGroup()) taken.push_back(g);
  EXPECT_EQ(taken.size(), size_t{Manager::kGroupCount});
  Building& house = Placed(1, 80, 80, 4, 4);
  Unit* u = Fighter(40, 80, 1, 1.0f);
  EXPECT_EQ(house.obstacleGroup, nullptr);
  EXPECT_EQ(u->obstacleGroup, nullptr);
  EXPECT_FALSE(HasDisc(*u));
  for (ObstacleGroup* g : taken) Manager::FreeGroup(g);
  // Every footprint taken: the unit gets no group and the fresh group goes back.
  std::vector<ObstacleFootprint*> records;
  while (ObstacleFootprint* f = Manager::AllocateFootprint()) records.push_back(f);
  EXPECT_EQ(records.size(), size_t{Manager::kFootprintCount});
  Unit* v = Fighter(40, 100, 1, 1.0f);
  EXPECT_EQ(v->obstacleGroup, nullptr);
  EXPECT_FALSE(HasDisc(*v));
  EXPECT_EQ(Manager::UsedGroupCount(), 0u);
  for (ObstacleFootprint* f : records) Manager::FreeFootprint(f);
}

// Open flags and the point and segment queries against the member boxes
// tested one by one, on random clumps of units round a building.
TEST_F(ObstacleTest, QueriesAgreeWithTheMemberBoxes) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> near(-9.0f, 9.0f);
  std::uniform_real_distribution<float> size(0.6f, 2.0f);
  for (int round = 0; round < 6; ++round) {
    Building& house = Placed(0, 64, 64, 3.0f + float(round % 3), 4.0f);
    // On raised ground too: the box stands at the terrain's height.
    house.position.z = 10.0f * float(round);
    Manager::RemoveBuilding(house);
    Manager::PlaceBuilding(house);
    std::vector<Unit*> units;
    for (int i = 0; i < 14; ++i) {
      Unit* u = Fighter(64 + near(random), 64 + near(random), 1 + i % 2, size(random));
      ASSERT_NE(u, nullptr);
      Strike(*u);
      units.push_back(u);
    }
    for (auto* g = Manager::FirstUsedGroup(); g; g = Manager::NextUsedGroup(g)) {
      g->UpdateOpenFlags();
      std::vector<const ObstacleFootprint*> members;
      for (auto* n = g->members.Head(); n; n = n->next) members.push_back(n->value);
      auto covered = [&](float x, float y, const ObstacleFootprint* skip) {
        for (const ObstacleFootprint* m : members) {
          if (m == skip) continue;
          Z_Rect r;
          Manager::SourceRect(*m, r);
          if (m->kind == ObstacleFootprint::kUnit ? r.Contains(x, y) : m->box.ContainsPointXY(x, y, 0.0f, false))
            return true;
        }
        return false;
      };
      for (const ObstacleFootprint* f : members)
        for (int i = 0; i < 4; ++i) {
          // Buildings do not close each other's corners.
          bool closed = false;
          for (const ObstacleFootprint* m : members) {
            if (m == f || (m->kind == 1 && f->kind == 1)) continue;
            Z_Rect r;
            Manager::SourceRect(*m, r);
            const float x = f->innerCorners[i].x, y = f->innerCorners[i].y;
            closed |= m->kind == ObstacleFootprint::kUnit ? r.Contains(x, y) : m->box.ContainsPointXY(x, y, 0.0f, false);
          }
          EXPECT_EQ(f->cornerOpen[i] == 0, closed) << round << " member " << f->handle << " corner " << i;
        }
      for (int probe = 0; probe < 60; ++probe) {
        const float x = 64 + near(random) * 1.3f, y = 64 + near(random) * 1.3f;
        EXPECT_EQ(g->IsPointOutside(x, y), !covered(x, y, nullptr)) << x << " " << y;
        const Z_Vector a = P(x, y), b = P(64 + near(random) * 1.3f, 64 + near(random) * 1.3f);
        bool hit = false;
        for (const ObstacleFootprint* m : members) {
          Z_Rect r;
          Manager::SourceRect(*m, r);
          Z_Point2D at;
          hit |= m->kind == ObstacleFootprint::kUnit ? IntersectsSegmentRect2D(a.x, a.y, b.x, b.y, r)
                                                     : m->box.IntersectSegment2D(Z_Point2D(a.x, a.y), Z_Point2D(b.x, b.y), at);
        }
        EXPECT_EQ(g->IsSegmentClear(a, b), !hit);
      }
    }
    for (Unit* u : units) u->UnregisterFootprint();
    Manager::RemoveBuilding(house);
    EXPECT_EQ(Manager::UsedGroupCount(), 0u) << round;
    EXPECT_EQ(Manager::UsedFootprintCount(), 0u) << round;
    SpatialIndexes::Get(SpatialIndexes::kBuildings).Remove(house);
  }
}


// The open-flag pass reads each member's rectangle once and stops visiting a
// member's neighbours once all its sides and corners are closed; the flags
// must be those of the pass that reads every neighbour afresh. Dense clumps
// round a building (many members shut in on every side, a few on the rim),
// then the same after members moved without their entries following.
TEST_F(ObstacleTest, OpenFlagsMatchTheFullWalk) {
  auto flags = [](const ObstacleGroup& g) {
    std::vector<uint8_t> out;
    for (auto* n = g.members.Head(); n; n = n->next) {
      out.insert(out.end(), n->value->sideOpen, n->value->sideOpen + 4);
      out.insert(out.end(), n->value->cornerOpen, n->value->cornerOpen + 4);
    }
    return out;
  };
  struct Layout {
    unsigned seed;
    int count;
    float spread;
  } layouts[] = {{3, 60, 6.0f}, {5, 90, 8.0f}, {9, 70, 10.0f}};
  for (const Layout& layout : layouts) {
    std::mt19937 random(layout.seed);
    std::uniform_real_distribution<float> near(-layout.spread, layout.spread), size(0.8f, 1.6f);
    Building& house = Placed(0, 64, 64, 2.5f, 3.0f);
    std::vector<Unit*> units;
    for (int i = 0; i < layout.count; ++i) {
      Unit* u = Fighter(64 + near(random), 64 + near(random), 1 + i % 2, size(random));
      ASSERT_NE(u, nullptr);
      Strike(*u);
      units.push_back(u);
    }
    for (int round = 0; round < 2; ++round) {
      size_t shut = 0, rim = 0;
      for (auto* g = Manager::FirstUsedGroup(); g; g = Manager::NextUsedGroup(g)) {
        // Flags no pass writes: each member must be opened afresh.
        for (auto* n = g->members.Head(); n; n = n->next) {
          std::memset(n->value->sideOpen, 7, 4);
          std::memset(n->value->cornerOpen, 7, 4);
        }
        g->ComputeOpenFlags();
        const std::vector<uint8_t> quick = flags(*g);
        g->ComputeOpenFlagsByWalk();
        EXPECT_EQ(quick, flags(*g)) << layout.seed << " round " << round << " group " << g->id;
        for (size_t i = 0; i < quick.size(); i += 8)
          (std::count(quick.begin() + std::ptrdiff_t(i), quick.begin() + std::ptrdiff_t(i + 8), 0) == 8 ? shut : rim)++;
      }
      EXPECT_GT(shut, 0u) << layout.seed;
      EXPECT_GT(rim, 0u) << layout.seed;
      // Discs pushed about without their index entries or records following.
      for (size_t i = 0; i < units.size(); i += 3) units[i]->avoidanceDisc.position.x += 0.7f;
    }
    for (Unit* u : units) u->UnregisterFootprint();
    Manager::RemoveBuilding(house);
    SpatialIndexes::Get(SpatialIndexes::kBuildings).Remove(house);
  }
}

// Re-forming by the quick walk (a table of the group's records, marks, the
// bounds once per part) against the plain walk of the member lists: one
// scripted battle of clumps round two buildings played by each, with
// members leaving (splits), units coming back (merges), groups merged
// straight away and a building taken away and put back. After every step the used groups (ids in list order,
// members and the records they hold, signature, bounds, open flags) and every unit's group must match.
TEST_F(ObstacleTest, QuickReformMatchesTheListWalk) {
  auto bits = [](float f) {
    uint32_t v;
    std::memcpy(&v, &f, sizeof v);
    return std::to_string(v);
  };
  auto play = [&](bool listWalk, size_t& splits) {
    Manager::UseListWalkReform(listWalk);
    std::mt19937 random(11);
    std::uniform_real_distribution<float> x(50.0f, 80.0f), y(56.0f, 72.0f), size(0.6f, 1.4f);
    Building* houses[2] = {&Placed(0, 60, 64, 3, 3), &Placed(1, 71, 64, 2, 4)};
    std::vector<Unit*> units;
    std::vector<float> radii;
    for (int i = 0; i < 80; ++i) {
      radii.push_back(size(random));
      const float ux = x(random), uy = y(random);
      Unit* u = Fighter(ux, uy, 1 + i % 3, radii.back());
      EXPECT_NE(u, nullptr);
      if (!u) return std::vector<std::string>{};
      if (i % 4 != 0) Strike(*u);
      units.push_back(u);
    }
    std::vector<std::string> trace;
    auto note = [&](const std::string& step) {
      std::string t = step;
      for (ObstacleGroup* g = Manager::FirstUsedGroup(); g; g = Manager::NextUsedGroup(g)) {
        g->UpdateOpenFlags();
        t += " | " + std::to_string(g->id) + " sig " + std::to_string(g->signature);
        for (float b : g->bounds) t += " " + bits(b);
        t += " " + bits(g->centre.x) + " " + bits(g->centre.y) + " :";
        for (auto* n = g->members.Head(); n; n = n->next) {
          const ObstacleFootprint& f = *n->value;
          t += " " + std::to_string(f.handle) + "/" + std::to_string(f.kind) + "/";
          for (int k = 0; k < 4; ++k) t += std::to_string(f.sideOpen[k]) + std::to_string(f.cornerOpen[k]);
          t += "/" + bits(f.innerCorners[0].x) + "/" + bits(f.corners[2].y);
          // Which record a member got follows the order the search met it in.
          t += "#" + std::to_string(Manager::RecordNumber(n->value));
        }
      }
      t += " | units";
      for (const Unit* u : units) t += " " + std::to_string(u->obstacleGroup ? u->obstacleGroup->id : 0) + (HasDisc(*u) ? "d" : "");
      trace.push_back(t);
    };
    note("set up");
    std::uniform_int_distribution<size_t> pick(0, units.size() - 1);
    for (int step = 0; step < 90; ++step) {
      const uint32_t before = Manager::UsedGroupCount();
      const size_t i = pick(random);
      Unit* u = units[i];
      std::string what;
      if (step % 30 == 14) {
        // Two groups merged straight away (a join always adds the joiner after).
        ObstacleGroup* a = Manager::FirstUsedGroup();
        ObstacleGroup* b = a ? Manager::NextUsedGroup(a) : nullptr;
        if (a && b) {
          const int32_t ids[2] = {b->id, a->id};
          Manager::MergeGroups(ids, 2);
        }
        what = "merge";
      } else if (step % 30 == 29) {
        Building& h = *houses[step / 30 % 2];
        if (h.obstacleGroup) {
          Manager::RemoveBuilding(h);
          what = "building out";
        } else {
          Manager::PlaceBuilding(h);
          what = "building in";
        }
      } else if (u->obstacleGroup) {
        u->UnregisterFootprint();
        what = "leave";
        if (Manager::UsedGroupCount() > before) ++splits;
      } else {
        u->RegisterFootprint(radii[i]);
        what = "join";
      }
      note(std::to_string(step) + " " + what);
    }
    for (Unit* u : units) u->UnregisterFootprint();
    for (Building* h : houses) Manager::RemoveBuilding(*h);
    EXPECT_EQ(Manager::UsedGroupCount(), 0u);
    EXPECT_EQ(Manager::UsedFootprintCount(), 0u);
    return trace;
  };
  size_t plainSplits = 0, quickSplits = 0;
  const std::vector<std::string> plain = play(true, plainSplits);
  // A fresh battle: the same handles, ids and indexes for the second play.
  TearDown();
  SetUp();
  const std::vector<std::string> quick = play(false, quickSplits);
  ASSERT_EQ(quick.size(), plain.size());
  for (size_t i = 0; i < plain.size(); ++i) ASSERT_EQ(quick[i], plain[i]) << "step " << i;
  EXPECT_GE(plainSplits, 3u) << "the script must split groups";
}

// A unit that goes without leaving its group leaves its record behind; a
// unit taking the slot again (the next generation) is not that member. Both
// look-ups by slot (the open-flag pass, re-forming) must tell them apart.
TEST_F(ObstacleTest, ARecordLeftByAGoneUnitIsNotTheSlotsNextUnit) {
  auto reborn = [&](Unit*& u, float x, float y) {
    const int32_t slot = Slot(u);
    const uint32_t handle = u->GetHandle();
    UnitManager::DestroyUnit(u);
    u = Create(kSoldier, 1, x, y, slot);
    ASSERT_NE(u, nullptr);
    ASSERT_EQ(object_handle::SlotOf(u->GetHandle()), object_handle::SlotOf(handle));
    ASSERT_NE(u->GetHandle(), handle);
    u->SetOwner(1);
  };
  Unit* gone = Fighter(30, 40, 1, 1.0f);
  Unit* a = Fighter(31.5f, 40, 2, 1.0f);
  Unit* b = Fighter(33, 40, 1, 1.0f);
  Unit* c = Fighter(34.5f, 40, 2, 1.0f);
  Unit* goneToo = Fighter(36, 40, 1, 1.0f);
  ASSERT_TRUE(gone && a && b && c && goneToo);
  for (Unit* u : {gone, a, b, c, goneToo}) Strike(*u);
  ObstacleGroup* g = a->obstacleGroup;
  ASSERT_EQ(g->MemberCount(), 5u);
  // The slot's next unit joins through a, its disc over a's low corners.
  Unit* next = gone;
  reborn(next, 31.0f, 39.4f);
  next->RegisterFootprint(1.0f);
  ASSERT_EQ(next->obstacleGroup, g);
  ASSERT_EQ(g->MemberCount(), 6u);
  g->ComputeOpenFlags();
  const ObstacleFootprint* fa = g->FindMember(a->GetHandle(), ObstacleFootprint::kUnit);
  ASSERT_NE(fa, nullptr);
  EXPECT_EQ(fa->cornerOpen[0], 0) << "closed by the next unit's disc";
  // The record left behind still names the slot's disc: taken for the next
  // unit's own record, it would close every corner of it.
  const ObstacleFootprint* fn = g->FindMember(next->GetHandle(), ObstacleFootprint::kUnit);
  ASSERT_NE(fn, nullptr);
  EXPECT_EQ(fn->cornerOpen[0], 1);
  EXPECT_EQ(fn->sideOpen[0], 1);
  // The other slot's next unit stands in the index beside c with no group:
  // re-forming after b leaves must not take it in for the record left behind.
  Unit* stranger = goneToo;
  reborn(stranger, 35.0f, 40.5f);
  stranger->SetAvoidanceDisc(1.0f);
  b->UnregisterFootprint();
  EXPECT_EQ(stranger->obstacleGroup, nullptr);
  ASSERT_NE(c->obstacleGroup, nullptr);
  EXPECT_EQ(c->obstacleGroup->FindMember(stranger->GetHandle(), ObstacleFootprint::kUnit), nullptr);
  stranger->ClearAvoidanceDisc();
}

// The remembered flags against the pass worked out afresh, as the inputs
// change one at a time; the index entry moving away while the member's
// rectangle stays is the change only the index can tell.
TEST_F(ObstacleTest, RememberedOpenFlagsAreThoseOfAFreshPass) {
  Building& house = Placed(0, 44.0f, 40.0f, 1.5f, 1.5f);
  Unit* a = Fighter(40.0f, 40.0f, 1, 1.0f);
  Unit* b = Fighter(41.6f, 40.2f, 2, 1.0f);
  Unit* c = Fighter(40.7f, 41.5f, 1, 1.0f);
  ASSERT_TRUE(a && b && c);
  for (Unit* u : {a, b, c}) Strike(*u);
  ObstacleGroup* g = a->obstacleGroup;
  ASSERT_TRUE(g && g == b->obstacleGroup && g == c->obstacleGroup && g == house.obstacleGroup);
  ObjectIntervalIndex& discs = SpatialIndexes::Get(SpatialIndexes::kUnitObstacles);
  ObstacleFootprint* houseMember = g->FindMember(uint32_t(house.GetHandle()), ObstacleFootprint::kBuilding);
  ASSERT_NE(houseMember, nullptr);
  auto flags = [&] {
    std::vector<uint8_t> out;
    for (auto* n = g->members.Head(); n; n = n->next) {
      out.insert(out.end(), n->value->sideOpen, n->value->sideOpen + 4);
      out.insert(out.end(), n->value->cornerOpen, n->value->cornerOpen + 4);
    }
    return out;
  };
  Z_Vector kept{};
  struct Step {
    const char* what;
    std::function<void()> change;
    bool flagsChange;
  } steps[] = {
      {"nothing", [] {}, false},
      {"b moves and its entry follows",
       [&] {
         b->avoidanceDisc.position.x += 0.5f;
         discs.Update(b->avoidanceDisc);
       },
       true},
      {"b's entry moves away, its rectangle stays",
       [&] {
         kept = b->avoidanceDisc.position;
         b->avoidanceDisc.position.x = 100.0f;
         discs.Update(b->avoidanceDisc);
         b->avoidanceDisc.position = kept;
       },
       true},
      {"b's entry comes back", [&] { discs.Update(b->avoidanceDisc); }, true},
      {"the house's corners move", [&] { for (Z_Vector& v : houseMember->innerCorners) v.x += 0.6f; }, true},
      {"the house's corners move along y", [&] { for (Z_Vector& v : houseMember->innerCorners) v.y -= 0.6f; }, true},
      {"the house's box moves", [&] { houseMember->box.centre.x -= 2.0f; }, true},
  };
  g->UpdateOpenFlags();
  for (const Step& step : steps) {
    const std::vector<uint8_t> before = flags();
    step.change();
    g->UpdateOpenFlags();
    const std::vector<uint8_t> remembered = flags();
    g->ComputeOpenFlags();
    EXPECT_EQ(remembered, flags()) << step.what;
    EXPECT_EQ(remembered != before, step.flagsChange) << step.what;
  }
}

}  // namespace
