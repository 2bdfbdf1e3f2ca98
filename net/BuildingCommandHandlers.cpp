#include "net/BuildingCommandHandlers.h"

#include <cmath>

#include "buildings/Building.h"
#include "buildings/BuildingWeapon.h"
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

bool g_diagnosticDisplays[BuildingCommandHandlers::kDiagnosticDisplayCount] = {};

// A record the sender has no right to: it changes nothing and is counted.
bool RefuseBuildingRecord(const uint8_t* r, int32_t player) {
  GameCommandExecutor::CountRefusal(rec::U16(r) & 0x7FFF, player);
  return true;
}

// The player's own building, alive. Another player's live building refuses
// the record; a handle that no longer resolves (it fell while the record
// travelled) does nothing.
Building* OwnBuilding(ObjectHandle h, int32_t player, const uint8_t* r) {
  Building* b = GetBuildingByHandle(h);
  if (!b || b->IsDeadOrRemoved()) return nullptr;
  if (b->GetOwner() != player) {
    RefuseBuildingRecord(r, player);
    return nullptr;
  }
  return b;
}

// A building whose upgrade runs already has its target's type; it was paid
// for as its old type (the upgrade's own entry is paid back with the queue).
void Refund(Building& b, bool cancelled) {
  const BuildingTypeRecord* r = b.HeldTypeRecord();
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
  Building* b = OwnBuilding(rec::U32(r + 3), player, r);
  if (!b) return true;
  const bool foundation = b->GetState() == Building::kUnderConstruction;
  if (cancel != foundation) return RefuseBuildingRecord(r, player);
  if (cancel)
    Refund(*b, true);
  else if (b->GetState() == Building::kComplete)
    Refund(*b, false);
  b->ChangeHitPoints(-float(b->GetMaxHitPoints()), false);
  return true;
}

// What the building's type does not offer, the player cannot afford or a
// rule forbids is refused before anything is paid.
bool Produce(const uint8_t* r, int32_t player) {
  Building* b = OwnBuilding(rec::U32(r + 6), player, r);
  if (b && !QueueProductionEntry(b, int32_t(rec::U16(r + 4)), int32_t(rec::U16(r + 2)))) return RefuseBuildingRecord(r, player);
  return true;
}

bool CancelProduction(const uint8_t* r, int32_t player) {
  const uint16_t n = rec::U16(r + 2);
  Building* b = OwnBuilding(rec::U32(r + 4), player, r);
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
  Building* b = OwnBuilding(rec::U32(r + 16), player, r);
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
  Building* b = OwnBuilding(rec::U32(r + 8), player, r);
  const SceneObject* t = FindObjectByHandle(target);
  if (!b || !t || t->IsDying()) return true;
  b->AddRallyPoint(Z_Vector{0.0f, 0.0f, 0.0f, 1.0f}, target, mod.flagA, mod.flagB, mod.queue);
  return true;
}

// 62, 63: every weapon of the player's selected armed building takes it.
void ForceTarget(SceneObject* target, int32_t player, const uint8_t* r) {
  Building* b = OwnBuilding(SelectionManager::GetPlayerSelectedBuilding(player), player, r);
  if (!b || !b->IsArmed() || b->IsInactive()) return;
  for (auto* n = b->Weapons().Head(); n; n = n->next) n->value->SetForcedTarget(target);
}

bool BuildingAttackUnit(const uint8_t* r, int32_t player) {
  Unit* u = GetUnitByHandle(rec::U32(r + 2));
  if (u && !u->IsDeadOrDying()) ForceTarget(u, player, r);
  return true;
}

bool BuildingAttackBuilding(const uint8_t* r, int32_t player) {
  Building* b = GetBuildingByHandle(rec::U32(r + 2));
  if (b && !b->IsDestroyed()) ForceTarget(b, player, r);
  return true;
}

// Whether the player is the battle's only human: nobody else's machine takes
// part, so a record of this player came from the battle's own machine (or
// its replay). The replay's watching player does not count.
bool OnlyHuman(int32_t player) {
  for (int32_t i = 0; i < Player::kPlayerCount; ++i) {
    const Player* p = PlayerManager::GetPlayer(i);
    if (!p || i == player || i == PlayerManager::kNature || p->computer) continue;
    if (i == PlayerManager::kReplayPlayer && PlayerManager::gameMode == 2) continue;
    return false;
  }
  return true;
}

// 29: the unit rises for the player, turned by pi about the vertical. No
// part of the game makes this record: it would be a free unit from whoever
// crafts one, so only a battle with no other human accepts it.
bool CreateUnit(const uint8_t* r, int32_t player) {
  if (!OnlyHuman(player)) return RefuseBuildingRecord(r, player);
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
  if (!u || u->IsDeadOrDying()) return true;
  if (u->GetOwner() != player) return RefuseBuildingRecord(r, player);
  const float damage = (u->GetArmor() + u->GetHealth()) * 2.0f;
  u->TakeDamage(nullptr, damage, 1000, -1, true, false, false);
  return true;
}

// 67: the three diagnostic displays of the sender's own screen. Nothing the
// simulation reads changes, and a peer's record leaves this machine's screen
// as it is.
bool ToggleDiagnosticDisplays(int32_t player) {
  if (player != PlayerManager::GetLocalPlayerIndex()) return true;
  for (bool& on : g_diagnosticDisplays) on = !on;
  return true;
}

// 25, 26: the key goes only to the player's own building or units; a
// selection of nothing but another player's things is refused whole.
bool GroupKey(const uint8_t* r, int32_t player, bool set) {
  const Building* b = GetBuildingByHandle(SelectionManager::GetPlayerSelectedBuilding(player));
  bool foreign = b && b->GetOwner() != player;
  bool own = b && !foreign;
  for (uint32_t i = 0; !b; ++i) {
    const ObjectHandle h = SelectionManager::GetPlayerSelectedUnit(player, i);
    if (h == object_handle::kNone) break;
    if (const Unit* u = GetUnitByHandle(h)) (u->GetOwner() == player ? own : foreign) = true;
  }
  if (foreign && !own) return RefuseBuildingRecord(r, player);
  if (foreign) GameCommandExecutor::CountRefusal(rec::U16(r) & 0x7FFF, player);
  if (set)
    SelectionCommands::SetGroup(player, rec::U16(r + 2));
  else
    SelectionCommands::AddToGroup(player, rec::U16(r + 2));
  return true;
}

bool AllyAlert(const uint8_t* r, int32_t player) {
  const Player* sender = PlayerManager::GetPlayer(player);
  if (!sender || !g_buildingServices.allyAlert) return true;
  if (PlayerManager::AreAllied(PlayerManager::GetLocalPlayerIndex(), player))
    g_buildingServices.allyAlert(player, sender->side, int32_t(rec::U16(r + 2)));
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

bool BuildingCommandHandlers::DiagnosticDisplay(int32_t index) {
  return index >= 0 && index < kDiagnosticDisplayCount && g_diagnosticDisplays[index];
}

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
    case 25: return GroupKey(record, player, true);
    case 26: return GroupKey(record, player, false);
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
    case 67: return ToggleDiagnosticDisplays(player);
    default: return true;
  }
}

void BuildingCommandHandlers::Install() {
  for (uint16_t op : kOpcodes) GameCommandExecutor::SetHandler(op, &Run);
}

void BuildingCommandHandlers::Uninstall() {
  for (uint16_t op : kOpcodes) GameCommandExecutor::SetHandler(op, nullptr);
}
