// The HUD's half of the tooltips: what the pointer rests on, decided once a
// frame, becomes a request to the tooltip window.
#include <algorithm>

#include "control/GameMouse.h"
#include "control/SelectionManager.h"
#include "hud/CommandButtons.h"
#include "hud/HudPanelServices.h"
#include "hud/InGameInterface.h"
#include "hud/MainHud.h"
#include "hud/SelectionInfoPanel.h"
#include "hud/TooltipWindow.h"
#include "ui/UIWidget.h"

namespace {

using Panel = HudPanelServices;

// The tooltip functions read units, buildings, objects and commands through this one table, shared
// with the selection panel. Its entries may be null, so each is tested before its call and a
// missing one counts as no answer. UpdateHoverTooltip drives them once a frame: the fixed buttons
// are tried first, then one function chosen by the selection kind, and the first control under the
// pointer settles the result, even when that result is no tooltip.
Panel& P() { return SelectionInfoPanel::services; }

constexpr int32_t kFirstCommandButton = 35;
constexpr int32_t kCommandButtons = 12;
constexpr int32_t kFirstBuildMenuButton = 103;
constexpr int32_t kBuildMenuButtons = 16;
constexpr int32_t kFirstStatusIcon = 75;
constexpr int32_t kStatusIcons = 14;
constexpr int32_t kRankIcon = 2042;
// The same control as the first build menu button: the selection kind decides which meaning
// applies, workers or an object.
constexpr int32_t kObjectButton = 103;
// The unit type whose button 35 places building type 1.
constexpr int32_t kPlacerUnitType = 50;
constexpr int32_t kMaxGear = 16;

// The fixed buttons in the order they are tested: control, text kind, and
// whether the button must be enabled.
struct FixedButton {
  int32_t control, kind;
  bool needsEnabled;
};
constexpr FixedButton kFixedButtons[] = {{28, 17, false}, {32, 18, false}, {31, 19, false},
                                         {2, 12, true},   {34, 22, false}, {1, 14, true},
                                         {0, 13, true},   {33, 21, false}, {1935, 20, false}};

// The unit buttons of workers and units: control and text kind.
constexpr int32_t kUnitButtonKinds[][2] = {{43, 0}, {44, 1}, {45, 2}, {46, 4}};

// -1 means no local player. Code that compares an owner with it also requires a value of at least
// 0, so -1 on both sides never counts as owned.
int32_t Local() { return MainHud::services.localPlayer ? MainHud::services.localPlayer() : -1; }

// A control the pointer is over (shown controls only: a hidden one is not there).
bool Over(const MainHud& hud, int32_t id, float x, float y) {
  const UIWidget* w = hud.Control(id);
  return w && !w->hidden && w->HitTest(x, y);
}

bool UnitOf(ObjectHandle h, Panel::UnitFacts& out) {
  return h != object_handle::kNone && P().unit && P().unit(h, out);
}

// The first selected unit of the current type stands for the whole selection when gear and
// abilities are looked up; none when no selected unit has that type.
ObjectHandle CurrentTypeUnit() {
  const int32_t type = SelectionManager::CurrentType();
  for (uint32_t i = 0; i < SelectionManager::SelectionCount(); ++i) {
    const ObjectHandle h = SelectionManager::SelectedUnit(i);
    Panel::UnitFacts u;
    if (UnitOf(h, u) && u.type == type) return h;
  }
  return object_handle::kNone;
}

// Controls 43 to 46 are also command slots 8 to 11 (35 + 8 = 43). Callers run this before the gear
// test, so the fixed texts win on those buttons.
bool UnitButtons(const MainHud& hud, TooltipWindow& tip, float x, float y) {
  for (const auto& b : kUnitButtonKinds)
    if (Over(hud, b[0], x, y)) {
      tip.ShowText(b[1]);
      return true;
    }
  return false;
}

// A unit's battle gear on its buttons and its abilities with a button slot.
bool GearAndAbilities(const MainHud& hud, TooltipWindow& tip, ObjectHandle unit, float x, float y) {
  Panel::GearFacts gear[kMaxGear];
  // The count comes from the service and bounds the loop over a local array, so it is held to
  // 0..16.
  const int32_t n = P().unitGear ? std::clamp(P().unitGear(unit, gear, kMaxGear), 0, kMaxGear) : 0;
  for (int32_t i = 0; i < n; ++i) {
    const Panel::GearFacts& g = gear[i];
    // Gear without a button has a slot outside 0..11 and is passed over; slot 3 is tested on
    // control 38.
    if (g.slot < 0 || g.slot >= kCommandButtons || !Over(hud, kFirstCommandButton + g.slot, x, y)) continue;
    // One that can be used shows its use costs when it has them; one still
    // to buy its purchase costs.
    if (g.bought) tip.ShowBattleGear(g.gearType, false, g.hasUseCost);
    else tip.ShowBattleGear(g.gearType, true, false);
    return true;
  }
  const TooltipWindow::Services& t = TooltipWindow::services;
  int32_t slots[kCommandButtons], techniques[kCommandButtons];
  // The two arrays run in parallel: slots[i] is the button of techniques[i].
  const int32_t count = t.abilities ? std::clamp(t.abilities(unit, slots, techniques, kCommandButtons), 0,
                                                 kCommandButtons)
                                    : 0;
  for (int32_t i = 0; i < count; ++i) {
    if (slots[i] < 0 || slots[i] >= kCommandButtons) continue;
    // Gear was tested first, so an ability is reached only on a button that no gear has claimed.
    if (Over(hud, kFirstCommandButton + slots[i], x, y)) {
      tip.ShowTechnique(techniques[i], false);
      return true;
    }
  }
  // False lets UnitTooltip go on to the status icons.
  return false;
}

// The first selected unit's status icons with their entries.
void StatusIcons(const MainHud& hud, TooltipWindow& tip, float x, float y) {
  Panel::UnitFacts first;
  // Ownership is judged by the first selected unit alone, whatever else is selected.
  const bool own = UnitOf(SelectionManager::SelectedUnit(0), first) && first.owner == Local() && first.owner >= 0;
  for (int32_t i = 0; i < kStatusIcons; ++i) {
    if (!Over(hud, kFirstStatusIcon + i, x, y)) continue;
    // Icon entry and control share an index: control 77 is entry 2.
    const SelectionInfoPanel::StatusIcon& icon = SelectionInfoPanel::statusIcons[i];
    // Kinds 4 and 0 are explained for any player's unit, kinds 1 to 3 only for the local player's
    // own.
    switch (icon.kind) {
      case 4: tip.ShowBattleGearDefinition(icon.id); break;
      case 0: tip.ShowTechnique(icon.id, true); break;
      case 1: if (own) tip.ShowPlaceOfPowerEffect(icon.id); break;
      case 2: if (own) tip.ShowText(25); break;
      case 3: if (own) tip.ShowText(26); break;
      default: break;
    }
    return;
  }
}

void BuildingTooltip(const MainHud& hud, TooltipWindow& tip, float x, float y) {
  Panel::BuildingFacts b;
  const int32_t local = Local();
  const ObjectHandle h = SelectionManager::SelectedBuilding();
  // Another player's building gives no command tooltips, nor does any building while there is no
  // local player.
  if (h == object_handle::kNone || !P().building || !P().building(h, b) || b.owner != local || local < 0) return;
  // State 0 is a building not yet complete.
  const bool usable = b.state != 0 && !b.upgrading;
  const TooltipWindow::Services& t = TooltipWindow::services;
  for (int32_t slot = 0; slot < kCommandButtons; ++slot) {
    if (!Over(hud, kFirstCommandButton + slot, x, y)) continue;
    int32_t kind = -1, id = -1;
    if (P().command) P().command(b.type, slot, kind, id);
    // Kinds 5 and 6 are left out of this list, so their texts show even during construction or an
    // upgrade.
    const bool needsUsable = kind == 7 || kind == 8 || kind == 9 || kind == 1 || kind == 2 || kind == 10 ||
                             kind == 11 || kind == 4;
    if (needsUsable && !usable) return;
    switch (kind) {
      case 5: {
        TooltipWindow::Sheet sheet;
        const bool workFlag = t.sheet && t.sheet(TooltipPanel::kBuildingType, b.type, local, sheet) && sheet.workFlag;
        // A type with the work flag shows the text only while its garrison is above 0. A type
        // without the flag, or without a sheet, shows it always.
        if (!workFlag || b.garrisonCount > 0) tip.ShowText(9);
        break;
      }
      case 6: tip.ShowText(10); break;
      case 7: tip.ShowText(8); break;
      case 8: tip.ShowText(24); break;
      case 9: tip.ShowText(23); break;
      case 1: {
        const bool allowed = P().unitTypeEnabled && P().unitTypeEnabled(id, local);
        // Both the player's permission and the tech level must hold; without the permission
        // service nothing is shown.
        if (!allowed || !MainHud::MeetsUnitTechLevel(id)) break;
        TooltipWindow::Sheet sheet;
        // A type without a record is recorded as asked, with nothing filled.
        const bool hero = t.sheet && t.sheet(TooltipPanel::kUnitType, id, local, sheet) && sheet.hero;
        if (hero) tip.ShowHeroType(id);
        else tip.ShowUnitType(id);
        break;
      }
      case 2: {
        const int32_t level = MainHud::services.playerTechLevel ? MainHud::services.playerTechLevel(local) : 0;
        const int32_t needed = P().techniqueRequiredLevel ? P().techniqueRequiredLevel(id) : 0;
        const bool owned = P().ownsTechnique && P().ownsTechnique(local, id);
        const bool blocked = P().techniqueDisabled && P().techniqueDisabled(id);
        // At level 2 a technique that needs level 3 shows nothing, and neither does one already
        // owned or disabled. Without the level services both values are 0 and the level test
        // passes.
        if (needed <= level && !owned && !blocked) tip.ShowTechnique(id, true);
        break;
      }
      case 10: tip.ShowTechnique(39, false); break;
      case 11: tip.ShowTechnique(10, false); break;
      case 4:
        if (MainHud::MeetsBuildingTechLevel(id)) tip.ShowBuildingType(id, false);
        break;
      default: break;
    }
    // The slot under the pointer has been handled, shown or not, so later slots are not tried.
    return;
  }
}

void WorkerTooltip(const MainHud& hud, TooltipWindow& tip, float x, float y) {
  if (UnitButtons(hud, tip, x, y)) return;
  if (Over(hud, 42, x, y)) {
    tip.ShowText(7);
    return;
  }
  for (int32_t slot = 0; slot < kBuildMenuButtons; ++slot) {
    const int32_t control = kFirstBuildMenuButton + slot;
    if (!Over(hud, control, x, y)) continue;
    int32_t kind = -1, id = -1;
    // The menu entry depends on the HUD's side and the slot, not on which worker is selected.
    if (P().buildMenu) P().buildMenu(hud.Side(), slot, kind, id);
    const UIWidget* w = hud.Control(control);
    // A disabled button, or an entry of another kind, stays without a tooltip, and the return
    // below keeps the status icons from answering instead.
    if (kind == 3 && w && !w->disabled) tip.ShowBuildingType(id, false);
    return;
  }
  StatusIcons(hud, tip, x, y);
}

void UnitTooltip(const MainHud& hud, TooltipWindow& tip, float x, float y) {
  if (UnitButtons(hud, tip, x, y)) return;
  if (Over(hud, kRankIcon, x, y)) {
    tip.ShowRank(hud.Side());
    return;
  }
  const ObjectHandle unit = CurrentTypeUnit();
  Panel::UnitFacts u;
  if (UnitOf(unit, u)) {
    // Tested before the gear, so button 35 of this type names the building it places whoever owns
    // the unit.
    if (u.type == kPlacerUnitType && Over(hud, kFirstCommandButton, x, y)) {
      tip.ShowBuildingType(1, false);
      return;
    }
    // Only own units explain gear and abilities; for others the code falls through to the status
    // icons.
    if (u.owner == Local() && u.owner >= 0 && GearAndAbilities(hud, tip, unit, x, y)) return;
  }
  StatusIcons(hud, tip, x, y);
}

void GroupTooltip(const MainHud& hud, TooltipWindow& tip, float x, float y) {
  if (UnitButtons(hud, tip, x, y)) return;
  const ObjectHandle unit = CurrentTypeUnit();
  Panel::UnitFacts u;
  // The result is dropped because a mixed group has no status icons to try next.
  if (UnitOf(unit, u) && u.owner == Local() && u.owner >= 0) GearAndAbilities(hud, tip, unit, x, y);
}

void SpellTooltip(const MainHud& hud, TooltipWindow& tip, float x, float y) {
  const int32_t local = Local();
  // Only the first five command buttons, controls 35 to 39, carry spells; which spell each holds
  // depends on the side.
  for (int32_t i = 0; i < 5; ++i) {
    if (!Over(hud, kFirstCommandButton + i, x, y)) continue;
    const int32_t spell = CommandButtons::SpellOf(hud.Side(), i);
    if (P().spellEnabled && P().spellEnabled(spell, local)) tip.ShowGlobalSpell(spell);
    return;
  }
}

void ObjectTooltip(const MainHud& hud, TooltipWindow& tip, float x, float y) {
  if (!Over(hud, kObjectButton, x, y)) return;
  Panel::ObjectFacts o;
  const ObjectHandle h = SelectionManager::SelectedObject();
  if (h != object_handle::kNone && P().object && P().object(h, o)) tip.ShowObjectType(o.type);
}

}  // namespace

bool MainHud::TooltipForCommonButtons(TooltipWindow& tooltip, float x, float y) {
  for (const FixedButton& b : kFixedButtons) {
    const UIWidget* w = Control(b.control);
    if (!w || w->hidden || !w->HitTest(x, y)) continue;
    // A disabled button that needs to be enabled is passed over rather than ending the search, so
    // a later button or the selection's own controls can still answer.
    if (b.needsEnabled && w->disabled) continue;
    tooltip.ShowText(b.kind);
    return true;
  }
  return false;
}

void MainHud::UpdateHoverTooltip() {
  if (services.replayPlaying && services.replayPlaying()) return;
  if (GameMouse::IsDragging() || GameMouse::IsMiddleDragging()) return;
  TooltipWindow* tip = TooltipWindow::Current();
  if (!tip) return;
  // The step and Show come before the recipients and pause tests, so they still run in those
  // frames, only without a request. Replays and drags leave earlier and skip them.
  TooltipWindow::Step();
  tip->Show();
  UIScreen* recipients =
      InGameInterface::services.chatRecipients ? InGameInterface::services.chatRecipients() : nullptr;
  if (recipients && !recipients->IsHidden()) return;
  if (services.paused && services.paused()) return;
  float x = 0.0f, y = 0.0f;
  // The position is a fraction of the screen, the unit in which the controls are hit-tested.
  InGameInterface::GetMouseFraction(x, y);
  // A fixed button ends the frame's search, so the selection functions cannot replace its request.
  if (TooltipForCommonButtons(*tip, x, y)) return;
  switch (SelectionManager::GetSelectionKind()) {
    case SelectionKind::kBuilding: BuildingTooltip(*this, *tip, x, y); break;
    case SelectionKind::kWorkers: WorkerTooltip(*this, *tip, x, y); break;
    case SelectionKind::kOneUnit: UnitTooltip(*this, *tip, x, y); break;
    case SelectionKind::kUnits: GroupTooltip(*this, *tip, x, y); break;
    case SelectionKind::kGlobalSpell: SpellTooltip(*this, *tip, x, y); break;
    case SelectionKind::kObject: ObjectTooltip(*this, *tip, x, y); break;
    default: break;
  }
}
