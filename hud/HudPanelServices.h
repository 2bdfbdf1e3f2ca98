#pragma once
#include <cstdint>
#include <string>

#include "scene/ObjectHandle.h"

// What the selection info panel and the command buttons read of the battle
// and the game commands their clicks queue, installed by the shell. Every
// entry may be missing: a missing reader answers "nothing there", a missing
// command does nothing. Main thread only.
struct HudPanelServices {
  // ---- facts ----
  struct UnitFacts {
    int32_t owner = -1, type = -1;
    bool dead = false, worker = false;
    float health = 0.0f, maxHealth = 0.0f;
    uint32_t alertWord = 0;   // condition A
    bool conditionB = false;  // the unit's second condition flag
    int32_t portrait = -1;
    std::u16string name, title;
    int32_t kills = 0;
    int32_t rank = -1;  // the type's rank 0..3
    // Armour and attack with their bonuses, already combined by the game's rules.
    float armour = 0.0f, armourBonus = 0.0f, attack = 0.0f, attackBonus = 0.0f;
    // Heroes: experience within the current level; lastLevel shows a full bar.
    bool hero = false, lastLevel = false;
    float experience = 0.0f, levelStart = 0.0f, nextLevel = 0.0f;
    int32_t level = 0;
    // A spell-carrying type: its spell (-1 none), the instance's elapsed ms
    // (negative: the player has no instance) and the recharge seconds.
    int32_t spell = -1;
    float spellElapsedMs = -1.0f, spellRechargeSeconds = 0.0f;
    // Status icons in order: gear instances (kind 4), technique effects (1)
    // with their ids and images; conditions A and B are added by the panel.
    int32_t iconCount = 0;
    int32_t iconKind[14] = {}, iconId[14] = {}, iconImage[14] = {};
  };
  struct BuildingFacts {
    int32_t owner = -1, type = -1, state = 0;
    bool upgrading = false, activeTimer = false;
    int32_t portrait = -1;
    std::u16string name;
    float hitPoints = 0.0f, maxHitPoints = 0.0f, fraction = 0.0f;
    float armour = 0.0f;
    bool garrisonRoom = false;
    int32_t garrisonCount = 0;
    ObjectHandle garrison[4] = {object_handle::kNone, object_handle::kNone, object_handle::kNone,
                                object_handle::kNone};
    int32_t queueCount = 0;
    int32_t queuePortrait[7] = {-1, -1, -1, -1, -1, -1, -1};
    float progress = 0.0f;
    // Resource building: 1 the first work flag, 2 the second; 0 none.
    int32_t resourceFlag = 0;
    int32_t resourceSide = 1;  // the building type's side
    float resourceLeft = 0.0f;
    int32_t weapons = 0;  // 0, 1 or 2
    float damage1 = 0.0f, damage2 = 0.0f;
    bool catapult = false, catapultReady = false;
    ObjectHandle selfHandle = object_handle::kNone;
  };
  struct ObjectFacts {
    int32_t type = -1;
    bool dead = false, selectable = false;
    int32_t portrait = -1;
    std::u16string name, description;
    bool hasHitPoints = false;
    float hitPoints = 0.0f;
    int32_t maxHitPoints = 0;
    bool resourceKind0 = false;
    float amount = 0.0f;
    bool activation = false;  // the type's activation flag
    int32_t buttonImage = -1;
    int32_t gearType = -1;       // the battle gear its type gives; -1 none
    int32_t occupantOwner = -1;  // owner of its first occupant; -1 none
  };
  // One gear entry of a unit's or an object's gear list, as the command grid
  // shows it.
  struct GearFacts {
    int32_t slot = -1, gearType = -1;
    bool bought = false, enabled = true, active = false, ready = true, recharging = false;
    int32_t targetKind = -1;
    bool switchable = false, affordUse = true, affordPurchase = true, hasUseCost = false;
    int32_t useCost = 0, purchaseCost = 0;
    int32_t normalImage = -1, activeImage = -1;
    bool toggle = false;  // its definition lets an active gear be switched off
    uint32_t wipe = 0;    // the clock wipe running over its button; 0 none
  };

  bool (*unit)(ObjectHandle unit, UnitFacts& out) = nullptr;
  bool (*building)(ObjectHandle building, BuildingFacts& out) = nullptr;
  bool (*object)(ObjectHandle object, ObjectFacts& out) = nullptr;
  // The unit's gear entries (at most max), carriers chosen as the grid does.
  int32_t (*unitGear)(ObjectHandle unit, GearFacts* out, int32_t max) = nullptr;
  // The first entry of the object's gear list (false without one).
  bool (*objectGear)(ObjectHandle object, GearFacts& out) = nullptr;
  bool (*allied)(int32_t a, int32_t b) = nullptr;
  bool (*enemies)(int32_t a, int32_t b) = nullptr;
  // The game parameters' health thresholds in percent.
  int32_t (*lowHealthPercent)() = nullptr;
  int32_t (*mediumHealthPercent)() = nullptr;
  // The pulse alpha of the alert colours: 0 units, 1 buildings.
  float (*pulse)(int32_t which) = nullptr;
  // A text of the HUD's text table (8136, 8414) or an interface-text record.
  std::u16string (*text)(int32_t id) = nullptr;
  int32_t (*unitPortrait)(int32_t unitType) = nullptr;
  int32_t (*buildingPortrait)(int32_t buildingType) = nullptr;
  int32_t (*techniqueImage)(int32_t technique) = nullptr;
  // The side's build menu slot {kind, id} (side 1 or 2).
  void (*buildMenu)(int32_t side, int32_t slot, int32_t& kind, int32_t& id) = nullptr;
  bool (*canBuildBuildingType)(int32_t type, int32_t player) = nullptr;
  bool (*replayPlaying)() = nullptr;
  bool (*ownershipSwitch)() = nullptr;  // the command ownership switch
  // The special hero is lost: its commands are greyed.
  bool (*heroCommandsDisabled)(int32_t player) = nullptr;

  // ---- the building command table ----
  void (*command)(int32_t buildingType, int32_t slot, int32_t& kind, int32_t& id) = nullptr;
  void (*removeCommand)(int32_t buildingType, int32_t kind, int32_t id) = nullptr;
  void (*setCommandIfFree)(int32_t buildingType, int32_t slot, int32_t kind, int32_t id) = nullptr;
  // Training.
  bool (*unitTypeEnabled)(int32_t unitType, int32_t player) = nullptr;  // both enabled sets
  // 0: the unique-unit rule allows it; else the reason (1 hero slot, 2 alive
  // or queued, 3 re-training time).
  int32_t (*uniqueUnitBar)(int32_t unitType, int32_t player) = nullptr;
  bool (*canTrain)(int32_t unitType, int32_t player) = nullptr;
  bool (*trainsAt)(int32_t buildingType, int32_t unitType) = nullptr;
  // Techniques.
  bool (*ownsTechnique)(int32_t player, int32_t technique) = nullptr;
  int32_t (*techniqueSuccessor)(int32_t technique) = nullptr;  // -1 none
  int32_t (*techniqueSlot)(int32_t technique) = nullptr;
  int32_t (*techniqueRequiredLevel)(int32_t technique) = nullptr;
  bool (*techniqueDisabled)(int32_t technique) = nullptr;
  int32_t (*techniquesInResearch)(int32_t player, int32_t technique) = nullptr;
  bool (*canResearch)(int32_t technique, int32_t player) = nullptr;
  // The player's techniques that name an indicator slot (at most max).
  int32_t (*indicators)(int32_t player, int32_t* slots, int32_t* images, int32_t max) = nullptr;
  // Upgrades.
  int32_t (*upgradeTarget)(int32_t buildingType) = nullptr;  // -1 none
  bool (*upgradeQueued)(ObjectHandle building) = nullptr;
  // Global spells.
  bool (*spellsEnabled)() = nullptr;
  bool (*spellEnabled)(int32_t spell, int32_t player) = nullptr;
  bool (*canCastSpell)(int32_t spell, int32_t player) = nullptr;
  int32_t (*spellCost)(int32_t spell) = nullptr;  // power units
  int32_t (*powerUnits)(int32_t player) = nullptr;

  // ---- commands ----
  void (*produce)(ObjectHandle building, int32_t entryKind, int32_t id, uint32_t modifiers) = nullptr;
  void (*cancelProduction)(ObjectHandle building, int32_t entry) = nullptr;
  // entry -1: every garrisoned unit.
  void (*ungarrison)(ObjectHandle building, int32_t entry) = nullptr;
  void (*standGround)(uint32_t modifiers) = nullptr;
  void (*setCommandMode)(bool on) = nullptr;  // flips the order queue mode's command
  // Battle gear of the selected units of the current type.
  void (*purchaseGear)(int32_t gearType) = nullptr;
  void (*toggleGear)(int32_t gearType, bool activate, uint32_t modifiers) = nullptr;
  // The gear's range preview and its mode-9 target checker.
  void (*gearRangePreview)(int32_t gearType, bool show) = nullptr;
  const void* (*gearChecker)(int32_t gearType) = nullptr;
  void (*activateObjectGear)(ObjectHandle object) = nullptr;
  // The same for the gear the object carries: its range preview, and the
  // mode-9 checker that aims it.
  void (*objectGearRangePreview)(ObjectHandle object, int32_t gearType, bool show) = nullptr;
  const void* (*objectGearChecker)(ObjectHandle object, int32_t gearType) = nullptr;
  // The replay clock: speed factor (below 0: kept) and paused flag.
  void (*replaySpeed)(float factor, bool paused) = nullptr;
  // The first selected unit's acknowledgement speech.
  void (*acknowledge)(ObjectHandle unit) = nullptr;
  // The camera follows the unit (none: the follow ends).
  void (*followUnit)(ObjectHandle unit) = nullptr;
  // The common buttons the front end takes: 0 menu, 1 mission log, 2 chat.
  void (*commonButton)(int32_t control) = nullptr;
};
