// Sixteen war parties of 30 units each attack with focus: one queue run per
// party (the order issued again, its action searching a target within 20 of
// the party's centre for every member and giving it the attack order),
// against a plain loop that does the same search and order per member. The
// battle: 1,000 units and 200 buildings spread evenly over a 512 x 512 map
// cut by a few walls; the members are player 1's first 480 units. Compare
// the two within one run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "ai/AIManager.h"
#include "ai/AIPlayer.h"
#include "ai/AIProfileList.h"
#include "ai/AIServices.h"
#include "ai/warparty/AIWorldQueries.h"
#include "ai/warparty/AttackFocusEntry.h"
#include "ai/warparty/WarParty.h"
#include "ai/warparty/WarPartyOrderPool.h"
#include "bench/BenchAIBattle.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/PlayerManager.h"
#include "database/Database.h"
#include "database/DatabaseCatalogue.h"
#include "database/GameParameters.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_String.h"
#include "scene/SpatialIndexes.h"
#include "scene/SynchronisedRandoms.h"
#include "tools/kit/KitDatabase.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrderPool.h"

namespace {

constexpr uint32_t kParties = 16;
constexpr uint32_t kMembers = 30;
constexpr float kRadius = 20.0f;

struct Battle : AIBenchBattle {
  std::vector<Unit*> members;
  std::vector<WarParty*> parties;
  std::vector<Z_Vector> centres;
  AIPlayer* ai = nullptr;
  AIRegionRecord region;

  Battle() {
    kit::KitDatabase db;
    auto& assault = db.Add<125>();
    assault.primaryBehaviour = 0;
    assault.secondaryBehaviour = assault.tertiaryBehaviour = -1;
    Build(db, {125});
    PlayerManager::players[1].active = PlayerManager::players[2].active = 1;
    PlayerManager::players[1].computer = 1;
    for (Unit* u : units)
      if (u->owner == 1 && members.size() < kParties * kMembers) members.push_back(u);

    // The computer player and its sixteen deployed parties, each attacking
    // about its members' centre.
    AIProfileList::Instance().Build();
    WarPartyOrderPool::CreatePools();
    AIManager::Create();
    AIManager::AddAI(1);
    ai = AIManager::GetAIPlayer(1);
    ai->latestEnemyRegion = &region;
    for (uint32_t k = 0; k < kParties && ai; ++k) {
      WarParty* party = ai->warParties.Create();
      party->spec.type = 0;
      Z_Vector centre{0.0f, 0.0f, 0.0f, 1.0f};
      for (uint32_t i = 0; i < kMembers; ++i) {
        Unit* u = members[k * kMembers + i];
        party->AddUnit(*u);
        centre.x += u->position.x / float(kMembers);
        centre.y += u->position.y / float(kMembers);
      }
      party->Deploy(true, 0);
      parties.push_back(party);
      centres.push_back(centre);
    }
  }
};

Battle& TheBattle() {
  static Battle battle;
  return battle;
}

// Every member back to an idle order.
void ClearMemberOrders(Battle& b) {
  for (Unit* u : b.members) u->orderController.Init(u);
}

void BM_WarPartyAttackWithFocus(benchmark::State& state) {
  Battle& b = TheBattle();
  state.counters["parties"] = double(b.parties.size());
  state.counters["members"] = double(b.members.size());
  uint64_t attacking = 0;
  for (auto _ : state) {
    for (size_t k = 0; k < b.parties.size(); ++k) {
      WarParty& party = *b.parties[k];
      WarPartyOrderPool::IssueAttackWithFocus(party, b.centres[k], kRadius, 0, 1, 1, 0);
      party.queue.Run(0);
    }
    for (Unit* u : b.members) attacking += u->orderController.GetFrontOrderType() == 9;
    ClearMemberOrders(b);
  }
  state.counters["attacking"] = double(attacking) / double(state.iterations());
}
BENCHMARK(BM_WarPartyAttackWithFocus);

void BM_PlainFocusLoop(benchmark::State& state) {
  Battle& b = TheBattle();
  const AttackFocusEntry any{AI_FOCUS_ANY, -1, -1, -1};
  uint64_t attacking = 0, found = 0;
  for (auto _ : state) {
    for (size_t k = 0; k < b.parties.size(); ++k)
      for (uint32_t i = 0; i < kMembers; ++i) {
        Unit* u = b.members[k * kMembers + i];
        SceneObject* target = AIWorldQueries::FindFocusTargetInRadius(&any, 1, 1, b.centres[k], kRadius, u);
        if (!target) continue;
        ++found;
        if (object_handle::KindOf(target->GetHandle()) == object_handle::kUnit)
          UnitOrderPool::IssueAttackUnit(u, target->GetHandle(), 0, 1, 1, 0);
        else
          UnitOrderPool::IssueAttackBuilding(u, target->GetHandle(), 0, 1, 1, 0);
      }
    for (Unit* u : b.members) attacking += u->orderController.GetFrontOrderType() == 9;
    ClearMemberOrders(b);
  }
  state.counters["attacking"] = double(attacking) / double(state.iterations());
  state.counters["found"] = double(found) / double(state.iterations());
}
BENCHMARK(BM_PlainFocusLoop);

}  // namespace
