/*
 * Turns object handles into plain records of facts for the selection panel, and wires the panel,
 * the minimap orders, the game mouse and the selection manager to the battle. Reads go from a
 * handle through a lookup to a freshly reset record; a handle that finds nothing gives false.
 * Orders go the other way, mostly as game commands that carry handles and narrowed ids. Install
 * assigns the entries, and some of them read other service tables when called. The mouse's spell
 * entries are copied from the selection manager's, so those must be assigned first.
 */
#include "game/HudPanelHooks.h"

#include "buildings/Building.h"
#include "buildings/BuildingCommandTable.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingWeapon.h"
#include "buildings/Catapult.h"
#include "buildings/CatapultManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "buildings/ProductionRules.h"
#include "buildings/TechniqueManager.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_String.h"
#include "foundation/Z_TextTable.h"
#include "game/GameClock.h"
#include "game/HudGearHooks.h"
#include "game/Object.h"
#include "game/StartUp.h"
#include "game/TooltipHooks.h"
#include "control/GameCamera.h"
#include "control/GameMouse.h"
#include "control/SelectionManager.h"
#include "control/Z_Input.h"
#include "hud/CommandButtons.h"
#include "hud/HeroPortraitPanel.h"
#include "hud/HudPanelServices.h"
#include "hud/InGameInterface.h"
#include "hud/Minimap.h"
#include "hud/MinimapOrders.h"
#include "hud/SelectionInfoPanel.h"
#include "hud/MainHud.h"
#include "net/GameCommands.h"
#include "net/GamePause.h"
#include "pathing/WalkableSurfaceManager.h"
#include "powers/GlobalSpell.h"
#include "powers/GlobalSpellManager.h"
#include "scene/HandleLookups.h"
#include "ui/StatusBarOverlay.h"
#include "ui/UIWidget.h"
#include "units/BuildMenuTable.h"
#include "units/Unit.h"
#include "units/UnitManagerServices.h"
#include "units/UnitServices.h"
#include "units/UnitManager.h"

namespace {

using Services = HudPanelServices;

// The demo records name no portraits: every unit and building shows its
// side's plain HUD picture until the records carry their own.
constexpr int32_t kSidePortrait[2] = {261, 236};

// Side 2 takes the second picture, 236; every other value, unknown ones included, takes the first,
// 261, so the index stays within the two entries.
int32_t PortraitOfSide(int32_t side) { return kSidePortrait[side == 2 ? 1 : 0]; }

// A string must not be built from a null pointer, so a missing text becomes an empty one.
std::u16string TextOf(const DatabaseText& t) { return t.GetWide() ? std::u16string(t.GetWide()) : std::u16string(); }

bool UnitFacts(ObjectHandle h, Services::UnitFacts& out) {
  const Unit* u = GetUnitByHandle(h);
  if (!u) return false;
  // Reset before filling, because the name, hero and spell fields are set only in some cases and
  // would otherwise keep the values of the unit shown before.
  out = Services::UnitFacts{};
  out.owner = u->GetOwner();
  out.type = u->typeId;
  out.dead = u->IsDeadOrDying();
  out.worker = u->IsWorker();
  out.health = u->health;
  out.maxHealth = float(u->GetMaxHealth());
  const UnitTypeRecord* r = GetUnitTypeRecord(u->typeId);
  const Player* p = PlayerManager::GetPlayer(out.owner);
  // The side is that of the owning player, not of the unit type, and 1 when the owner cannot be
  // found.
  out.portrait = PortraitOfSide(p ? p->side : 1);
  if (r) {
    out.name = TextOf(r->field2);
    out.armour = r->armour;
    out.rank = r->displayRank;
  }
  out.kills = u->killCount;
  // A hero's bar: its experience within the current level, full at the last.
  if (u->IsHero()) {
    out.hero = true;
    out.level = u->GetLevel();
    // At or above the maximum counts as the last level, so a level past the limit still reads as
    // full.
    out.lastLevel = out.level >= u->GetMaxLevel();
    out.experience = u->experience;
    out.levelStart = u->levelStartExperience;
    out.nextLevel = u->nextLevelExperience;
  }
  // The two spell carriers show their spell's charge.
  if (out.type == 31 || out.type == 78) {
    // Type 31 asks for spell 0 and type 78 for spell 1. The starting values here never reach the
    // record: when no cast is running, the record keeps its own defaults.
    float elapsed = -1.0f, recharge = 0.0f;
    if (HudPanelHooks::SpellCharge(out.owner, out.type == 31 ? 0 : 1, elapsed, recharge)) {
      out.spellElapsedMs = elapsed;
      out.spellRechargeSeconds = recharge;
    }
  }
  return true;
}

bool BuildingFacts(ObjectHandle h, Services::BuildingFacts& out) {
  Building* b = GetBuildingByHandle(h);
  if (!b) return false;
  // The reset matters here too: garrison and queue slots past the current counts are not written
  // below.
  out = Services::BuildingFacts{};
  out.selfHandle = h;
  out.owner = b->GetOwner();
  out.type = b->GetType();
  out.state = b->GetState();
  out.upgrading = b->IsUpgrading();
  const BuildingTypeRecord* r = GetBuildingTypeRecord(out.type);
  // Unlike a unit's, a building's picture follows the side in its type record, so a change of
  // owner does not change it.
  out.portrait = PortraitOfSide(r ? r->side : 1);
  if (r) {
    out.name = TextOf(r->name);
    out.armour = r->armourValue;
    out.garrisonRoom = r->garrisonFlag != 0;
    out.resourceSide = r->side;
  }
  out.hitPoints = b->GetHitPoints();
  out.maxHitPoints = float(b->GetMaxHitPoints());
  out.fraction = b->GetHitPointFraction();
  // The full count is kept although at most four guests are listed: with six inside, the count is
  // 6 and slots 0 to 3 are filled.
  out.garrisonCount = int32_t(b->GarrisonCount());
  for (int32_t i = 0; i < 4 && i < out.garrisonCount; ++i)
    if (Unit* g = b->GetGarrisonedUnitAt(i)) out.garrison[i] = ObjectHandle(g->GetHandle());
  const ProductionQueue& q = b->Queue();
  // As with the garrison, the count is the true length while the pictures stop at seven.
  out.queueCount = int32_t(q.Count());
  for (uint32_t i = 0; i < q.Count() && i < 7; ++i) {
    // The kind decides what the id means. A unit takes its owner's side, an upgrade the side of
    // the building type it leads to, and other entries the side of this building.
    const int32_t kind = q.GetEntryKind(i), id = q.GetEntryId(i);
    if (kind == ProductionQueue::kUnit) {
      const Player* p = PlayerManager::GetPlayer(out.owner);
      out.queuePortrait[i] = PortraitOfSide(p ? p->side : 1);
    } else if (kind == ProductionQueue::kUpgrade) {
      const BuildingTypeRecord* t = GetBuildingTypeRecord(id);
      out.queuePortrait[i] = PortraitOfSide(t ? t->side : 1);
    } else {
      out.queuePortrait[i] = PortraitOfSide(r ? r->side : 1);
    }
  }
  out.progress = q.GetProgress();
  // A resource building shows what is left in the deposit it stands on.
  if (r && (r->harvestFlag != 0 || r->mineFlag != 0)) {
    // Harvesting wins when both flags are set: 1 stands for the harvest flag, 2 for the mine flag
    // alone.
    out.resourceFlag = r->harvestFlag != 0 ? 1 : 2;
    const Object* site = GetObjectByHandle(b->GetLinkedObject());
    // A building whose linked object can no longer be found reports nothing left.
    out.resourceLeft = site ? site->GetContainedResource() : 0.0f;
  }
  // The first two weapons' damage (the panel has room for two).
  for (auto* n = b->Weapons().Head(); n && out.weapons < 2; n = n->next) {
    // The effective weapon type is asked for, not a fixed one from the building's record. A weapon
    // without a record still takes up one of the two places, with damage 0.
    const WeaponTypeRecord* w = GetWeaponTypeRecord(n->value->GetEffectiveWeaponType());
    (out.weapons == 0 ? out.damage1 : out.damage2) = w ? w->damage : 0.0f;
    ++out.weapons;
  }
  if (const Catapult* c = CatapultManager::ForBuilding(h)) {
    out.catapult = true;
    out.catapultReady = c->IsReadyToFire();
  }
  return true;
}

bool ObjectFacts(ObjectHandle h, Services::ObjectFacts& out) {
  const Object* o = GetObjectByHandle(h);
  if (!o) return false;
  out = Services::ObjectFacts{};
  out.type = o->GetTypeId();
  out.dead = o->IsDead();
  // Selectable is answered for the local player, so the same object can read differently on
  // another player's machine.
  out.selectable = o->IsSelectableBy(PlayerManager::GetLocalPlayerIndex());
  out.portrait = PortraitOfSide(1);
  if (const ObjectTypeRecord* t = o->GetType()) {
    out.name = TextOf(t->name);
    // Whether an object has hit points at all depends on its type's maximum; without a type record
    // the name and these two fields stay at their defaults.
    out.hasHitPoints = t->maxHealth > 0;
    out.maxHitPoints = t->maxHealth;
  }
  out.description = TooltipHooks::InterfaceText(o->GetDescriptionTextId());
  out.hitPoints = o->GetHealth();
  out.resourceKind0 = o->IsResourceKind0();
  out.amount = o->GetContainedResource();
  out.gearType = HudGearHooks::ObjectGearType(*o);
  out.occupantOwner = HudGearHooks::OccupantOwner(*o);
  return true;
}

int32_t LocalSide() {
  const Player* p = PlayerManager::GetPlayer(PlayerManager::GetLocalPlayerIndex());
  return p ? p->side : 1;
}

}  // namespace

bool HudPanelHooks::SpellCharge(int32_t player, int32_t spell, float& elapsedMs, float& rechargeSeconds) {
  const GlobalSpell* running = GlobalSpellManager::FindRunning(spell, player);
  const GlobalSpellTypeRecord* r = GetGlobalSpellTypeRecord(spell);
  // False when the player has no running cast of this spell or the record is not present; both
  // outputs are then untouched.
  if (!running || !r || !r->present) return false;
  // The cast keeps the difference modulo 2^32, so a clock that wrapped still gives the right span:
  // started at 4294967290 and now at 10, the result is 16. This output is in milliseconds and the
  // next in seconds, so a reader must convert before comparing: 30000 against 60 is half way.
  elapsedMs = float(uint32_t(UnitServices::Now() - running->startTime));
  rechargeSeconds = float(r->rechargeSeconds);
  return true;
}

void HudPanelHooks::Install() {
  Services& s = SelectionInfoPanel::services;
  s.unit = &UnitFacts;
  s.building = &BuildingFacts;
  s.object = &ObjectFacts;
  s.allied = &PlayerManager::AreAllied;
  // The parameters are looked up at each call because they may not be loaded yet; until then the
  // threshold is 0.
  s.lowHealthPercent = [] { return StartUpState::gameParameters ? StartUpState::gameParameters->lowHealthPercent : 0; };
  s.mediumHealthPercent = [] {
    return StartUpState::gameParameters ? StartUpState::gameParameters->middleHealthPercent : 0;
  };
  s.enemies = &PlayerManager::AreEnemies;
  // Health bars under an alert pulse with the bars over the battlefield.
  s.pulse = [](int32_t which) {
    const StatusBarOverlay& bars = StatusBarOverlay::Global();
    // 0 selects the units' pulse, other values the buildings'.
    return which == 0 ? bars.unitPulse : bars.buildingPulse;
  };
  // The panel's captions come from the console's own text table.
  s.text = [](int32_t id) {
    const MainHud* hud = MainHud::Current();
    Z_String text;
    // The tests run in this order so that the text table is asked for only from a HUD that exists.
    // A missing HUD, table or text gives an empty caption.
    if (!hud || !hud->GetTextTable() || !Z_TextTable::GetText(hud->GetTextTable(), id, text)) return std::u16string();
    return std::u16string(text.GetWide(), size_t(text.GetLength()));
  };
  // The unit type plays no part: the picture is that of the local player's side, as for techniques
  // below.
  s.unitPortrait = [](int32_t) { return PortraitOfSide(LocalSide()); };
  s.buildingPortrait = [](int32_t type) {
    const BuildingTypeRecord* r = GetBuildingTypeRecord(type);
    return PortraitOfSide(r ? r->side : 1);
  };
  s.techniqueImage = [](int32_t) { return PortraitOfSide(LocalSide()); };
  s.buildMenu = [](int32_t side, int32_t slot, int32_t& kind, int32_t& id) {
    BuildMenuTable::Entry e;
    // Side 2 reads the evil menu and every other value the good one, the same split as for the
    // portraits.
    if (side == 2) BuildMenuTable::GetEvil(slot, e);
    else BuildMenuTable::GetGood(slot, e);
    kind = e.kind;
    id = e.id;
  };
  s.canBuildBuildingType = &CanBuildBuildingType;
  HudGearHooks::Install();
  // Asked through the HUD's table at call time, so that entry may be filled after this function
  // has run. Until then the answer is false.
  s.replayPlaying = [] { return MainHud::services.replayPlaying && MainHud::services.replayPlaying(); };

  s.command = [](int32_t type, int32_t slot, int32_t& kind, int32_t& id) {
    const BuildingCommandTable::Command c = BuildingCommandTable::Global().GetCommand(type, slot);
    kind = c.kind;
    id = c.id;
  };
  s.removeCommand = [](int32_t type, int32_t kind, int32_t id) {
    BuildingCommandTable::Global().RemoveCommand(type, kind, id);
  };
  s.setCommandIfFree = [](int32_t type, int32_t slot, int32_t kind, int32_t id) {
    BuildingCommandTable::Global().SetIfFree(type, slot, kind, id);
  };
  s.unitTypeEnabled = [](int32_t type, int32_t player) {
    // Both the global switch and the player's own must be on. The second call takes the player
    // first, the reverse of this entry's order.
    return UnitManager::IsUnitTypeEnabledGlobally(type) && UnitManager::IsUnitTypeEnabled(player, type);
  };
  // Answers 0 when nothing bars the unit and 2 when the player already has one. One still in
  // training counts as well, so a second cannot be queued while the first is being made.
  s.uniqueUnitBar = [](int32_t type, int32_t player) -> int32_t {
    const UnitTypeRecord* r = GetUnitTypeRecord(type);
    if (!r || !r->uniqueFlag) return 0;
    if (UnitManager::HasPlayerUnitOfType(player, type) || BuildingManager::CountUnitsInTraining(type, player) > 0)
      return 2;
    return 0;
  };
  s.canTrain = &CanTrainUnitType;
  s.trainsAt = [](int32_t buildingType, int32_t unitType) {
    const BuildingTypeRecord* r = GetBuildingTypeRecord(buildingType);
    if (!r) return false;
    // The record holds its trainable units in six separate fields, so they are gathered into a
    // list to be compared one by one.
    for (int32_t u : {r->trainable0, r->trainable1, r->trainable2, r->trainable3, r->trainable4, r->trainable5})
      if (u == unitType) return true;
    return false;
  };
  s.ownsTechnique = [](int32_t player, int32_t t) { return TechniqueManager::PlayerHasTechnique(t, player); };
  s.techniqueSuccessor = [](int32_t t) {
    // The range test comes before the lookup, so only 0 to 69 reach it: 70 gives -1, the same
    // answer as a record that is not present.
    const TechniqueTypeRecord* r = t >= 0 && t < 70 ? GetTechniqueTypeRecord(t) : nullptr;
    return r && r->present ? r->nextLevel : -1;
  };
  s.techniqueSlot = [](int32_t t) {
    const TechniqueTypeRecord* r = t >= 0 && t < 70 ? GetTechniqueTypeRecord(t) : nullptr;
    return r && r->present ? r->commandSlot : -1;
  };
  s.techniqueRequiredLevel = [](int32_t t) {
    const TechniqueTypeRecord* r = t >= 0 && t < 70 ? GetTechniqueTypeRecord(t) : nullptr;
    // An unknown technique requires level 0 here, where the two entries above answer -1.
    return r && r->present ? r->requiredTechniqueLevel : 0;
  };
  s.techniqueDisabled = &TechniqueManager::IsResearchDisabled;
  s.techniquesInResearch = [](int32_t player, int32_t t) {
    return int32_t(BuildingManager::CountTechniquesInResearch(t, player));
  };
  s.canResearch = &CanResearchTechnique;
  s.upgradeTarget = [](int32_t type) {
    const BuildingTypeRecord* r = GetBuildingTypeRecord(type);
    // The target counts only when the upgrade flag is set; otherwise -1 is given whatever the
    // field holds.
    return r && r->upgradeFlag ? r->upgradesTo : -1;
  };
  s.upgradeQueued = [](ObjectHandle h) {
    Building* b = GetBuildingByHandle(h);
    if (!b) return false;
    const ProductionQueue& q = b->Queue();
    // The whole queue is searched, so an upgrade waiting behind other entries is found too.
    for (uint32_t i = 0; i < q.Count(); ++i)
      if (q.GetEntryKind(i) == ProductionQueue::kUpgrade) return true;
    return false;
  };
  s.spellsEnabled = &GlobalSpellManager::IsEnabled;
  s.spellEnabled = &GlobalSpellManager::IsTypeAllowed;
  s.canCastSpell = &GlobalSpellManager::CanCast;
  s.spellCost = [](int32_t spell) {
    const GlobalSpellTypeRecord* r = GlobalSpellManager::Record(spell);
    return r ? r->castingCost.Int() : 0;
  };
  s.powerUnits = [](int32_t player) {
    const Player* p = PlayerManager::GetPlayer(player);
    return p ? int32_t(p->powerUnits) : 0;
  };

  s.produce = [](ObjectHandle building, int32_t kind, int32_t id, uint32_t) {
    // The command takes the id before the kind, both cut to 16 bits, so values must lie within 0
    // to 65535.
    GameCommands::AddProduceCommand(uint16_t(id), uint16_t(kind), building);
  };
  s.cancelProduction = [](ObjectHandle building, int32_t entry) {
    GameCommands::AddCancelProductionCommand(uint16_t(entry), building);
  };
  s.ungarrison = [](ObjectHandle building, int32_t entry) {
    // A negative entry names no single guest: the command goes out with its flag set and an empty
    // unit handle.
    if (entry < 0) {
      GameCommands::AddUngarrisonUnitCommand(true, building, object_handle::kNone);
      return;
    }
    Building* b = GetBuildingByHandle(building);
    Unit* u = b ? b->GetGarrisonedUnitAt(entry) : nullptr;
    // The slot is resolved to a unit now and the command carries that unit's handle, not the slot
    // number. An empty slot or a vanished building sends nothing.
    if (u) GameCommands::AddUngarrisonUnitCommand(false, building, ObjectHandle(u->GetHandle()));
  };
  s.standGround = [](uint32_t modifiers) { GameCommands::AddStandGroundCommand(uint8_t(modifiers)); };
  // The order-queue mode's button flips the flag-B preference and sends it.
  s.setCommandMode = [](bool) { GameCommands::ToggleFlagBPreference(PlayerManager::GetLocalPlayerIndex()); };
  s.acknowledge = [](ObjectHandle) { GameMouse::AcknowledgeCommand(object_handle::kNone); };
  s.followUnit = [](ObjectHandle unit) {
    GameCamera& camera = GameCamera::Instance();
    const Unit* u = GetUnitByHandle(unit);
    if (!u) {
      // A unit that no longer exists ends the following by passing the empty handle, and the
      // camera stays where it is.
      camera.FollowUnit(object_handle::kNone);
      return;
    }
    // The camera is moved to the unit and the change applied before following starts.
    camera.SetTarget(u->position.x, u->position.y);
    camera.ApplyChanges();
    camera.FollowUnit(unit);
  };
  s.replaySpeed = [](float factor, bool paused) {
    GameClock::Instance().SetPlaybackSpeed(factor);  // a negative factor keeps the speed
    // The pause is set on every call, so a negative factor with paused true stops the game without
    // touching its speed.
    GamePause::SetPaused(paused);
  };

  // The lost special hero's commands are greyed.
  UnitManagerServices::Get().disableHeroCommands = [] { CommandButtons::heroCommandsLost = 1; };

  // The spell panel's armed flag, which the selection kind and the game
  // mouse read, and the cast test of a spell's target click.
  SelectionManager::services.globalSpellArmed = [] {
    // Armed means a nonzero target field in the current HUD. That one field is the shared state;
    // without a HUD nothing is armed.
    const MainHud* hud = MainHud::Current();
    return hud && hud->globalSpellTarget != 0;
  };
  SelectionManager::services.clearGlobalSpellArmed = [] {
    if (MainHud* hud = MainHud::Current()) hud->globalSpellTarget = 0;
  };
  // These are copies of the two entries just assigned, so they have to follow them. Replacing the
  // selection manager's entries later would not change the mouse's.
  GameMouse::services.globalSpellArmed = SelectionManager::services.globalSpellArmed;
  GameMouse::services.disarmGlobalSpell = SelectionManager::services.clearGlobalSpellArmed;
  GameMouse::world.canCastSpell = [](int32_t spell) {
    return GlobalSpellManager::CanCast(spell, PlayerManager::GetLocalPlayerIndex());
  };

  // What the game mouse's cursor shows over the grid, the hero portraits
  // and the minimap.
  GameMouse::services.gridSlotAt = [](int32_t x, int32_t y, ObjectHandle& unit) {
    MainHud* hud = MainHud::Current();
    float fx = 0.0f, fy = 0.0f;
    InGameInterface::PixelFraction(x, y, fx, fy);
    // The HUD is tested first because the hit test takes it by reference.
    return hud && MinimapOrders::GridSlotHit(*hud, fx, fy, unit);
  };
  GameMouse::services.heroPortraitAt = [](int32_t x, int32_t y, int32_t& unitType, ObjectHandle& unit) {
    const MainHud* hud = MainHud::Current();
    const HeroPortraitPanel* panel = HeroPortraitPanel::Current();
    if (!hud || !panel) return false;
    float fx = 0.0f, fy = 0.0f;
    InGameInterface::PixelFraction(x, y, fx, fy);
    for (int32_t slot = 0; slot < MainHud::kHeroSlots; ++slot) {
      const UIWidget* w = panel->portrait[slot];
      // Written while slots are being tried, so after a false result it may hold the type of a
      // slot that was not hit. Callers may use it only when true is returned.
      unitType = hud->HeroSlot(slot);
      // Slots without a hero hold -1. Hidden and disabled portraits are passed over, so they never
      // catch the pointer.
      if (!w || w->hidden || w->disabled || unitType == -1 || !w->HitTest(fx, fy)) continue;
      const Unit* u = UnitManager::GetFirstUnitOfType(PlayerManager::GetLocalPlayerIndex(), unitType);
      // A portrait whose hero has no unit in the field still counts as hit: the type is given with
      // an empty handle.
      unit = u ? ObjectHandle(u->GetHandle()) : object_handle::kNone;
      return true;
    }
    return false;
  };
  GameMouse::services.minimapAt = [](int32_t x, int32_t y, bool& mapped, Z_Vector& point) {
    MainHud* hud = MainHud::Current();
    float fx = 0.0f, fy = 0.0f;
    InGameInterface::PixelFraction(x, y, fx, fy);
    // Off the minimap the result is false and neither output is written. On it the result is true,
    // and mapped tells whether the spot has a place in the world.
    if (!hud || !MinimapOrders::OnMinimap(*hud, fx, fy)) return false;
    float wx = 0.0f, wy = 0.0f, wz = 0.0f;
    mapped = MinimapOrders::MapPoint(*hud, fx, fy, wx, wy, wz);
    Z_Vector hit;
    // The height is taken from the walkable surface at that spot. If there is none, the height
    // from the map conversion stays.
    if (mapped && WalkableSurfaceManager::PickWalkableSurface(Z_Vector{wx, wy, 0.0f, 1.0f}, hit)) wz = hit.z;
    point = Z_Vector{wx, wy, wz, 1.0f};
    return true;
  };
  GameMouse::world.spellOnHero = [](int32_t spell, int32_t unitType) {
    const GlobalSpellTypeRecord* r = GlobalSpellManager::Record(spell);
    const UnitTypeRecord* t = GetUnitTypeRecord(unitType);
    // The spell must target units, the type must be a hero, and the local player must have one in
    // the field; a missing record fails the test.
    return r && r->targetsUnit && t && t->heroFlag &&
           UnitManager::GetFirstUnitOfType(PlayerManager::GetLocalPlayerIndex(), unitType) != nullptr;
  };

  // The minimap's orders and camera drag.
  MinimapOrders::Services& m = MinimapOrders::services;
  m.terrainHeight = [](float x, float y) {
    // The mouse's entry is looked up at call time, so it may be set later than this one; until
    // then the ground is taken as height 0. The button and tick entries below fall back in the
    // same way.
    return GameMouse::services.terrainHeight ? GameMouse::services.terrainHeight(x, y) : 0.0f;
  };
  m.alternateButtons = [] { return GameMouse::services.alternateButtons && GameMouse::services.alternateButtons(); };
  m.modifiers = [] { return Z_Input::GetModifierFlags(); };
  m.tickCount = [] { return GameMouse::services.tickCount ? GameMouse::services.tickCount() : 0u; };
  m.allySignal5 = [](float x, float y) { GameCommands::AddAllyMinimapSignal5Command(x, y); };
  m.allySignal6 = [](float x, float y) { GameCommands::AddAllyMinimapSignal6Command(x, y); };
  m.minimapToWorld = [](float fx, float fy, float& x, float& y) {
    // The conversion is tried only once a map is loaded; without one x and y stay as they were.
    return Minimap::Global().HasMap() && Minimap::Global().MinimapToWorld(fx, fy, x, y);
  };
  // As the HUD's own jumps: a camera following a unit lets go of it.
  m.cameraTarget = [](float x, float y) {
    GameCamera& camera = GameCamera::Instance();
    // Following is ended before the new target is set, so the followed unit does not pull the
    // camera back.
    camera.StopFollowing();
    camera.SetTarget(x, y);
  };
  m.walkableSurfaceUnder = [](float x, float y, float& z) {
    Z_Vector hit;
    // z is written only when a surface is found, so a caller's earlier height survives a miss.
    if (!WalkableSurfaceManager::PickWalkableSurface(Z_Vector{x, y, 0.0f, 1.0f}, hit)) return false;
    z = hit.z;
    return true;
  };
}
