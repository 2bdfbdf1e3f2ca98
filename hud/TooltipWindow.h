#pragma once
#include <cstdint>
#include <string>

#include "hud/TooltipPanel.h"
#include "scene/ObjectHandle.h"
#include "ui/UIScreen.h"

// The battle's tooltip window: two tooltip panels and the hover timer. The
// HUD asks every frame for the tooltip of what the pointer rests on; the
// window shows it once the same hover has lasted more than kShowDelay ms and
// hides it once no request came for more than kHideDelay ms. While shown,
// every request rebuilds its panel, so the costs follow the resources live.
class TooltipWindow : public UIScreen {
 public:
  static constexpr int32_t kDefinition = 10;
  static constexpr uint32_t kShowDelay = 1000;
  static constexpr uint32_t kHideDelay = 250;

  // What a tooltip shows of a subject, read from its record by the battle.
  struct Sheet {
    std::u16string name, description;
    int32_t cost[3] = {0, 0, 0};  // food, ore, power
    int32_t population = 0;
    int32_t prerequisites[3] = {-1, -1, -1};
    // Battle gear: its second cost triple (cost holds the first), its time
    // value in seconds, and whether its type stays out of tooltips.
    bool hiddenFromTooltips = false;
    int32_t secondCost[3] = {0, 0, 0};
    float time = 0.0f;
    // Unit types: the hero flag; building types: work flag A.
    bool hero = false, workFlag = false;
  };
  struct PlayerFacts {
    int32_t food = 0, ore = 0, power = 0, populationLimit = 0, populationUsed = 0;
  };
  // What the window reads of the battle, installed by the shell. A missing
  // entry answers "nothing": no tick (0), no player, no record, empty text.
  struct Services {
    uint32_t (*tickCount)() = nullptr;
    int32_t (*localPlayer)() = nullptr;  // -1 none
    bool (*player)(int32_t player, PlayerFacts& out) = nullptr;
    // The sheet of a subject by TooltipPanel content kind; false when the
    // record is absent (beyond its table or not present). The player's own
    // costs where they differ from the record's.
    bool (*sheet)(int32_t kind, int32_t id, int32_t player, Sheet& out) = nullptr;
    bool (*ownsBuildingType)(int32_t player, int32_t type) = nullptr;
    // The count the unit manager keeps for the player and unit type (0 none).
    int32_t (*keptCount)(int32_t player, int32_t unitType) = nullptr;
    // The text of an interface-text record.
    std::u16string (*interfaceText)(int32_t record) = nullptr;
    // A unit's abilities that stand on a command button: their button slots
    // and techniques, at most max; the count.
    int32_t (*abilities)(ObjectHandle unit, int32_t* slots, int32_t* techniques, int32_t max) = nullptr;
  };
  static Services services;

  // The window the HUD asks (null while none exists).
  static TooltipWindow* Current() { return current; }

  TooltipWindow();
  ~TooltipWindow() override;
  // The base build, then both panels bound.
  bool Create(int32_t index) override;
  void Release() override;

  // Both panels' side looks (1 or 2).
  void SetSide(int32_t side);
  // The hover timer, once a frame: see the class comment. Hides every
  // control of both panels; the requests later in the frame show them again.
  void UpdateHover();
  // UpdateHover when the window exists.
  static void Step();
  // A step as if nothing had been asked since the last one: no tooltip
  // stays up over a menu the HUD opens.
  static void StepWithoutRequest();

  // The show requests: each marks this frame as hovering and, while the
  // window is visible, fills its panel.
  void ShowText(int32_t kind);
  void ShowTechnique(int32_t technique, bool withCosts);
  void ShowPlaceOfPowerEffect(int32_t entry);
  void ShowBattleGearDefinition(int32_t definition);
  void ShowGlobalSpell(int32_t spell);
  void ShowBattleGear(int32_t gearType, bool flagA, bool flagB);
  void ShowObjectType(int32_t objectType);
  void ShowBuildingType(int32_t buildingType, bool panelZero);
  void ShowRank(int32_t hudSide);
  void ShowUnitType(int32_t unitType);
  void ShowHeroType(int32_t unitType);

  TooltipPanel panels[2];
  uint8_t requested = 0;
  uint8_t visible = 0;
  uint32_t showSince = 0;
  uint32_t hideSince = 0;

 private:
  static TooltipWindow* current;
};
