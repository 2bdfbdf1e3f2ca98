#include "game/SkirmishStart.h"

#include "buildings/PlayerManager.h"
#include "foundation/SineTable.h"
#include "foundation/Z_BitGrid.h"
#include "foundation/Z_Random.h"
#include "game/GameSetup.h"
#include "game/Object.h"
#include "game/ObjectManager.h"
#include "game/World.h"
#include "terrain/Z_Terrain.h"

SkirmishStart::Table SkirmishStart::table = {
    {5000, 10000, 20000}, {2500, 5000, 10000}, {500, 1000, 2000}, {250, 500, 1000}, {0.5f, 1.0f, 2.0f},
    {0.5f, 1.0f, 2.0f}};
std::vector<SkirmishStart::StartUnit> SkirmishStart::startUnits;

namespace {

bool Used(const GameSetup::Slot& slot) { return slot.kind == 1 || slot.kind == 3; }

// The start positions of the used slots, from AssignStartLocations.
struct Start {
  bool set = false;
  float x = 0, y = 0;
};
Start gStarts[GameSetup::kSlotCount];

}  // namespace

bool SkirmishStart::PlayersFit(const GameSetup& setup, uint32_t limit) {
  uint32_t count = 0;
  for (int i = 0; i < GameSetup::kSlotCount; ++i) {
    const uint32_t kind = setup.slots[i].kind;
    if ((kind == 1 || kind == 3) && !setup.IsObserverSlot(i)) ++count;
  }
  return count <= limit;
}

void SkirmishStart::AssignStartLocations(const GameSetup& setup, World& world) {
  size_t next = 0;
  for (int i = 0; i < GameSetup::kSlotCount; ++i) {
    gStarts[i] = Start{};
    if (!Used(setup.slots[i]) || next >= world.players.size()) continue;
    const Z_Vector& at = world.players[next++].vector;
    gStarts[i] = Start{true, at.x, at.y};
  }
  world.players.clear();
}

void SkirmishStart::ResolveSlots(GameSetup& setup, Z_Random& random) {
  for (GameSetup::Slot& slot : setup.slots) {
    if (slot.kind == 1) slot.occupied = 1;
    if (!slot.occupied || !slot.randomSide) continue;
    slot.side = random.RangeFloat(0.0f, 100.0f) < 50.0f ? 1 : 2;
  }
}

void SkirmishStart::CreatePlayers(const GameSetup& setup) {
  for (int i = 0; i < GameSetup::kSlotCount; ++i) {
    const GameSetup::Slot& slot = setup.slots[i];
    if (!Used(slot)) continue;
    PlayerRecord& p = PlayerManager::players[i];
    p.exists = 1;
    p.active = 1;
    p.computer = slot.kind == 1;
    p.team = slot.team == 0 ? -1 : static_cast<int32_t>(slot.team);
    p.slotKind = static_cast<int32_t>(slot.kind);
    p.side = static_cast<int32_t>(slot.side);
    p.hasStart = gStarts[i].set ? 1 : 0;
    p.startX = gStarts[i].x;
    p.startY = gStarts[i].y;
  }
}

void SkirmishStart::SetPlayerRelations(const GameSetup& setup) {
  for (int a = 0; a < 9; ++a) {
    for (int b = a + 1; b < 9; ++b) {
      if (!PlayerManager::IsPlayerActive(a) || !PlayerManager::IsPlayerActive(b)) continue;
      const uint32_t team = setup.slots[a].team;
      const bool friends = team != 0 && team == setup.slots[b].team;
      for (const auto& [self, other] : {std::pair{a, b}, std::pair{b, a}}) {
        if (friends) {
          PlayerManager::SetNeutralWith(self, other);
          PlayerManager::SetAlliedWith(self, other);
        } else {
          PlayerManager::SetNotNeutralWith(self, other);
          PlayerManager::SetNotAlliedWith(self, other);
        }
      }
    }
  }
}

SkirmishStart::Resources SkirmishStart::ChooseResources(uint32_t condition, uint32_t level) {
  Resources r;
  const uint32_t l = level < 3 ? level : 1;
  if (condition == 2) {
    r.food = table.conditionTwoFood[l];
    r.ore = table.conditionTwoOre[l];
    return r;
  }
  r.food = table.food[l];
  r.ore = table.ore[l];
  r.scaleObjects = true;
  r.factors[0] = table.factorKind0[l];
  r.factors[1] = table.factorKind1[l];
  return r;
}

void SkirmishStart::ScaleResourceObjects(ObjectManager& objects, const Resources& resources) {
  for (auto* n = objects.ActiveList().Head(); n; n = n->next) {
    Object& object = *n->value;
    if (!object.HoldsResource()) continue;
    const float factor = object.IsResourceKind0() ? resources.factors[0]
                         : object.IsResourceKind1() ? resources.factors[1]
                                                    : 1.0f;
    const float scaled = object.GetContainedResource() * factor + 0.5f;
    object.SetContainedResource(static_cast<float>(static_cast<int64_t>(scaled)));
  }
}

bool SkirmishStart::FindFreePositionNear(const World& world, float x, float y, float size, float maxRadius,
                                         uint32_t, float& outX, float& outY) {
  const Z_Terrain* terrain = world.GetTerrain();
  if (!terrain || !(size > 0.0f)) return false;
  const Z_BitGrid* grid = const_cast<World&>(world).GetPassabilityGrid(0);
  const float cell = terrain->CellSize();
  auto free = [&](float px, float py) {
    if (!(px >= 0.0f && py >= 0.0f && px < terrain->Width() && py < terrain->Depth())) return false;
    if (grid && grid->Width() > 0 && cell > 0.0f) {
      const uint32_t cx = static_cast<uint32_t>(px / cell), cy = static_cast<uint32_t>(py / cell);
      if (cx >= grid->Width() || cy >= grid->Height() || !grid->IsSet(cx, cy)) return false;
    }
    for (const StartUnit& u : startUnits) {
      const float dx = u.x - px, dy = u.y - py;
      if (dx * dx + dy * dy < size * size) return false;
    }
    return true;
  };
  constexpr float kTwoPi = 6.2831853f;
  for (float radius = 0.0f; radius <= maxRadius; radius += size) {
    const int32_t count = radius > 0.0f ? static_cast<int32_t>(kTwoPi * radius / size) : 1;
    for (int32_t i = 0; i < count; ++i) {
      // Angles in tenths of a degree, so the table gives every peer the same spot.
      const int32_t tenths = count > 1 ? i * 3600 / count : 0;
      const float px = x + radius * CosTenths(tenths), py = y + radius * SinTenths(tenths);
      if (free(px, py)) {
        outX = px;
        outY = py;
        return true;
      }
    }
  }
  return false;
}

void SkirmishStart::GiveStartUnits(const GameSetup& setup, const Resources& resources, const World& world) {
  const Z_Terrain* terrain = world.GetTerrain();
  for (int i = 0; i < GameSetup::kSlotCount; ++i) {
    if (!setup.slots[i].occupied) continue;
    PlayerRecord* p = PlayerManager::Get(i);
    if (!p) continue;
    if (setup.IsObserverSlot(i)) {
      PlayerManager::DefeatPlayer(i);
      continue;
    }
    p->food = resources.food;
    p->ore = resources.ore;
    if (!p->hasStart) continue;
    const int32_t type = p->side == 2 ? kSideTwoUnit : kSideOneUnit;
    const int32_t types[5] = {type, type, type, type, kSideTwoExtraUnit};
    const int count = p->side == 2 ? 5 : 4;
    for (int u = 0; u < count; ++u) {
      float x, y;
      if (!FindFreePositionNear(world, p->startX, p->startY, 2.0f, 35.0f, 0x27, x, y)) continue;
      const float z = terrain ? terrain->GetHeight(x, y) : 0.0f;
      startUnits.push_back(StartUnit{i, types[u], x, y, z});
    }
  }
}

void SkirmishStart::Clear() { startUnits.clear(); }
