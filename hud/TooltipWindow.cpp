/*
 * Turns per-frame tooltip requests into a delayed show and hide of two panels. A Show call sets
 * requested and, once visible is set, fills one panel. UpdateHover then consumes that flag,
 * advances the timers and hides both panels, so a tooltip stays on screen by being filled again
 * after each update. The static steps act on the window held in current.
 */
#include "hud/TooltipWindow.h"

#include "foundation/TimeUtil.h"

TooltipWindow::Services TooltipWindow::services;
TooltipWindow* TooltipWindow::current = nullptr;

TooltipWindow::TooltipWindow() {
  if (!current) current = this;
}

TooltipWindow::~TooltipWindow() {
  if (current == this) current = nullptr;
}

bool TooltipWindow::Create(int32_t index) {
  if (!UIScreen::Create(index)) return false;
  // The tooltips take no mouse and no keys: the HUD under them does.
  interactive = false;
  // A definition without the panels' controls still makes the window: its
  // panels stay unbound and show nothing.
  panels[0].Bind(*this, 0);
  panels[1].Bind(*this, 1);
  panels[0].HideAll();
  panels[1].HideAll();
  // Side 1 until the controller gives the console's side.
  SetSide(1);
  // Claims the pointer if the window that held it at construction has since been destroyed.
  if (!current) current = this;
  return true;
}

void TooltipWindow::Release() { UIScreen::Release(); }

void TooltipWindow::SetSide(int32_t side) {
  panels[0].SetSide(side);
  panels[1].SetSide(side);
}

void TooltipWindow::UpdateHover() {
  const uint32_t now = services.tickCount ? services.tickCount() : 0;
  if (requested) {
    // A request during the hide delay cancels it, so short gaps never add up.
    hideSince = 0;
    if (!visible) {
      // Zero means not started. The comparison is strict: 1000 elapsed ticks still wait, 1001
      // show.
      if (showSince == 0) showSince = now;
      if (ElapsedTicks(now, showSince) > kShowDelay) visible = 1;
    }
  } else {
    // One update without a request restarts the whole show delay.
    showSince = 0;
    if (visible) {
      if (hideSince == 0) hideSince = now;
      if (ElapsedTicks(now, hideSince) > kHideDelay) visible = 0;
    }
  }
  requested = 0;
  panels[0].HideAll();
  panels[1].HideAll();
}

void TooltipWindow::Step() {
  if (current) current->UpdateHover();
}

void TooltipWindow::StepWithoutRequest() {
  if (!current) return;
  // Dropping the request first forces the hide branch: the panels vanish at once, while visible
  // lasts until the hide delay has passed.
  current->requested = 0;
  current->UpdateHover();
}

void TooltipWindow::ShowText(int32_t kind) {
  requested = 1;
  if (!visible || kind < 0 || kind >= TooltipPanel::kTextKinds) return;
  // Kinds 11 to 22 use panel 0; 10 and 23 already fall to panel 1.
  panels[kind >= 11 && kind <= 22 ? 0 : 1].FillText(kind);
}

void TooltipWindow::ShowTechnique(int32_t technique, bool withCosts) {
  requested = 1;
  if (visible) panels[1].FillTechnique(technique, withCosts);
}

void TooltipWindow::ShowPlaceOfPowerEffect(int32_t entry) {
  requested = 1;
  if (visible) panels[1].FillPlaceOfPowerEffect(entry);
}

void TooltipWindow::ShowBattleGearDefinition(int32_t definition) {
  requested = 1;
  if (visible) panels[1].FillBattleGearDefinition(definition);
}

void TooltipWindow::ShowGlobalSpell(int32_t spell) {
  requested = 1;
  if (visible) panels[1].FillGlobalSpell(spell);
}

void TooltipWindow::ShowBattleGear(int32_t gearType, bool flagA, bool flagB) {
  requested = 1;
  if (!visible) return;
  // A type kept out of tooltips shows nothing.
  Sheet sheet;
  // The request is already marked, so a hidden type still keeps the hover alive. A failed lookup
  // goes on to the fill.
  if (services.sheet && services.sheet(TooltipPanel::kBattleGear, gearType, -1, sheet) && sheet.hiddenFromTooltips)
    return;
  panels[1].FillBattleGear(gearType, flagA, flagB);
}

void TooltipWindow::ShowObjectType(int32_t objectType) {
  requested = 1;
  if (visible) panels[1].FillObjectType(objectType);
}

void TooltipWindow::ShowBuildingType(int32_t buildingType, bool panelZero) {
  requested = 1;
  if (visible) panels[panelZero ? 0 : 1].FillBuildingType(buildingType);
}

void TooltipWindow::ShowRank(int32_t hudSide) {
  requested = 1;
  if (visible) panels[1].FillRank(hudSide);
}

void TooltipWindow::ShowUnitType(int32_t unitType) {
  requested = 1;
  if (visible) panels[1].FillUnitType(unitType);
}

void TooltipWindow::ShowHeroType(int32_t unitType) {
  requested = 1;
  if (visible) panels[1].FillHeroType(unitType);
}
