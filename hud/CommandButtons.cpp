/*
 * Shows and handles the HUD's twelve command buttons, controls 35 to 46, for whatever is selected.
 * Refresh hides them all and then lets one Show method, chosen by the selection kind, bring back
 * those that apply; OnCommand sends input to the matching Handle method by the same kind. The
 * handlers look up the selection and its facts again instead of relying on what was drawn, because
 * either may have changed since. Game state is reached through optional service callbacks that are
 * tested before use, so a missing one usually leaves a button hidden, greyed or without effect.
 * The shown bytes and the cost preview flag are static state shared with the rest of the HUD.
 */
#include "hud/CommandButtons.h"

#include <algorithm>

#include "control/CursorSet.h"
#include "control/GameMouse.h"
#include "control/SelectionManager.h"
#include "hud/MainHud.h"
#include "hud/SelectionInfoPanel.h"
#include "hud/TooltipWindow.h"
#include "render/Z_Rasterizer.h"
#include "ui/ClockWipeManager.h"
#include "ui/UIButton.h"
#include "ui/UIImage.h"
#include "ui/UILabel.h"
#include "ui/UIWidget.h"

// Entry i belongs to control 35 + i; Refresh zeroes them and ShowButton sets them.
uint8_t CommandButtons::shownButtons[12] = {};
// 1 while the power pips show a price instead of the player's power; the leave handlers clear it
// after restoring the pips.
uint8_t CommandButtons::costPreview = 0;
// Nonzero greys the unit training buttons, whatever the heroCommandsDisabled service says.
uint8_t CommandButtons::heroCommandsLost = 0;

namespace {

using Services = HudPanelServices;
using Gear = HudPanelServices::GearFacts;
constexpr int32_t kFirstButton = 35, kButtons = 12;
// Equals the number of entries in kQueueIcons, because the cancel loop indexes that table up to
// this limit.
constexpr int32_t kMaxQueue = 7;
constexpr int32_t kChainSteps = 70;
constexpr int32_t kMaxGear = 16;
// Units of this type use button 35 to place building type 1 instead of for gear.
constexpr int32_t kPlacerUnitType = 50;
// The recharge wipe's shade: black at 60 % over the part of the button whose
// time is still to run.
constexpr uint32_t kGearWipeShade = 0x99000000u;

// The unit buttons' images (work, attack, stand ground, guard, patrol) by side.
struct ButtonImage {
  int32_t button, side1, side2;
};
constexpr ButtonImage kUnitButtons[] = {{43, 310, 295}, {44, 317, 302}, {45, 312, 297}, {46, 314, 299}};
constexpr ButtonImage kWorkButton = {42, 313, 298};
// The spell panel: spell and image of buttons 35..39, side 1 then side 2.
constexpr int32_t kSpells[2][5][2] = {{{4, 1245}, {6, 1248}, {5, 1254}, {3, 1242}, {1, 1251}},
                                      {{7, 1233}, {8, 1230}, {2, 1239}, {9, 1236}, {0, 1227}}};
// Buttons 35 to 38, in the order HandleReplayButton reads them: normal speed, pause, 6 times, one
// sixth.
constexpr int32_t kReplayImages[4] = {22, 19, 18, 17};
// The position in this table is the queue position that gets cancelled. The ids have a gap after
// 50, so they cannot be computed from the position.
constexpr int32_t kQueueIcons[7] = {50, 52, 53, 54, 55, 56, 57};

Services& S() { return SelectionInfoPanel::services; }
int32_t Local() { return MainHud::services.localPlayer ? MainHud::services.localPlayer() : -1; }
bool Replay() { return S().replayPlaying && S().replayPlaying(); }

void SetImage(UIWidget* w, int32_t image) {
  // Buttons may be labels or images, so the type is tested at run time; null or another type is
  // ignored. The index is compared first to avoid setting the same image again.
  if (auto* label = dynamic_cast<UILabel*>(w)) {
    if (label->imageIndex != image) label->SetImageIndex(image);
  } else if (auto* picture = dynamic_cast<UIImage*>(w)) {
    if (picture->imageIndex != image) picture->SetImageIndex(image);
  }
}

void SetDisabledWhite(UIWidget* w) {
  if (!w) return;
  Z_Color c(0xFFFFFFFFu);
  // Keeps the alpha of the existing disabled colour and replaces only its tint, so a greyed button
  // shows its picture in its own colours. An alpha byte of 0x80 becomes 128 / 255, about 0.5.
  c.SetAlpha(float((w->disabledColor.argb >> 24) & 0xFFu) / 255.0f);
  w->SetDisabledColor(c);
}

// Showing a button: its image, the fade with the greyed flag, the shown byte.
void ShowButton(MainHud& hud, int32_t id, int32_t image, bool greyed) {
  SetImage(hud.Control(id), image);
  SelectionInfoPanel::FadeWidget(hud, hud.Control(id), true, greyed);
  if (id >= kFirstButton && id < kFirstButton + kButtons) CommandButtons::shownButtons[id - kFirstButton] = 1;
}

int32_t SideImage(const MainHud& hud, int32_t side1, int32_t side2) { return hud.Side() == 2 ? side2 : side1; }

// The first selected unit of the current sub-group type (none when none).
ObjectHandle CurrentTypeUnit() {
  // A selection may mix types. The first match in selection order stands for the whole sub-group,
  // and its gear decides what the buttons show.
  const int32_t type = SelectionManager::CurrentType();
  for (uint32_t i = 0; i < SelectionManager::SelectionCount(); ++i) {
    const ObjectHandle h = SelectionManager::SelectedUnit(i);
    Services::UnitFacts u;
    if (S().unit && S().unit(h, u) && u.type == type) return h;
  }
  return object_handle::kNone;
}

bool UnitOf(ObjectHandle h, Services::UnitFacts& out) {
  return h != object_handle::kNone && S().unit && S().unit(h, out);
}

bool BuildingOf(ObjectHandle h, Services::BuildingFacts& out) {
  return h != object_handle::kNone && S().building && S().building(h, out);
}

// The gear entry of a slot for the current type's unit.
bool GearInSlot(int32_t slot, Gear& out, ObjectHandle& unit) {
  // The unit is written even when the lookup then fails, so callers must go by the return value.
  unit = CurrentTypeUnit();
  if (unit == object_handle::kNone || !S().unitGear) return false;
  Gear list[kMaxGear];
  // The clamp keeps the loop inside the list should the service report more entries than the
  // buffer holds, or a negative count.
  const int32_t n = std::clamp(S().unitGear(unit, list, kMaxGear), 0, kMaxGear);
  for (int32_t i = 0; i < n; ++i)
    if (list[i].slot == slot) {
      out = list[i];
      return true;
    }
  return false;
}

bool HeroCommandsGreyed() {
  return CommandButtons::heroCommandsLost || (S().heroCommandsDisabled && S().heroCommandsDisabled(Local()));
}

}  // namespace

int32_t CommandButtons::SpellOf(int32_t side, int32_t i) {
  // Any side other than 2 uses the first row. Side 2 with i = 1 gives spell 8. Showing, previewing
  // and casting all go through this lookup, so a button casts the spell it pictures.
  return i >= 0 && i < 5 ? kSpells[side == 2 ? 1 : 0][i][0] : -1;
}
int32_t CommandButtons::SpellImageOf(int32_t side, int32_t i) {
  return i >= 0 && i < 5 ? kSpells[side == 2 ? 1 : 0][i][1] : -1;
}

void CommandButtons::Reset() {
  std::fill(std::begin(shownButtons), std::end(shownButtons), uint8_t(0));
  costPreview = 0;
  heroCommandsLost = 0;
}

// ---------------------------------------------------------------------------
// Availability

void CommandButtons::Refresh(MainHud& hud) {
  // The gear clock wipes drawn this frame are named afresh below.
  ClockWipeManager::Global().ClearShown();
  // The Show methods only add buttons, so anything left over from the previous selection has to be
  // hidden here first.
  for (int32_t i = 0; i < kButtons; ++i) {
    SelectionInfoPanel::FadeWidget(hud, hud.Control(kFirstButton + i), false);
    shownButtons[i] = 0;
  }
  // These four overlays belong to gear slots 0 to 3, at 1952 + slot.
  for (int32_t id = 1952; id <= 1955; ++id) SelectionInfoPanel::FadeWidget(hud, hud.Control(id), false);
  // During a replay the four speed buttons replace the commands of any selection.
  if (Replay()) {
    for (int32_t i = 0; i < 4; ++i) ShowButton(hud, kFirstButton + i, kReplayImages[i], false);
    return;
  }
  switch (SelectionManager::GetSelectionKind()) {
    case SelectionKind::kBuilding: ShowBuildingCommands(hud); break;
    case SelectionKind::kWorkers: ShowWorkerCommands(hud); break;
    case SelectionKind::kOneUnit:
    case SelectionKind::kUnits: ShowUnitCommands(hud); break;
    case SelectionKind::kGlobalSpell: ShowSpellCommands(hud); break;
    case SelectionKind::kObject: ShowObjectCommands(hud); break;
    default: break;
  }
}

// Follows the successors of a technique the player already owns and returns the first one not
// owned, or -1 when nothing can be offered. It also edits the command table of the building type
// as it goes. If 5 is owned, its successor 9 is not, and the level suffices, then 5 is removed, 9
// is put in its own slot if that is free, and 9 is returned. A technique not owned is returned at
// once with no edits.
int32_t CommandButtons::RunChainRule(int32_t buildingType, int32_t technique, int32_t player) {
  const int32_t level = MainHud::services.playerTechLevel ? MainHud::services.playerTechLevel(player) : 0;
  int32_t t = technique;
  int32_t seen[kChainSteps];
  int32_t steps = 0;
  const auto owns = [player](int32_t x) { return S().ownsTechnique && S().ownsTechnique(player, x); };
  while (owns(t)) {
    const int32_t s = S().techniqueSuccessor ? S().techniqueSuccessor(t) : -1;
    if (s == -1) break;
    // Successor links that run in a circle or go on without end stop here:
    // the walk never revisits a technique and never takes more than 70 steps.
    if (steps >= kChainSteps || std::find(seen, seen + steps, s) != seen + steps || s == technique) break;
    seen[steps++] = t;
    // Removed before the successor is placed, so that a successor using the same slot can find it
    // free. The 2 is the command kind for techniques, as in ShowBuildingCommands.
    if (S().removeCommand) S().removeCommand(buildingType, 2, t);
    const int32_t required = S().techniqueRequiredLevel ? S().techniqueRequiredLevel(s) : 0;
    const bool disabled = S().techniqueDisabled && S().techniqueDisabled(s);
    // Stopping here leaves t on the owned technique, so the result is -1 and the button stays
    // hidden until the level rises or the successor is enabled.
    if (level < required || disabled) break;
    if (S().setCommandIfFree && S().techniqueSlot) S().setCommandIfFree(buildingType, S().techniqueSlot(s), 2, s);
    t = s;
  }
  return owns(t) ? -1 : t;
}

void CommandButtons::ShowBuildingCommands(MainHud& hud) {
  const ObjectHandle h = SelectionManager::SelectedBuilding();
  Services::BuildingFacts b;
  const int32_t local = Local();
  // The second owner test matters when there is no local player: Local() is then -1 and would
  // match a building whose owner is -1.
  if (!BuildingOf(h, b) || b.owner != local || b.owner < 0) return;
  // Under state 0 or during an upgrade, only commands 5 and 6 below are still shown.
  const bool usable = b.state != 0 && !b.upgrading;
  const bool queueFull = b.queueCount >= kMaxQueue;
  const int32_t level = MainHud::services.playerTechLevel ? MainHud::services.playerTechLevel(local) : 0;
  for (int32_t slot = 0; slot < kButtons; ++slot) {
    int32_t kind = -1, id = -1;
    // Without an entry the kind stays -1, which matches no case and leaves the button hidden.
    if (S().command) S().command(b.type, slot, kind, id);
    const int32_t button = kFirstButton + slot;
    switch (kind) {
      case 1: {
        // Two levels of refusal: a unit whose tech level is not met or whose type is disabled is
        // not shown at all, while one barred just now (unique unit, full queue, cannot be trained,
        // hero commands off) is shown greyed.
        if (!usable || !MainHud::MeetsUnitTechLevel(id)) break;
        if (S().unitTypeEnabled && !S().unitTypeEnabled(id, local)) break;
        const bool barred = S().uniqueUnitBar && S().uniqueUnitBar(id, local) != 0;
        const bool greyed = barred || queueFull || !(S().canTrain && S().canTrain(id, local)) ||
                            !(S().trainsAt && S().trainsAt(b.type, id)) || HeroCommandsGreyed();
        ShowButton(hud, button, S().unitPortrait ? S().unitPortrait(id) : -1, greyed);
        break;
      }
      case 2: {
        if (!usable) break;
        const int32_t required = S().techniqueRequiredLevel ? S().techniqueRequiredLevel(id) : 0;
        // Checks only the technique named by the slot; RunChainRule applies the same test to each
        // successor it reaches.
        if (level < required || (S().techniqueDisabled && S().techniqueDisabled(id))) break;
        const int32_t t = RunChainRule(b.type, id, local);
        if (t < 0) break;
        // From here on t counts, not id: with id owned, the button shows and judges the successor.
        const bool greyed = (S().techniquesInResearch && S().techniquesInResearch(local, t) > 0) ||
                            !(S().canResearch && S().canResearch(t, local)) || queueFull;
        ShowButton(hud, button, S().techniqueImage ? S().techniqueImage(t) : -1, greyed);
        break;
      }
      case 4: {
        // The target comes from the building type, not from the command's id.
        // HandleBuildingCommand asks for it the same way.
        const int32_t target = S().upgradeTarget ? S().upgradeTarget(b.type) : -1;
        if (!usable || target < 0 || !MainHud::MeetsBuildingTechLevel(target)) break;
        const bool greyed = (S().upgradeQueued && S().upgradeQueued(h)) ||
                            !(S().canBuildBuildingType && S().canBuildBuildingType(target, local)) || queueFull;
        ShowButton(hud, button, S().buildingPortrait ? S().buildingPortrait(target) : -1, greyed);
        break;
      }
      case 5: ShowButton(hud, button, SideImage(hud, 316, 301), false); break;
      case 6: ShowButton(hud, button, SideImage(hud, 307, 292), false); break;
      case 7:
        // Stays visible but greyed while the garrison is empty.
        if (usable) ShowButton(hud, button, SideImage(hud, 308, 293), b.garrisonCount <= 0);
        break;
      case 8:
        if (usable && b.catapult) ShowButton(hud, button, 1260, !b.catapultReady);
        break;
      case 9:
        if (usable) ShowButton(hud, button, SideImage(hud, 310, 295), false);
        break;
      case 10:
      case 11:
        // Kind 10 appears only for side 2 and kind 11 only for side 1. Both are always greyed with
        // a white tint and have no case in HandleBuildingCommand, so they act as indicators.
        if (usable && hud.Side() == (kind == 10 ? 2 : 1)) {
          SetDisabledWhite(hud.Control(button));
          ShowButton(hud, button, kind == 10 ? 1018 : 1006, true);
        }
        break;
      default: break;
    }
  }
}

void CommandButtons::ShowWorkerCommands(MainHud& hud) {
  // The first selected worker speaks for the whole selection.
  const ObjectHandle first = SelectionManager::SelectedUnit(0);
  Services::UnitFacts u;
  if (!UnitOf(first, u)) return;
  // The owner is compared only while ownershipSwitch reports true; otherwise the buttons appear
  // for any owner.
  if (S().ownershipSwitch && S().ownershipSwitch() && u.owner != Local()) return;
  for (const ButtonImage& b : kUnitButtons) ShowButton(hud, b.button, SideImage(hud, b.side1, b.side2), false);
  ShowButton(hud, kWorkButton.button, SideImage(hud, kWorkButton.side1, kWorkButton.side2), false);
}

void CommandButtons::ShowUnitCommands(MainHud& hud) {
  const ObjectHandle unit = CurrentTypeUnit();
  Services::UnitFacts u;
  const int32_t local = Local();
  if (!UnitOf(unit, u) || u.owner != local) return;
  for (const ButtonImage& b : kUnitButtons) ShowButton(hud, b.button, SideImage(hud, b.side1, b.side2), false);
  // Button 35 offers building type 1 here, greyed when it cannot be built now. ActivateGearButton
  // starts the matching placement.
  if (u.type == kPlacerUnitType && MainHud::MeetsBuildingTechLevel(1))
    ShowButton(hud, 35, S().buildingPortrait ? S().buildingPortrait(1) : -1,
               !(S().canBuildBuildingType && S().canBuildBuildingType(1, local)));
  Gear list[kMaxGear];
  const int32_t n = S().unitGear ? std::clamp(S().unitGear(unit, list, kMaxGear), 0, kMaxGear) : 0;
  for (int32_t i = 0; i < n; ++i) {
    const Gear& g = list[i];
    // Gear with a slot outside 0..11 has no button, and the index would run past shownButtons.
    if (g.slot < 0 || g.slot >= kButtons) continue;
    const int32_t button = kFirstButton + g.slot;
    UIWidget* w = hud.Control(button);
    // Only the first four gear slots have an overlay widget; later slots must cope with null.
    UIWidget* overlay = g.slot < 4 ? hud.Control(1952 + g.slot) : nullptr;
    shownButtons[g.slot] = 1;
    // Refresh cleared the shown wipes, so each wipe that should still be drawn has to be named
    // again on every refresh.
    if (g.wipe != 0 && !hud.IsHidden()) ClockWipeManager::Global().Show(g.wipe);
    int32_t image = g.normalImage;
    // The active picture needs gear that is switched on, not recharging and not passive
    // (targetKind 0). The white tint keeps the picture's colours when the button ends up greyed
    // below.
    if (!g.recharging && g.active && g.targetKind != 0) {
      image = g.activeImage;
      SetDisabledWhite(w);
    } else if (!g.recharging && g.targetKind == 0 && g.ready) {
      SetDisabledWhite(w);
    }
    // Gear not bought yet is shown ungreyed even when the player cannot pay; ActivateGearButton
    // checks the price on the click.
    if (!g.bought) {
      if (overlay && hud.Side() != 0) SetImage(overlay, hud.Side() == 2 ? 1190 : 1188);
      if (overlay) SelectionInfoPanel::FadeWidget(hud, overlay, true, false);
      ShowButton(hud, button, image, false);
    } else if (g.enabled && g.targetKind != 0 && g.recharging) {
      SetDisabledWhite(w);
      ShowButton(hud, button, image, true);
    } else if (g.enabled && g.targetKind != 0 && g.switchable) {
      if (overlay) {
        // Gear of target kind 2 that is running gets its own overlay picture; all other switchable
        // gear gets 1189.
        SetImage(overlay, g.targetKind == 2 && g.active ? 56 : 1189);
        SelectionInfoPanel::FadeWidget(hud, overlay, true, !g.affordUse);
      }
      ShowButton(hud, button, image, !g.affordUse);
    } else {
      // What remains is passive, disabled, or cannot be switched now: visible but greyed.
      ShowButton(hud, button, image, true);
    }
  }
  // Runs after the gear, so an indicator replaces a gear picture in the same slot. Slot 0 is
  // skipped, which leaves button 35 to gear and building placement.
  if (S().indicators) {
    int32_t slots[kButtons], images[kButtons];
    const int32_t count = std::clamp(S().indicators(local, slots, images, kButtons), 0, kButtons);
    for (int32_t i = 0; i < count; ++i) {
      if (slots[i] <= 0 || slots[i] >= kButtons) continue;
      SetDisabledWhite(hud.Control(kFirstButton + slots[i]));
      ShowButton(hud, kFirstButton + slots[i], images[i], true);
    }
  }
}

void CommandButtons::ShowSpellCommands(MainHud& hud) {
  const int32_t local = Local();
  if (!(S().spellsEnabled && S().spellsEnabled())) return;
  for (int32_t i = 0; i < 5; ++i) {
    const int32_t spell = SpellOf(hud.Side(), i);
    // A spell not enabled for the player leaves its button hidden; one that is enabled but cannot
    // be cast now is greyed.
    if (!(S().spellEnabled && S().spellEnabled(spell, local))) continue;
    ShowButton(hud, kFirstButton + i, SpellImageOf(hud.Side(), i),
               !(S().canCastSpell && S().canCastSpell(spell, local)));
  }
}

namespace {

// How the selected object offers its gear on button 35: 0 not at all, 1
// shown greyed, 2 usable. An occupied object offers it only to its
// occupant's allies, and only while it holds the gear; passive gear has
// nothing to click, and without an entry there is nothing to use.
int32_t ObjectGearOffer(const Services::ObjectFacts& o, bool hasGear, const Gear& g) {
  if (o.gearType == -1) return 0;
  // An occupantOwner of -1 means unoccupied and skips the ally test. With an occupant, gear, a
  // valid owner and an alliance with the local player are all required.
  if (o.occupantOwner != -1 &&
      !(o.occupantOwner >= 0 && hasGear && S().allied && S().allied(o.occupantOwner, Local())))
    return 0;
  // Usable needs all of these: a gear entry, a target kind other than 0, affordable use, and
  // enabled gear. With enabled but unaffordable gear the result is 1.
  return !hasGear || g.targetKind == 0 || !(g.affordUse && g.enabled) ? 1 : 2;
}

}  // namespace

void CommandButtons::ShowObjectCommands(MainHud& hud) {
  const ObjectHandle h = SelectionManager::SelectedObject();
  Services::ObjectFacts o;
  if (h == object_handle::kNone || !S().object || !S().object(h, o)) return;
  // An activation object shows its own picture and skips the gear rules altogether.
  if (o.activation) {
    ShowButton(hud, kFirstButton, o.buttonImage, false);
    return;
  }
  Gear g;
  // When this is false, g still holds its defaults, so the code below tests hasGear before reading
  // it.
  const bool hasGear = o.gearType != -1 && S().objectGear && S().objectGear(h, g);
  const int32_t offer = ObjectGearOffer(o, hasGear, g);
  if (offer == 0) return;
  UIWidget* w = hud.Control(kFirstButton);
  int32_t image = o.buttonImage;
  if (hasGear) {
    if (!g.recharging && g.active) {
      image = g.activeImage;
      SetDisabledWhite(w);
    } else {
      image = g.normalImage;
      // Passive gear is always offered greyed, so the white tint keeps its picture readable.
      if (g.targetKind == 0) SetDisabledWhite(w);
    }
    if (g.wipe != 0 && !hud.IsHidden()) ClockWipeManager::Global().Show(g.wipe);
  }
  ShowButton(hud, kFirstButton, image, offer == 1);
}

void CommandButtons::ShowCostPreview(MainHud& hud, int32_t cost, int32_t power) {
  // The pips are controls 7 to 27, which is why the cost stops at 21. Cost 5 with power 3 turns
  // pips 7 to 9 blue (covered) and 10 and 11 red (lacking). Pips beyond the cost are not touched.
  cost = std::clamp(cost, 0, 21);
  power = std::max(power, 0);
  const int32_t blue = std::min(cost, power);
  for (int32_t i = 0; i < cost; ++i) {
    UIWidget* pip = hud.Control(7 + i);
    if (!pip) continue;
    pip->SetColor(i < blue ? Z_Color(0.0f, 0.0f, 1.0f, 1.0f) : Z_Color(1.0f, 0.0f, 0.0f, 1.0f));
    pip->Show();
    pip->Enable();
  }
  costPreview = 1;
}

// ---------------------------------------------------------------------------
// Clicks

bool CommandButtons::OnCommand(MainHud& hud, int32_t event, int32_t control, uint32_t modifiers) {
  // A paused game ignores the buttons, but a replay must still accept them, or its pause could not
  // be ended from here.
  if (MainHud::services.paused && MainHud::services.paused() && !Replay()) return false;
  // Runs before the replay and selection branches, so these controls work whatever is selected.
  if (HandleCommonButton(hud, event, control)) return true;
  if (Replay()) {
    HandleReplayButton(event, control);
    return true;
  }
  const SelectionKind kind = SelectionManager::GetSelectionKind();
  // Any selection other than the global spell panel drops the flag, so the next click on control 6
  // opens the panel instead of cancelling it.
  if (kind != SelectionKind::kGlobalSpell) hud.globalSpellTarget = 0;
  switch (kind) {
    case SelectionKind::kBuilding: HandleBuildingCommand(hud, event, control, modifiers); break;
    case SelectionKind::kWorkers: HandleWorkerCommand(hud, event, control, modifiers); break;
    case SelectionKind::kOneUnit: HandleUnitCommand(hud, event, control, modifiers, false); break;
    case SelectionKind::kUnits: HandleUnitCommand(hud, event, control, modifiers, true); break;
    case SelectionKind::kGlobalSpell: HandleSpellCommand(hud, event, control); break;
    case SelectionKind::kObject: HandleObjectCommand(hud, event, control); break;
    default: return false;
  }
  // True means the event was routed to a handler, not that it had an effect.
  return true;
}

// Returns true for its own controls on every event, not only clicks, so that hover and press
// events do not reach the selection handlers.
bool CommandButtons::HandleCommonButton(MainHud& hud, int32_t event, int32_t control) {
  switch (control) {
    case 0:
    case 1:
    case 2:
      // The menus and the recipients panel open over the console: no
      // tooltip of it stays up.
      if (event != kClick) return true;
      TooltipWindow::StepWithoutRequest();
      if (S().commonButton) S().commonButton(control);
      return true;
    case 6:
      if (event != kClick) return true;
      // Control 6 is a toggle: a second click clears the flag and cancels spell targeting.
      if (hud.globalSpellTarget) {
        hud.globalSpellTarget = 0;
        GameMouse::CancelSpellTargeting();
      } else {
        hud.SetGlobalSpellTarget(true);
      }
      return true;
    case 28:
    case 31:
    case 32:
      return true;  // the HUD's quick actions
    case 33:
    case 34:
      if (event == kClick) {
        GameMouse::SetMode(control == 33 ? 6 : 5);
        GameMouse::Cursors().SetShape(control == 33 ? 30 : 31);
      }
      return true;
    case 1935:
      if (event == kClick && S().setCommandMode)
        S().setCommandMode(!(MainHud::services.orderQueueMode && MainHud::services.orderQueueMode()));
      return true;
    default: return false;
  }
}

void CommandButtons::HandleReplayButton(int32_t event, int32_t control) {
  // Reacts to the press, unlike most command buttons, which wait for the click.
  if (event != kPress || !S().replaySpeed) return;
  switch (control) {
    case 35: S().replaySpeed(1.0f, false); break;
    case 36: S().replaySpeed(-1.0f, true); break;  // paused, speed kept
    case 37: S().replaySpeed(6.0f, false); break;
    case 38: S().replaySpeed(1.0f / 6.0f, false); break;
    default: break;
  }
}

void CommandButtons::HandleBuildingCommand(MainHud& hud, int32_t event, int32_t control, uint32_t modifiers) {
  const ObjectHandle h = SelectionManager::SelectedBuilding();
  Services::BuildingFacts b;
  // Ownership is tested again because the building may have changed hands since the buttons were
  // drawn.
  if (event != kClick || !BuildingOf(h, b) || b.owner != Local() || b.owner < 0) return;
  // While the destroy question is open, 220 confirms and 221 cancels; every other control is
  // swallowed so no order slips through.
  if (hud.confirmPending) {
    if (control == 220) hud.DestroySelectedBuilding(h);
    else if (control == 221) hud.confirmPending = 0;
    return;
  }
  if (b.queueCount > 0)
    for (int32_t i = 0; i < kMaxQueue; ++i)
      if (control == kQueueIcons[i]) {
        if (S().cancelProduction) S().cancelProduction(h, i);
        return;
      }
  if (b.garrisonRoom && control >= 64 && control <= 67) {
    if (S().ungarrison) S().ungarrison(h, control - 64);
    // Controls 64 to 67 name garrison places 0 to 3.
    return;
  }
  if (control < kFirstButton || control >= kFirstButton + kButtons) return;
  const int32_t slot = control - kFirstButton;
  int32_t kind = -1, id = -1;
  // Reads the same table that Refresh may have edited, so a technique button orders the successor
  // that RunChainRule put in the slot. Control 40 reads slot 5.
  if (S().command) S().command(b.type, slot, kind, id);
  switch (kind) {
    case 1:
      if (S().produce) S().produce(h, 1, id, modifiers);
      break;
    case 2:
      if (S().produce) S().produce(h, 2, id, modifiers);
      break;
    case 4:
      // The kind passed to produce is not the command kind: 1 and 2 match, but command 4 is passed
      // as 3.
      if (S().produce && S().upgradeTarget) S().produce(h, 3, S().upgradeTarget(b.type), modifiers);
      break;
    case 5: GameMouse::Cursors().SetShape(12); break;
    // Nothing is destroyed yet; this only opens the question answered by 220 or 221.
    case 6: hud.confirmPending = 1; break;
    case 7:
      // Passes -1 where the garrison icons above pass a place number.
      if (S().ungarrison) S().ungarrison(h, -1);
      break;
    case 8: GameMouse::SetMode(7); break;
    case 9: GameMouse::SetMode(8); break;
    default: break;
  }
}

namespace {

// The unit buttons 43..46 (and the work button for workers): modes with
// their cursors, or stand ground at once.
bool OrderButton(int32_t control, uint32_t modifiers, bool worker) {
  struct ModeButton {
    int32_t control, mode, cursor;
  };
  static constexpr ModeButton kModes[] = {{42, 10, 13}, {43, 4, 23}, {45, 2, 24}, {46, 3, 26}};
  for (const ModeButton& m : kModes)
    if (m.control == control && (worker || m.control != 42)) {
      GameMouse::SetMode(m.mode);
      GameMouse::Cursors().SetShape(m.cursor);
      return true;
    }
  if (control != 44) return false;
  // Stand ground needs no target, so any mode still waiting for one is dropped before the order
  // goes out.
  GameMouse::ResetMode();
  if (S().standGround) S().standGround(modifiers);
  if (S().acknowledge) S().acknowledge(SelectionManager::SelectedUnit(0));
  return true;
}

void FollowPortrait(int32_t event) {
  if (!S().followUnit) return;
  // The unit is followed only while the portrait is held: press names it, release passes kNone.
  if (event == CommandButtons::kPress) S().followUnit(SelectionManager::SelectedUnit(0));
  else if (event == CommandButtons::kRelease) S().followUnit(object_handle::kNone);
}

}  // namespace

void CommandButtons::HandleWorkerCommand(MainHud& hud, int32_t event, int32_t control, uint32_t modifiers) {
  // Must come before the click filter below, which would drop the press and release.
  if (control == 103 && (event == kPress || event == kRelease)) {
    FollowPortrait(event);
    return;
  }
  if (event != kClick) return;
  // Every click in the worker panel ends a running placement first, so choosing another building
  // never leaves two under way.
  if (GameMouse::IsPlacing()) GameMouse::CancelBuildingPlacement();
  if (OrderButton(control, modifiers, true)) return;
  if (control >= 104 && control <= 118) {
    int32_t kind = -1, id = -1;
    // The menu counts from 1: control 104 asks for entry 1 and 118 for entry 15.
    if (S().buildMenu) S().buildMenu(hud.Side(), control - 103, kind, id);
    // Only entries of kind 3 start a placement, and whether the building can be built is checked
    // again at the click.
    if (kind == 3 && S().canBuildBuildingType && S().canBuildBuildingType(id, Local()))
      GameMouse::BeginBuildingPlacement(id);
  }
}

void CommandButtons::HandleUnitCommand(MainHud& hud, int32_t event, int32_t control, uint32_t modifiers, bool group) {
  Services::UnitFacts current;
  // Button 35 of a placer unit has no gear behind it, so the press effects and gear previews below
  // are skipped for it.
  const bool placer = UnitOf(CurrentTypeUnit(), current) && current.type == kPlacerUnitType && control == 35;
  if (control == 103 && (event == kPress || event == kRelease)) {
    FollowPortrait(event);
    return;
  }
  if (control >= 35 && control <= 38 && event != kClick) {
    // Press and release both drop the current mouse mode, before the click that may start a new
    // one.
    if (event == kPress || event == kRelease) GameMouse::ResetMode();
    if (placer) return;
    if (event == kPress || event == kRelease) {
      // The overlay lies with the gear button but does not get its events, so its pressed look is
      // copied by hand.
      if (UIWidget* overlay = hud.Control(1952 + control - 35))
        if (auto* button = dynamic_cast<UIButton*>(overlay)) {
          // Releases only an overlay that is down, for instance when the press happened before
          // this button was shown.
          if (event == kPress) button->Press(0);
          else if (button->pressed) button->Release(false, 0);
        }
    } else if (event == kEnter) {
      PreviewGearButton(hud, control - 35);
    } else if (event == kLeave) {
      EndGearPreview(hud, control - 35);
    }
    return;
  }
  if (event != kClick) return;
  if (OrderButton(control, modifiers, false)) return;
  if (control >= 35 && control <= 38) {
    GameMouse::ResetMode();
    ActivateGearButton(control - 35, modifiers);
    return;
  }
  if (!group) return;
  if (control == 93) {
    // Paging back stops at page 0.
    if (SelectionInfoPanel::groupPage > 0) --SelectionInfoPanel::groupPage;
    return;
  }
  if (control == 94) {
    ++SelectionInfoPanel::groupPage;
    return;
  }
  int32_t slot = -1;
  // Two sets of icons share one grid numbering: 103 to 118 give slots 0 to 15, and 95 to 102 give
  // slots 0 to 7. Control 97 is slot 2.
  if (control >= 103 && control <= 118) slot = control - 103;
  else if (control >= 95 && control <= 102) slot = control - 95;
  if (slot < 0) return;
  // A slot clicked after the selection shrank names no unit: nothing.
  const ObjectHandle h = SelectionInfoPanel::GetGridUnit(slot);
  Services::UnitFacts u;
  if (!UnitOf(h, u)) return;
  // With either of these modifier bits held, the click removes the unit from the selection instead
  // of picking it.
  if (modifiers & 0x0Cu) {
    SelectionManager::DeselectUnit(h, false);
  } else if (u.type == SelectionManager::CurrentType()) {
    SelectionManager::DeselectAllUnits();
    SelectionManager::SelectUnit(h, true);
  } else {
    SelectionManager::SetCurrentType(u.type);
  }
}

void CommandButtons::ActivateGearButton(int32_t slot, uint32_t modifiers) {
  Services::UnitFacts first;
  if (!UnitOf(SelectionManager::SelectedUnit(0), first) || first.owner != Local()) return;
  Services::UnitFacts current;
  // Tested before the gear lookup, so for a placer unit slot 0 means building placement even if
  // gear uses that slot.
  if (slot == 0 && UnitOf(CurrentTypeUnit(), current) && current.type == kPlacerUnitType) {
    GameMouse::BeginBuildingPlacement(1);
    return;
  }
  Gear g;
  ObjectHandle unit = object_handle::kNone;
  if (!GearInSlot(slot, g, unit)) return;
  // A click on gear not yet bought can only buy it, never use it; without enough power it does
  // nothing.
  if (!g.bought) {
    if (g.affordPurchase && S().purchaseGear) S().purchaseGear(g.gearType);
    return;
  }
  // Passive gear and gear without a button action do nothing, nor does gear
  // that may not be switched now (recharging, its carrier stunned).
  if (g.targetKind == -1 || g.targetKind == 0 || g.targetKind == 3 || !g.switchable) return;
  if (g.toggle) {
    // Sends the opposite of the shown state, so one button switches the gear on and off.
    if (S().toggleGear) S().toggleGear(g.gearType, !g.active, modifiers);
    return;
  }
  // This kind needs no target and is started at once. Toggle gear has already been handled above.
  if (g.targetKind == 2) {
    if (S().toggleGear) S().toggleGear(g.gearType, true, modifiers);
    return;
  }
  // What is left needs a target: the range is shown and the mouse waits for one, using the gear's
  // checker to judge it, or null if there is none.
  if (S().gearRangePreview) S().gearRangePreview(g.gearType, true);
  GameMouse::BeginAbilityTargeting(S().gearChecker ? S().gearChecker(g.gearType) : nullptr);
}

ClockWipe* CommandButtons::StartGearWipe(MainHud& hud, int32_t slot, uint32_t durationMs, int32_t gearSlot) {
  if (slot < 0 || slot >= kButtons || durationMs == 0) return nullptr;
  const UIWidget* button = hud.Control(kFirstButton + slot);
  int w = 0, h = 0;
  Z_Rasterizer::GetScreenSize(w, h);
  ClockWipeManager& wipes = ClockWipeManager::Global();
  // All conditions are tested before Allocate, so a wipe is not taken from the manager and then
  // left unused.
  if (!button || w <= 0 || h <= 0 || !wipes.IsInitialized()) return nullptr;
  ClockWipe* wipe = wipes.Get(wipes.Allocate());
  if (!wipe) return nullptr;
  // The fan needs a square in pixels: the button's largest square, centred.
  const float bw = button->width * float(w), bh = button->height * float(h);
  const float side = bw < bh ? bw : bh;
  wipe->width = side / float(w);
  wipe->height = side / float(h);
  wipe->x = button->position.x + (button->width - wipe->width) * 0.5f;
  wipe->y = button->position.y + (button->height - wipe->height) * 0.5f;
  wipe->durationMs = durationMs;
  // No picture: a shade over the button that the sweep takes away.
  wipe->color = Z_Color(kGearWipeShade);
  // The link uses gearSlot, which is separate from the button slot that gave the position.
  wipe->SetLinkedGear(gearSlot);
  return wipe;
}

void CommandButtons::PreviewGearButton(MainHud& hud, int32_t slot) {
  Gear g;
  ObjectHandle unit = object_handle::kNone;
  if (!GearInSlot(slot, g, unit)) return;
  const int32_t power = S().powerUnits ? S().powerUnits(Local()) : 0;
  // Gear not yet bought previews its purchase price and returns, so no range is shown for it.
  if (!g.bought) {
    ShowCostPreview(hud, g.purchaseCost, power);
    return;
  }
  // Target kinds 0 and 2 show their range on hover; others show it when clicked. EndGearPreview
  // repeats this condition, and the two must stay alike or a range could stay on screen.
  if ((g.targetKind == 0 || g.targetKind == 2) && GameMouse::Mode() != 9 && S().gearRangePreview)
    S().gearRangePreview(g.gearType, true);
  if (g.hasUseCost) ShowCostPreview(hud, g.useCost, power);
}

void CommandButtons::EndGearPreview(MainHud& hud, int32_t slot) {
  // The pips are restored before the gear lookup, so the price disappears even if the unit or its
  // gear has gone since the pointer entered.
  hud.RefreshPowerPips();
  costPreview = 0;
  Gear g;
  ObjectHandle unit = object_handle::kNone;
  if (!GearInSlot(slot, g, unit)) return;
  if ((g.targetKind == 0 || g.targetKind == 2) && GameMouse::Mode() != 9 && S().gearRangePreview)
    S().gearRangePreview(g.gearType, false);
}

void CommandButtons::HandleSpellCommand(MainHud& hud, int32_t event, int32_t control) {
  if (control < 35 || control > 39) return;
  const int32_t spell = SpellOf(hud.Side(), control - 35);
  const int32_t local = Local();
  if (event == kEnter) {
    // A missing cost service previews 0, which colours no pip but still sets the preview flag.
    ShowCostPreview(hud, S().spellCost ? S().spellCost(spell) : 0, S().powerUnits ? S().powerUnits(local) : 0);
    return;
  }
  if (event == kLeave) {
    hud.RefreshPowerPips();
    costPreview = 0;
    return;
  }
  // Casting starts on the press, not the click.
  if (event != kPress) return;
  // A spell that cannot be cast now does not enter targeting.
  if (S().canCastSpell && S().canCastSpell(spell, local)) GameMouse::BeginSpellTargeting(spell);
}

void CommandButtons::HandleObjectCommand(MainHud& hud, int32_t event, int32_t control) {
  const ObjectHandle h = SelectionManager::SelectedObject();
  Services::ObjectFacts o;
  if (control != 35 || h == object_handle::kNone || !S().object || !S().object(h, o)) return;
  if (o.activation) {
    if (event == kClick && S().activateObjectGear) S().activateObjectGear(h);
    return;
  }
  // Only what the button offers: a greyed button is not clicked, a hidden
  // one not pointed at.
  Gear g;
  if (o.gearType == -1 || !S().objectGear || !S().objectGear(h, g)) return;
  // The lookup just above succeeded, so hasGear is passed as true.
  const int32_t offer = ObjectGearOffer(o, true, g);
  const bool aroundItself = g.targetKind == 0 || g.targetKind == 2;
  switch (event) {
    case kClick:
      // Only usable gear with target kind 1 reacts to a click; kinds 0 and 2 only show their range
      // on hover.
      if (offer != 2 || g.targetKind != 1) return;
      if (S().objectGearRangePreview) S().objectGearRangePreview(h, g.gearType, true);
      GameMouse::BeginAbilityTargeting(S().objectGearChecker ? S().objectGearChecker(h, g.gearType) : nullptr);
      return;
    case kEnter:
      if (offer != 0 && aroundItself && S().objectGearRangePreview) S().objectGearRangePreview(h, g.gearType, true);
      return;
    case kLeave:
      // Done whatever the offer is now, so an offer that changed during the hover cannot leave a
      // price on the pips.
      hud.RefreshPowerPips();
      costPreview = 0;
      if (offer != 0 && aroundItself && S().objectGearRangePreview) S().objectGearRangePreview(h, g.gearType, false);
      return;
    default: return;
  }
}
