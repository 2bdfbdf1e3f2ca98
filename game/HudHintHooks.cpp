/*
 * Fills the service tables of the hint panel, the objectives, the hero portraits, the alerts, unit
 * damage and the buildings. Calls run both ways: the panels ask here about players, types, units
 * and buildings, while game events are passed on to the panels. Panels, handles and type records
 * are looked up at each call and not kept, so an event without a panel does nothing and a query
 * for something gone gets a fallback answer.
 */
#include "game/HudHintHooks.h"

#include <string>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingServices.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "buildings/VisualBuilding.h"
#include "buildings/VisualBuildingManager.h"
#include "audio/GameAudio.h"
#include "control/Z_Input.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "frontend/FrontEndFlow.h"
#include "game/GameClock.h"
#include "game/GameSetup.h"
#include "game/HudPanelHooks.h"
#include "hud/HeroPortraitPanel.h"
#include "hud/HintPanel.h"
#include "hud/HudAlerts.h"
#include "hud/MainHud.h"
#include "net/MultiplayerSession.h"
#include "scene/HandleLookups.h"
#include "script/BattleScriptInterface.h"
#include "script/ScriptScheduler.h"
#include "units/Unit.h"
#include "units/UnitDamageServices.h"
#include "units/UnitManager.h"

namespace {

int32_t LocalPlayerIndex() { return PlayerManager::GetLocalPlayerIndex(); }

std::u16string PlayerName(int32_t player) {
  const Player* p = PlayerManager::GetPlayer(player);
  if (!p) return {};
  // Built from the stored length, as a string of its own that does not depend on the player's
  // buffer.
  return std::u16string(p->name.GetWide(), size_t(p->name.GetLength()));
}

int32_t PlayerSide(int32_t player) {
  const Player* p = PlayerManager::GetPlayer(player);
  // An unknown player counts as side 1, so callers always get a side to look up.
  return p ? p->side : 1;
}

// Each kind of record carries its hint text id and hint image in one pair
// of fields.
bool TypeHint(int32_t subject, int32_t type, int32_t& textId, int32_t& image) {
  // The outputs are written only when the result is true. An unknown subject, a type without a
  // record and a record not marked present all leave them as they were.
  switch (subject) {
    case HintPanel::kUnit:
      if (const UnitTypeRecord* r = GetUnitTypeRecord(type); r && r->present) {
        textId = r->fields43_44[0].Int(), image = r->fields43_44[1].Int();
        return true;
      }
      return false;
    case HintPanel::kBuilding:
      if (const BuildingTypeRecord* r = GetBuildingTypeRecord(type); r && r->present) {
        textId = r->fields77_78[0].Int(), image = r->fields77_78[1].Int();
        return true;
      }
      return false;
    case HintPanel::kTechnique:
      if (const TechniqueTypeRecord* r = GetTechniqueTypeRecord(type); r && r->present) {
        textId = r->fields18_20[0].Int(), image = r->fields18_20[1].Int();
        return true;
      }
      return false;
    case HintPanel::kBattleGear:
      if (const BattleGearDefinitionRecord* r = GetBattleGearDefinitionRecord(type); r && r->present) {
        textId = r->fields2_5[0].Int(), image = r->fields2_5[1].Int();
        return true;
      }
      return false;
    case HintPanel::kSpell:
      if (const GlobalSpellTypeRecord* r = GetGlobalSpellTypeRecord(type); r && r->present) {
        textId = r->fields25_26[0].Int(), image = r->fields25_26[1].Int();
        return true;
      }
      return false;
    default: return false;
  }
}

// The new-objective and completed-objective narrations of the local
// player's side record.
void NarrateObjective(bool completed) {
  // Goes from the local player to the side and from there to the side's record.
  const PlayerSideRecord* r = GetPlayerSideRecord(PlayerSide(LocalPlayerIndex()));
  if (!r || !r->present) return;
  // Entry 0 is for a new objective and entry 1 for a completed one; -1 means there is nothing to
  // play.
  const int32_t narration = r->fields71_72[completed ? 1 : 0].Int();
  if (narration != -1) GameAudio::PlayNarration(narration, true, true);
}

// The first building type (in table order) that trains a unit type.
int32_t FirstTrainer(int32_t unitType) {
  // The loop has no upper bound: the first type without a record ends the table, while a record
  // that is not present is a gap to step over.
  for (int32_t t = 0;; ++t) {
    const BuildingTypeRecord* r = GetBuildingTypeRecord(t);
    if (!r) return -1;
    if (!r->present) continue;
    for (int32_t u : {r->trainable0, r->trainable1, r->trainable2, r->trainable3, r->trainable4, r->trainable5})
      if (u == unitType) return t;
  }
}

// Returns how many handles were written, at most max. Types must match exactly, so a building
// upgraded to another type is not listed under its old one.
int32_t PlayerBuildings(int32_t player, int32_t type, ObjectHandle* out, int32_t max) {
  int32_t n = 0;
  // Carries the place in the walk from the first call to the next ones, so both must get the same
  // cursor.
  BuildingManager::Cursor cursor;
  for (Building* b = BuildingManager::FirstBuildingOfPlayer(player, cursor); b && n < max;
       b = BuildingManager::NextBuildingOfPlayer(player, cursor))
    if (b->GetType() == type) out[n++] = b->GetHandle();
  return n;
}

void HeroHurt(int32_t unitType) {
  MainHud* hud = MainHud::Current();
  HeroPortraitPanel* panel = HeroPortraitPanel::Current();
  // Both are needed: the HUD knows which slot the hero has, and the panel flashes it.
  if (hud && panel) panel->StartFlash(hud->FindHeroSlot(unitType));
}

}  // namespace

void HudHintHooks::PlayerOut(int32_t player) {
  HintPanel* hints = HintPanel::Current();
  if (!hints) return;
  // A replay counts as networked, recognised by its path being set.
  const bool networked = MultiplayerSession::Mode() != 0 || !GameSetup::Instance().replayPath.IsEmpty();
  // All three must hold: game type 1, the local player, and a networked game or replay. Otherwise
  // the local player too gets the general event.
  const bool localOut = GameSetup::Instance().gameType == 1 && player == LocalPlayerIndex() && networked;
  hints->PostEventForPlayer(localOut ? HintPanel::kLocalPlayerOut : HintPanel::kPlayerOut, player);
}

void HudHintHooks::SpellCast(int32_t player, int32_t) {
  // The second argument is not used; the hint names only the player.
  if (HintPanel* hints = HintPanel::Current()) hints->PostEventForPlayer(HintPanel::kSpellCast, player);
}

void HudHintHooks::Install() {
  HintPanel::Services& h = HintPanel::services;
  h.tickCount = &GameClock::TickCount;
  h.gameType = [] { return int32_t(GameSetup::Instance().gameType); };
  h.playerName = &PlayerName;
  h.playerSide = &PlayerSide;
  h.typeHint = &TypeHint;

  ObjectiveServices& o = MainHud::objectiveServices;
  o.narrate = &NarrateObjective;
  o.playSound = [](int32_t sound) { GameAudio::PlaySound(sound, -1.0f, 0.0f); };
  // A waypoint of the script whose call runs now.
  o.waypoint = [](int32_t index, float xyz[3]) {
    BattleScriptInterface* script = ScriptScheduler::CurrentInterface();
    // There is no interface while no script call runs. The negative test must precede the cast,
    // and on false the coordinates stay unwritten.
    if (!script || index < 0 || size_t(index) >= script->Waypoints().size()) return false;
    script->GetWaypoint(uint32_t(index), xyz[0], xyz[1], xyz[2]);
    return true;
  };
  // The scripts open the mission log as the HUD's objectives button does.
  o.openMissionLog = [] { FrontEndFlow::RequestMenuFromHud(&FrontEndFlow::OpenMissionLogFromHud); };

  HeroPortraitPanel::Services& p = HeroPortraitPanel::services;
  p.tickCount = &GameClock::TickCount;
  p.firstUnitOfType = [](int32_t player, int32_t type) {
    const Unit* u = UnitManager::GetFirstUnitOfType(player, type);
    return u ? u->GetHandle() : object_handle::kNone;
  };
  p.modifiers = &Z_Input::GetModifierFlags;
  p.unitBuilding = [](ObjectHandle unit) {
    const Unit* u = GetUnitByHandle(unit);
    return u ? u->garrisonBuilding : object_handle::kNone;
  };
  p.position = [](ObjectHandle thing, float& x, float& y, float& z) {
    Z_Vector at;
    // The handle may name either kind, so a unit is tried first and then a building; the outputs
    // are written only if one is found.
    if (const Unit* u = GetUnitByHandle(thing)) u->GetPosition(at);
    else if (const Building* b = GetBuildingByHandle(thing)) b->GetPosition(at);
    else return false;
    x = at.x, y = at.y, z = at.z;
    return true;
  };
  p.firstTrainer = &FirstTrainer;
  p.nextTrainer = [](int32_t type) {
    const BuildingTypeRecord* r = GetBuildingTypeRecord(type);
    // Together with firstTrainer this lets a caller step from the first training building through
    // its upgrades; -1 ends the chain.
    return r && r->present ? r->upgradesTo : -1;
  };
  p.playerBuildings = &PlayerBuildings;
  p.queueLength = [](ObjectHandle b) {
    Building* building = GetBuildingByHandle(b);
    // A building that no longer resolves has no queue to count, so kQueueRoom stands in for the
    // length.
    return building ? int32_t(building->Queue().Count()) : HeroPortraitPanel::kQueueRoom;
  };
  p.creationTime = [](ObjectHandle b) {
    const Building* building = GetBuildingByHandle(b);
    return building ? building->GetCreatedTime() : 0u;
  };
  // A hero inside a building whose look the player has lost: the camera goes there instead.
  p.buildingHidden = [](ObjectHandle building) {
    const Building* b = GetBuildingByHandle(building);
    const VisualBuilding* v = b ? VisualBuildingManager::Get(b->visual) : nullptr;
    // A lost building, or one without a visual, counts as hidden too.
    return !v || !v->IsShown();
  };
  p.spellCharge = &HudPanelHooks::SpellCharge;
  p.spellTakesUnits = [](int32_t spell) {
    const GlobalSpellTypeRecord* r = GetGlobalSpellTypeRecord(spell);
    return r && r->present && r->targetsUnit != 0;
  };
  p.heroType = [](int32_t type) {
    const UnitTypeRecord* r = GetUnitTypeRecord(type);
    return r && r->present && r->heroFlag != 0;
  };

  // The HUD's alerts: attack and damage events, and the allies' messages.
  HudAlerts::services.hintEvent = [](int32_t kind) {
    if (HintPanel* hints = HintPanel::Current()) hints->PostEvent(kind);
  };
  HudAlerts::services.hintMessage = [](const std::u16string& text) {
    if (HintPanel* hints = HintPanel::Current()) hints->PostMessage(text);
  };

  // Ties unit damage to the portraits: a hurt unit type reaches HeroHurt, which flashes its slot.
  UnitDamageServices::Get().unitTypeHurt = &HeroHurt;

  BuildingServices& b = BuildingServices::Installed();
  // Only the four hint entries are set on the shared services, so the others keep their values.
  // Without a panel no hint counts as showing.
  b.isHintShowing = [](int32_t kind) {
    const HintPanel* hints = HintPanel::Current();
    return hints && hints->IsKindShowing(kind);
  };
  b.closeHint = [](int32_t kind) {
    if (HintPanel* hints = HintPanel::Current()) hints->EndKind(kind);
  };
  b.showHint = [](int32_t kind) {
    if (HintPanel* hints = HintPanel::Current()) hints->PostEvent(kind);
  };
  b.announceHero = [](int32_t unitType) {
    if (HintPanel* hints = HintPanel::Current()) hints->PostUnitHint(unitType);
  };
}
