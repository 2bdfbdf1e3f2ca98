#include "net/BuildingCommandHandlers.h"

#include <cmath>

#include "buildings/Building.h"
#include "buildings/BuildingWeapon.h"
#include "buildings/ConstructionRules.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "buildings/ProductionQueue.h"
#include "buildings/ProductionRules.h"
#include "control/SelectionManager.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_OrientedBox.h"
#include "foundation/Z_Quaternion.h"
#include "net/CommandRecord.h"
#include "net/GameCommandExecutor.h"
#include "net/SelectionCommands.h"
#include "scene/HandleLookups.h"
#include "scene/SceneObject.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrderController.h"
#include "units/UnitServices.h"

namespace {

namespace rec = command_record;

BuildingCommandHandlers::Services g_buildingServices;

// The player's own building, alive.
Building* OwnBuilding(ObjectHandle h, int32_t player) {
  Building* b = GetBuildingByHandle(h);
  return b && !b->IsDeadOrRemoved() && b->GetOwner() == player ? b : nullptr;
}

void Refund(Building& b, bool cancelled) {
  const BuildingTypeRecord* r = b.GetTypeRecord();
  Player* owner = PlayerManager::GetPlayer(b.GetOwner());
  if (!r || !owner) return;
  const float food = cancelled ? r->cancelFoodFactor : r->sellFoodFactor;
  const float ore = cancelled ? r->cancelOreFactor : r->sellOreFactor;
  const float power = cancelled ? r->cancelPowerFactor : r->sellPowerFactor;
  owner->AddFood(BuildingCommandHandlers::RefundAmount(r->cost1, food), false);
  owner->AddOre(BuildingCommandHandlers::RefundAmount(r->cost2, ore), false);
  owner->AddPower(BuildingCommandHandlers::RefundAmount(r->cost3, power));
}

// 8: the cancel flag must match the building's state (a foundation is
// cancelled, a complete building sold); any other state refunds nothing.
bool DestroyBuilding(const uint8_t* r, int32_t player) {
  const bool cancel = r[2] != 0;
  Building* b = OwnBuilding(rec::U32(r + 3), player);
  if (!b) return true;
  const bool foundation = b->GetState() == Building::kUnderConstruction;
  if (cancel != foundation) return true;
  if (cancel)
    Refund(*b, true);
  else if (b->GetState() == Building::kComplete)
    Refund(*b, false);
  b->ChangeHitPoints(-float(b->GetMaxHitPoints()), false);
  return true;
}

bool Produce(const uint8_t* r, int32_t player) {
  Building* b = OwnBuilding(rec::U32(r + 6), player);
  if (b) QueueProductionEntry(b, int32_t(rec::U16(r + 4)), int32_t(rec::U16(r + 2)));
  return true;
}

bool CancelProduction(const uint8_t* r, int32_t player) {
  const uint16_t n = rec::U16(r + 2);
  Building* b = OwnBuilding(rec::U32(r + 4), player);
  if (!b || n >= b->Queue().Count()) return true;
  b->RefundEntry(n);
  b->Queue().RemoveEntry(n, b->GetOwner(), false);
  return true;
}

// 33: a point on the building's own footprint clears its rally points.
bool RallyPointAt(const uint8_t* r, int32_t player) {
  const rec::Modifier mod = rec::ReadModifier(r + 2);
  Z_Vector at;
  if (!rec::Point(r + 4, 3, at)) return true;
  Building* b = OwnBuilding(rec::U32(r + 16), player);
  if (!b) return true;
  Z_OrientedBox footprint;
  b->GetFootprintBox(footprint);
  if (footprint.ContainsPointXY(at.x, at.y, BuildingCommandHandlers::kRallyClearTolerance, false))
    b->ClearRallyPoints();
  else
    b->AddRallyPoint(at, object_handle::kNone, mod.flagA, mod.flagB, mod.queue);
  return true;
}

bool RallyPointOn(const uint8_t* r, int32_t player) {
  const rec::Modifier mod = rec::ReadModifier(r + 2);
  const ObjectHandle target = rec::U32(r + 4);
  Building* b = OwnBuilding(rec::U32(r + 8), player);
  const SceneObject* t = FindObjectByHandle(target);
  if (!b || !t || t->IsDying()) return true;
  b->AddRallyPoint(Z_Vector{0.0f, 0.0f, 0.0f, 1.0f}, target, mod.flagA, mod.flagB, mod.queue);
  return true;
}

// 62, 63: every weapon of the player's selected armed building takes it.
void ForceTarget(SceneObject* target, int32_t player) {
  Building* b = OwnBuilding(SelectionManager::GetPlayerSelectedBuilding(player), player);
  if (!b || !b->IsArmed() || b->IsInactive()) return;
  for (auto* n = b->Weapons().Head(); n; n = n->next) n->value->SetForcedTarget(target);
}

bool BuildingAttackUnit(const uint8_t* r, int32_t player) {
  Unit* u = GetUnitByHandle(rec::U32(r + 2));
  if (u && !u->IsDeadOrDying()) ForceTarget(u, player);
  return true;
}

bool BuildingAttackBuilding(const uint8_t* r, int32_t player) {
  Building* b = GetBuildingByHandle(rec::U32(r + 2));
  if (b && !b->IsDestroyed()) ForceTarget(b, player);
  return true;
}

// 29: the unit rises for the player, turned by pi about the vertical.
bool CreateUnit(const uint8_t* r, int32_t player) {
  const int32_t type = rec::U16(r + 2);
  Z_Vector at;
  if (!rec::Point(r + 4, 2, at)) return true;
  if (type >= UnitManager::kUnitTypeCount) return true;
  const UnitTypeRecord* t = GetUnitTypeRecord(type);
  if (!t || !t->present) return true;
  at.z = UnitServices::TerrainHeight(at.x, at.y);
  Z_Quaternion turned;
  turned.w = 0.0f;
  turned.z = 1.0f;
  Unit* u = UnitManager::CreateUnit(Z_Matrix(at, turned), player, type, 1.0f, UnitManager::kAnySlot, true, false);
  if (u) u->orderController.BeginSummoning();
  return true;
}

// 66: lethal damage without an attacker, to the player's own unit only.
bool KillUnit(const uint8_t* r, int32_t player) {
  Unit* u = GetUnitByHandle(rec::U32(r + 2));
  if (!u || u->IsDeadOrDying() || u->GetOwner() != player) return true;
  const float damage = (u->GetArmor() + u->GetHealth()) * 2.0f;
  u->TakeDamage(nullptr, damage, 1000, -1, true, false, false);
  return true;
}

// 67: fast production, instant construction and the requirement checks, together.
bool ToggleRuleSwitches() {
  ProductionQueue::fastProduction = ProductionQueue::fastProduction ? 0 : 1;
  ConstructionRules::SetInstantBuild(!ConstructionRules::InstantBuild());
  PlayerManager::requirementChecks = PlayerManager::requirementChecks ? 0 : 1;
  return true;
}

bool AllyAlert(const uint8_t* r, int32_t player) {
  const Player* sender = PlayerManager::GetPlayer(player);
  if (!sender || !g_buildingServices.allyAlert) return true;
  if (PlayerManager::AreAllied(PlayerManager::GetLocalPlayerIndex(), player))
    g_buildingServices.allyAlert(sender->side, int32_t(rec::U16(r + 2)));
  return true;
}

bool MinimapSignal(const uint8_t* r, int32_t player, int32_t kind) {
  const Player* sender = PlayerManager::GetPlayer(player);
  Z_Vector at;
  if (!sender || sender->defeated || !rec::Point(r + 2, 2, at)) return true;
  const int32_t local = PlayerManager::GetLocalPlayerIndex();
  if (local != player && PlayerManager::AreAllied(local, player) && g_buildingServices.minimapSignal)
    g_buildingServices.minimapSignal(kind, at.x, at.y);
  return true;
}

}  // namespace

BuildingCommandHandlers::Services& BuildingCommandHandlers::Get() { return g_buildingServices; }

uint32_t BuildingCommandHandlers::RefundAmount(int32_t cost, float factor) {
  if (!std::isfinite(factor) || factor < 0.0f || cost <= 0) return 0;
  const float v = float(cost) * factor + 0.5f;
  // 4294967296 is the first float past the 32-bit range.
  if (!(v < 4294967296.0f)) return 0xFFFFFFFFu;
  return uint32_t(v);
}

bool BuildingCommandHandlers::Run(const uint8_t* record, uint32_t length, int32_t player) {
  if (!record || length < 2) return false;
  const uint16_t opcode = rec::U16(record) & 0x7FFF;
  const int32_t fixed = GameCommandExecutor::FixedLength(opcode);
  if (fixed < 0 || length < uint32_t(fixed)) return false;
  if (!PlayerManager::GetPlayer(player)) return true;
  switch (opcode) {
    case 8: return DestroyBuilding(record, player);
    case 12: return Produce(record, player);
    case 13: return CancelProduction(record, player);
    case 25: SelectionCommands::SetGroup(player, rec::U16(record + 2)); return true;
    case 26: SelectionCommands::AddToGroup(player, rec::U16(record + 2)); return true;
    case 28: SelectionCommands::SelectGroup(player, rec::U16(record + 2)); return true;
    case 29: return CreateUnit(record, player);
    case 33: return RallyPointAt(record, player);
    case 34: return RallyPointOn(record, player);
    case 46: return AllyAlert(record, player);
    case 47: return MinimapSignal(record, player, kSignalKind47);
    case 48: return MinimapSignal(record, player, kSignalKind48);
    case 62: return BuildingAttackUnit(record, player);
    case 63: return BuildingAttackBuilding(record, player);
    case 66: return KillUnit(record, player);
    case 67: return ToggleRuleSwitches();
    default: return true;
  }
}

void BuildingCommandHandlers::Install() {
  for (uint16_t op : kOpcodes) GameCommandExecutor::SetHandler(op, &Run);
}

void BuildingCommandHandlers::Uninstall() {
  for (uint16_t op : kOpcodes) GameCommandExecutor::SetHandler(op, nullptr);
}
