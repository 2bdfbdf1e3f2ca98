// Any turn packet walks through the order-giving, building, power and pause
// handlers on a small battle without a crash, a hang or an overrun: the
// executor runs it for a peer slot whose selection holds its own units, an
// ally's and an enemy's, beside a building of its own and one of the
// enemy's. No map is loaded, so every free-position search fails cleanly; the
// units' orders pile up to their queues' limits and are cleared before each
// input, and the units and buildings the records create or destroy are put
// back. The subsystems above the handlers answer yes to every question.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "control/SelectionManager.h"
#include "database/Database.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_Quaternion.h"
#include "net/GamePause.h"
#include "net/BuildingCommandHandlers.h"
#include "net/GameCommandExecutor.h"
#include "net/GamePause.h"
#include "net/PowerCommandHandlers.h"
#include "net/MultiplayerSession.h"
#include "net/OrderCommandHandlers.h"
#include "net/TurnBuffer.h"
#include "net/Z_Session.h"
#include "scene/SynchronisedRandoms.h"
#include "tools/kit/KitDatabase.h"
#include "units/SelectionCheer.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrderPool.h"

namespace {

constexpr int32_t kPlayer = 1;
std::vector<Unit*> gUnits;

bool LoadTables() {
  kit::KitDatabase db;
  for (int32_t t = 0; t < 3; ++t) {
    auto& r = db.Add<24>();
    r.maxHealth = 100;
    r.sightRange = 10.0f;
    r.moveSpeed = 0.004f;
    r.turnRate = 10;
    r.innateGear = r.meleeWeapon = r.missileWeapon = r.baseValue = -1;
    r.revealBitA1 = r.revealBitA2 = r.revealBitB1 = r.revealBitB2 = -1;
    r.battleGear0 = r.battleGear1 = r.battleGear2 = r.battleGear3 = -1;
    r.workerFlag = r.canConstruct = t == 1 ? 1 : 0;
    r.healerFlag = t == 2 ? 1 : 0;
  }
  for (int32_t t = 0; t < 2; ++t) {
    auto& b = db.Add<25>();
    b.side = 1;
    b.baseMaxHitPoints = 1000;
    b.sightRadius = 10.0f;
    b.upgradesTo = b.upgradedFrom = -1;
    b.rallyPointFlag = 1;
    b.dropOffFlag = t;
    b.weapon0 = b.weapon1 = b.weapon2 = -1;
    b.destructionEffect = b.destructionSound = -1;
    b.damageLevel1Effect = b.damageLevel1Sound = b.damageLevel2Effect = b.damageLevel2Sound = -1;
  }
  for (int table : {24, 25}) {
    const std::vector<uint8_t> bytes = db.TableBytes(table);
    if (!Database::Instance().ReadTable(table, bytes.data(), bytes.size())) return false;
  }
  return true;
}

bool SetUpBattle() {
  if (!LoadTables()) return false;
  MultiplayerSession::SetMode(1, true);
  SynchronisedRandoms::Seed(5);
  if (!UnitManager::Init() || !BuildingManager::Create()) return false;
  UnitManager::LevelInit();
  OrderCommandHandlers::Install();
  BuildingCommandHandlers::Get().allyAlert = [](int32_t, int32_t, int32_t) { return true; };
  BuildingCommandHandlers::Get().minimapSignal = [](int32_t, float, float) {};
  BuildingCommandHandlers::Install();
  PowerCommandHandlers::Services& power = PowerCommandHandlers::Get();
  power.gearRules = [](int32_t type, PowerCommandHandlers::GearRules& out) {
    out.appliesToEach = type % 2 == 0;
    out.hasUseCost = out.instant = type % 3 == 0;
    return true;
  };
  power.castSpell = [](int32_t, int32_t, const Z_Vector&, ObjectHandle) {};
  power.catapultReady = [](Building&) { return true; };
  power.catapultFire = [](Building&, const Z_Vector&, uint16_t) {};
  power.inLineOfSight = [](int32_t, float, float) { return true; };
  PowerCommandHandlers::Install();
  GamePause::Install();
  SelectionCheer::Get().selectedUnit = SelectionManager::GetPlayerSelectedUnit;
  SelectionCheer::Get().values = [](int32_t, SelectionCheer::Values& v) {
    v.minimumGroupSize = 2;
    v.radius = 20.0f;
    v.streakMaximum = 4;
    v.delaySpread = 100;
    return true;
  };
  return true;
}

// Every input starts from the same battle: three players (0 and 1 allied),
// units of each in player 1's selection, a building of player 1 and one of
// player 0's, and empty order queues.
void ResetBattle() {
  PlayerManager::DestroyPlayers();
  for (int32_t p = 0; p < 3; ++p) {
    Player* player = PlayerManager::SetupPlayer(p, Z_String(), 1);
    player->active = 1;
    player->allianceMask = p == 2 ? 1u << 2 : 3u;
  }
  Z_Session::Instance().AddLoopbackPeer(kPlayer);
  // Every unit goes, the ones the records created too.
  gUnits.clear();
  for (auto* n = UnitManager::LiveUnits().Head(); n; n = n->next) gUnits.push_back(n->value);
  for (Unit* u : gUnits) UnitManager::DestroyUnit(u);
  gUnits.clear();
  GamePause::SetPaused(false);
  SelectionManager::Reset();
  for (int32_t i = 0; i < 6; ++i) {
    Z_Matrix m;
    m.Identity();
    m.m[3][0] = 20.0f + 2.0f * float(i);
    m.m[3][1] = 20.0f;
    Unit* u = UnitManager::CreateUnit(m, i < 4 ? kPlayer : i - 4 == 0 ? 0 : 2, i % 3, 1.0f, UnitManager::kAnySlot,
                                      false, false);
    if (!u) continue;
    gUnits.push_back(u);
    SelectionManager::AddToPlayerSelection(kPlayer, u->GetHandle());
  }
  static Building* buildings[2] = {};
  for (int32_t b = 0; b < 2; ++b) {
    if (buildings[b] && (buildings[b]->IsDeadOrRemoved() || buildings[b]->GetOwner() != (b == 0 ? kPlayer : 0))) {
      BuildingManager::DeleteBuilding(buildings[b]);
      buildings[b] = nullptr;
    }
    if (!buildings[b])
      buildings[b] = BuildingManager::CreateBuilding(b, b == 0 ? kPlayer : 0, Z_Vector{40.0f + 10.0f * float(b), 40.0f, 0, 1},
                                                     Z_Quaternion(), b == 0);
  }
  if (buildings[0]) SelectionManager::SetPlayerSelectedBuilding(kPlayer, buildings[0]->GetHandle());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = SetUpBattle();
  if (!ready) return 0;
  ResetBattle();
  TurnBuffer::Instance().currentPlayer = kPlayer;
  uint32_t word = 0;
  GameCommandExecutor::ExecuteGameCommands(data, uint32_t(size > 0xFFFFFFFFu ? 0xFFFFFFFFu : size), word);
  TurnBuffer::Instance().currentPlayer = -1;
  return 0;
}
