// The local player's picking: highlight under the cursor, clicks, modifier
// clicks, kind picks and boxes. The local selection changes at once; the
// game's selection follows only through the select commands queued here
// (single units by handle, larger picks as a mask over the player's unit
// list keyed with the next tick).
#include <utility>

#include "foundation/Z_BitArray.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitManagerServices.h"
#include "units/UnitServices.h"
#include "units/UnitViewServices.h"

namespace {

// Turns cursor rays and screen rectangles into highlights and selection changes by walking the
// live unit list. A pick clears the highlights, keeps or drops the old selection according to the
// modifier keys, marks units through the view services, then sees to the commands: a click
// commands its unit as it is marked, a kind pick sends one mask, and a box chooses between the two
// by size. The small wrappers test for an absent service, so picking code can call them freely.
UnitViewServices& ManagerSelectionV() { return UnitViewServices::Get(); }

int32_t ManagerSelectionLocalPlayer() {
  const UnitManagerServices& m = UnitManagerServices::Get();
  return m.localPlayer ? m.localPlayer() : 0;
}

enum Relation : int32_t { kAny = -1, kOwn, kEnemy, kAllied, kNeutral };

// Ownership is tested before alliance, so the player's own units are kOwn whatever Allied answers.
// With no enemies service, whoever is neither own nor allied counts as an enemy; kNeutral needs
// that service to answer false.
Relation RelationOf(const Unit& u, int32_t local) {
  if (u.owner == local) return kOwn;
  if (UnitServices::Allied(local, u.owner)) return kAllied;
  const bool enemy = ManagerSelectionV().enemies ? ManagerSelectionV().enemies(local, u.owner) : true;
  return enemy ? kEnemy : kNeutral;
}

uint32_t Modifiers() { return ManagerSelectionV().modifiers ? ManagerSelectionV().modifiers() : 0; }
bool ShiftHeld() { return (Modifiers() & 12u) != 0; }
bool ControlHeld() { return (Modifiers() & 3u) != 0; }
bool ManagerSelectionLocked() { return ManagerSelectionV().locked && ManagerSelectionV().locked(); }
bool IsSelected(const Unit& u) { return ManagerSelectionV().isSelected && ManagerSelectionV().isSelected(u); }
bool HitBy(const Unit& u, const UnitPickRay& ray) { return ManagerSelectionV().hitByRay && ManagerSelectionV().hitByRay(u, ray); }
bool InRect(const Unit& u, const UnitScreenRect& r) { return ManagerSelectionV().inScreenRect && ManagerSelectionV().inScreenRect(u, r); }
void Select(Unit& u, bool command) {
  if (ManagerSelectionV().select) ManagerSelectionV().select(u, command);
}
void Deselect(Unit& u, bool command) {
  if (ManagerSelectionV().deselect) ManagerSelectionV().deselect(u, command);
}
void DeselectAllUnits() {
  if (ManagerSelectionV().deselectAllUnits) ManagerSelectionV().deselectAllUnits();
}
void DeselectBuilding() {
  if (ManagerSelectionV().deselectBuilding) ManagerSelectionV().deselectBuilding();
}
void SortLists() {
  if (ManagerSelectionV().sortLists) ManagerSelectionV().sortLists();
}

// The class a modifier pick keeps to: that of the first selected unit.
Relation FirstSelectedRelation(int32_t local) {
  Unit* first = ManagerSelectionV().firstSelected ? ManagerSelectionV().firstSelected() : nullptr;
  return first ? RelationOf(*first, local) : kAny;
}

void ClearHighlights() {
  for (auto* n = UnitManager::LiveUnits().Head(); n; n = n->next) n->value->highlighted = 0;
  if (ManagerSelectionV().clearHighlights) ManagerSelectionV().clearHighlights();
}

void SetHighlight(Unit& u, bool on) {
  if (on == (u.highlighted != 0)) return;
  if (on) {
    // A refused highlight leaves the flag at 0, so the next pass over this unit asks again.
    if (ManagerSelectionV().addHighlight && ManagerSelectionV().addHighlight(u)) u.highlighted = 1;
  } else {
    if (ManagerSelectionV().removeHighlight) ManagerSelectionV().removeHighlight(u);
    u.highlighted = 0;
  }
}

void QueueMaskCommand(int32_t local) {
  if (!ManagerSelectionV().selectUnitsCommand) return;
  Z_BitArray mask;
  // The mask carries this player's whole current selection, not just the units added last, so it
  // must be built after the local changes are made.
  UnitManager::BuildSelectionMask(local, -1, mask, &IsSelected);
  const uint32_t tick = ManagerSelectionV().tickCount ? ManagerSelectionV().tickCount() : 0;
  ManagerSelectionV().selectUnitsCommand(int32_t(tick + 1), mask);
}

// A box dragged up or left arrives with its sides swapped: left 300, right 100 becomes 100 to 300.
UnitScreenRect Ordered(const UnitScreenRect& r) {
  UnitScreenRect o = r;
  if (o.left > o.right) std::swap(o.left, o.right);
  if (o.top > o.bottom) std::swap(o.top, o.bottom);
  return o;
}

// The units a box took, kept until the commands for them are queued.
Unit* g_working[UnitManager::kSlotCount];
uint32_t g_workingCount = 0;

void BoxSelectImpl(const UnitScreenRect& rect, bool replace, bool dropWorkers) {
  const int32_t local = ManagerSelectionLocalPlayer();
  ClearHighlights();
  Relation relation = kAny;
  const bool shift = ManagerSelectionV().keyDown && (ManagerSelectionV().keyDown(42) || ManagerSelectionV().keyDown(54));
  if (!shift || replace) {
    DeselectAllUnits();
    DeselectBuilding();
  } else {
    // A locked selection refuses additions; leaving here keeps it as it was, though the highlights
    // are already gone.
    if (ManagerSelectionLocked()) return;
    relation = FirstSelectedRelation(local);
  }
  const UnitScreenRect box = Ordered(rect);
  g_workingCount = 0;
  for (auto* n = UnitManager::LiveUnits().Head(); n; n = n->next) {
    Unit& u = *n->value;
    if (!u.IsSelectableBy(local) || !InRect(u, box)) continue;
    // With no class fixed yet, the first unit found in list order sets it, and units of other
    // classes are left out from then on. A worker sets it too, since dropWorkers is tested later.
    if (relation == kAny) relation = RelationOf(u, local);
    if (RelationOf(u, local) != relation) continue;
    if (dropWorkers && u.IsWorker()) continue;
    Select(u, false);
    g_working[g_workingCount++] = &u;
  }
  // Units kept by shift count too: 4 held and 2 others boxed make 6 and go out as a mask, while 3
  // held and 2 others boxed make 5, and just the 2 boxed ones are queued singly.
  const uint32_t total = ManagerSelectionV().selectionCount ? ManagerSelectionV().selectionCount() : g_workingCount;
  if (total < 6) {
    for (uint32_t i = 0; i < g_workingCount; ++i) {
      if (ManagerSelectionV().queueSelect) ManagerSelectionV().queueSelect(*g_working[i]);
      else Select(*g_working[i], true);
    }
  } else {
    QueueMaskCommand(local);
  }
  g_workingCount = 0;
  SortLists();
}

}  // namespace

void UnitManager::BuildSelectionMask(int32_t player, int32_t typeNumber, Z_BitArray& out,
                                     bool (*isSelected)(const Unit&)) {
  Cursor cursor = nullptr;
  uint32_t i = 0;
  out.Allocate(static_cast<uint32_t>(PlayerUnitCount(player)));
  out.ClearAll();
  // The index advances for unselected units as well, so a bit's number is the unit's place in the
  // player's list: with the second and fourth of five selected, bits 1 and 3 are set.
  for (Unit* u = GetFirstPlayerUnit(player, cursor); u; u = GetNextPlayerUnit(player, cursor), ++i)
    if (isSelected && isSelected(*u) && (typeNumber == -1 || u->typeId == typeNumber)) out.Set(i, true);
}

// The first hit in list order wins, with no comparison of distance along the ray; null means
// nothing was hit.
Unit* UnitManager::UnitUnderRay(const UnitPickRay& ray, bool skipDying) {
  for (auto* n = LiveUnits().Head(); n; n = n->next) {
    Unit& u = *n->value;
    if (skipDying && u.IsDeadOrDying()) continue;
    if (HitBy(u, ray)) return &u;
  }
  return nullptr;
}

void UnitManager::HighlightUnitUnderCursor(const UnitPickRay& ray) {
  const int32_t local = ManagerSelectionLocalPlayer();
  Unit* hit = nullptr;
  // The walk goes on past the hit so that units highlighted earlier lose their mark; at most one
  // keeps it.
  for (auto* n = LiveUnits().Head(); n; n = n->next) {
    Unit& u = *n->value;
    if (!hit && u.IsSelectableBy(local) && HitBy(u, ray)) hit = &u;
    SetHighlight(u, &u == hit);
  }
}

void UnitManager::HighlightUnitsInRect(const UnitScreenRect& rect) {
  const int32_t local = ManagerSelectionLocalPlayer();
  const UnitScreenRect box = Ordered(rect);
  for (auto* n = LiveUnits().Head(); n; n = n->next) {
    Unit& u = *n->value;
    // No class filter applies here, so a mixed box may highlight units that BoxSelect then leaves
    // out.
    SetHighlight(u, u.IsSelectableBy(local) && InRect(u, box));
  }
}

void UnitManager::ClickSelect(const UnitPickRay& ray) {
  const int32_t local = ManagerSelectionLocalPlayer();
  ClearHighlights();
  Relation relation = kAny;
  // Shift is looked at before control, so with both held the click adds or removes a single unit.
  if (ShiftHeld()) {
    if (ManagerSelectionLocked()) return;
    relation = FirstSelectedRelation(local);
  } else if (ControlHeld()) {
    SelectSameKind(ray);
    return;
  } else {
    DeselectAllUnits();
    DeselectBuilding();
  }
  for (auto* n = LiveUnits().Head(); n; n = n->next) {
    Unit& u = *n->value;
    if (!u.IsSelectableBy(local)) continue;
    if (relation != kAny && RelationOf(u, local) != relation) continue;
    if (!HitBy(u, ray)) continue;
    if (IsSelected(u))
      Deselect(u, true);
    else
      Select(u, true);
    break;
  }
  SortLists();
}

void UnitManager::SelectSameKind(const UnitPickRay& ray) {
  const int32_t local = ManagerSelectionLocalPlayer();
  ClearHighlights();
  Relation relation = kAny;
  if (ShiftHeld()) {
    if (ManagerSelectionLocked()) return;
    relation = FirstSelectedRelation(local);
  } else if (ControlHeld()) {
    DeselectBuilding();
    DeselectAllUnits();
  } else {
    DeselectAllUnits();
    DeselectBuilding();
  }
  for (auto* n = LiveUnits().Head(); n; n = n->next) {
    Unit& u = *n->value;
    if (u.IsDeadOrDying() || !u.isInLineOfSight || !u.IsOrdinaryUnit() || u.hiddenFromDrawing) continue;
    if (relation != kAny && RelationOf(u, local) != relation) continue;
    if (!HitBy(u, ray)) continue;
    // The first hit serves as the pattern; SelectAllOfKind reads shift again and decides there
    // whether the old selection stays.
    SelectAllOfKind(&u);
    return;
  }
}

void UnitManager::SelectAllOfKind(Unit* unit) {
  if (!unit) return;
  const int32_t local = ManagerSelectionLocalPlayer();
  const Relation relation = RelationOf(*unit, local);
  DeselectBuilding();
  if (ManagerSelectionV().deselectObject) ManagerSelectionV().deselectObject();
  if (!ShiftHeld()) DeselectAllUnits();
  if (ManagerSelectionV().clearSelectionFlag) ManagerSelectionV().clearSelectionFlag();
  for (auto* n = LiveUnits().Head(); n; n = n->next) {
    Unit& u = *n->value;
    if (!u.IsSelectableBy(local)) continue;
    const Relation r = RelationOf(u, local);
    bool take = false;
    // Own units must match the type; enemies and allies are taken whatever their type. A neutral
    // pattern fits none of the cases and takes nothing, though the deselection above and the mask
    // command below still run.
    if (relation == kOwn) take = r == kOwn && u.typeId == unit->typeId;
    else if (relation == kEnemy) take = r == kEnemy;
    else if (relation == kAllied) take = r == kAllied;
    if (take) Select(u, false);
  }
  SortLists();
  QueueMaskCommand(local);
}

void UnitManager::BoxSelect(const UnitScreenRect& rect, bool replace) { BoxSelectImpl(rect, replace, false); }

void UnitManager::SelectAllOnScreen(const UnitScreenRect& screen) {
  // Workers stay out of a whole-screen pick; they leave before any command
  // is queued so the game's selection matches what the player sees.
  BoxSelectImpl(screen, true, true);
}
