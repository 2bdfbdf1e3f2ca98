/*
 * Keeps two views of what is selected: a local one that changes at once on this machine, and one
 * list per player for the lockstep side. Local changes edit gLocal first and then pass through the
 * optional callbacks of the command sink; the per-player functions edit gSelections and send
 * nothing. Facts about units, buildings and objects come from the services, each tested for null
 * before use, so a missing one yields a fixed default. Lists stay in order, because the current
 * type, the control groups and the commands depend on who comes first. Reset must run between
 * battles, since both views hold handles.
 */
#include "control/SelectionManager.h"

namespace {

using SM = SelectionManager;
constexpr ObjectHandle kNoHandle = object_handle::kNone;

// Only the first count entries of units are meaningful; clearing the list just sets count to 0 and
// leaves old handles behind it. The building and object slots are independent of the units, so
// setting one here does not empty the others.
struct PlayerSelection {
  ObjectHandle units[SM::kMaxUnits];
  uint32_t count = 0;
  ObjectHandle building = kNoHandle;
  ObjectHandle object = kNoHandle;
};

PlayerSelection gSelections[SM::kPlayerCount];

// Selected units, building and object normally exclude one another, but that is upheld by the
// functions that select, not by this struct. SelectBuilding and SelectObject clear the other kinds
// first, while SelectUnit leaves the building and object as they are, so its caller has to clear
// them.
struct LocalView {
  ObjectHandle selected[SM::kMaxSelected];
  uint32_t selectedCount = 0;
  ObjectHandle hovered[SM::kMaxHovered];
  uint32_t hoveredCount = 0;
  ObjectHandle selectedBuilding = kNoHandle, hoveredBuilding = kNoHandle;
  ObjectHandle selectedObject = kNoHandle, hoveredObject = kNoHandle;
  // Holds -1 once a selection has no living first unit, and 0 after Shutdown. The two differ in
  // SetCurrentType: a change to -1 ends ability targeting, a change to 0 does not.
  int32_t currentType = 0;
  int32_t soundBuildingType = -1;
  uint32_t soundHandle = 0;
  // Survives Reset and Shutdown, so it needs to be installed only once. Each callback is tested
  // before it is called.
  SM::CommandSink sink;
};

LocalView gLocal;

const SM::Services& Sel() { return SM::services; }

// The result is signed so that -1 can mean absent; callers test for that before handing the index
// to RemoveAt.
int32_t IndexIn(const ObjectHandle* list, uint32_t count, ObjectHandle h) {
  for (uint32_t i = 0; i < count; ++i)
    if (list[i] == h) return int32_t(i);
  return -1;
}

// Removes entry i keeping the order of the rest.
void RemoveAt(ObjectHandle* list, uint32_t& count, int32_t i) {
  // Needs a valid index in a non-empty list, because the count is lowered without a check and
  // would wrap at 0. Removing index 1 from A, B, C, D moves C and D down one place and leaves A,
  // C, D.
  for (uint32_t j = uint32_t(i) + 1; j < count; ++j) list[j - 1] = list[j];
  --count;
}

// The one range check for player numbers: callers get null for a bad one and return early instead
// of indexing outside gSelections.
PlayerSelection* Of(int32_t player) {
  return player >= 0 && player < SM::kPlayerCount ? &gSelections[player] : nullptr;
}

int32_t LocalPlayer() { return Sel().localPlayer ? Sel().localPlayer() : 0; }
// The default of -1 matters to callers: it reads as "no type" in UpdateObserverAlliances, just as
// -1 from OwnerOf matches no player slot.
int32_t TypeOf(ObjectHandle u) { return Sel().unitType ? Sel().unitType(u) : -1; }
int32_t OwnerOf(ObjectHandle u) { return Sel().unitOwner ? Sel().unitOwner(u) : -1; }
bool IsWorker(ObjectHandle u) { return Sel().unitIsWorker && Sel().unitIsWorker(u); }
bool DeadOrDying(ObjectHandle u) { return Sel().unitDeadOrDying && Sel().unitDeadOrDying(u); }
void MarkPlayerSelected(ObjectHandle u, bool on) {
  if (Sel().markPlayerSelected) Sel().markPlayerSelected(u, on);
}
void MarkBuilding(ObjectHandle b, bool on) {
  if (b != kNoHandle && Sel().markBuildingSelected) Sel().markBuildingSelected(b, on);
}
void MarkObject(ObjectHandle o, bool on) {
  if (o != kNoHandle && Sel().markObjectSelected) Sel().markObjectSelected(o, on);
}
void SelectionChanged() {
  if (Sel().selectionChanged) Sel().selectionChanged();
}
void ClearSpellArmed() {
  if (Sel().clearGlobalSpellArmed) Sel().clearGlobalSpellArmed();
}

// The first unit's type, or -1 for an empty list or a dead first unit.
int32_t FirstTypeOrNone() {
  if (gLocal.selectedCount == 0 || DeadOrDying(gLocal.selected[0])) return -1;
  return TypeOf(gLocal.selected[0]);
}

// Must be a strict comparison, false for equal units, or SortLists would swap equals and lose
// their selection order. Without the service, the handles themselves give the order.
bool OrderLess(ObjectHandle a, ObjectHandle b) { return Sel().unitOrderLess ? Sel().unitOrderLess(a, b) : a < b; }

// Sounds only for the local player's own buildings, and not again for the same type while the last
// sound still plays. Clicking two buildings of type 4 in quick succession gives one sound; a
// building of type 6 in between would start its own and become the remembered type.
void PlayBuildingSelectSound(ObjectHandle building) {
  if (!Sel().buildingOwner || Sel().buildingOwner(building) != LocalPlayer()) return;
  // A finished sound is forgotten here, before the type comparison below, so that the same type
  // can be heard again. Without a soundPlaying service a sound counts as finished.
  if (gLocal.soundHandle != 0 && !(Sel().soundPlaying && Sel().soundPlaying(gLocal.soundHandle))) {
    gLocal.soundHandle = 0;
    gLocal.soundBuildingType = -1;
  }
  const int32_t type = Sel().buildingType ? Sel().buildingType(building) : -1;
  if (gLocal.soundBuildingType != -1 && gLocal.soundBuildingType == type) return;
  if (!Sel().playBuildingSound) return;
  gLocal.soundHandle = Sel().playBuildingSound(type);
  gLocal.soundBuildingType = type;
}

int32_t LocalKey(ObjectHandle h) { return Sel().localKey ? Sel().localKey(h) : -1; }
void SetLocalKey(ObjectHandle h, int32_t key) {
  if (h != kNoHandle && Sel().setLocalKey) Sel().setLocalKey(h, key);
}
// The group functions leave out units whose value is exactly 1; without the service the value is
// 0, so none are left out.
int32_t Limbo(ObjectHandle u) { return Sel().unitLimbo ? Sel().unitLimbo(u) : 0; }

// The local player's units or buildings (a scratch list, valid until the next call).
constexpr uint32_t kMaxThings = 4096;
// Shared by all callers of LocalThings, so a loop over it must end before the list is fetched
// again for the other kind.
ObjectHandle g_things[kMaxThings];
uint32_t LocalThings(bool buildings) {
  return Sel().playerThings ? Sel().playerThings(LocalPlayer(), buildings, g_things, kMaxThings) : 0;
}

// A selected building of the local player, or none.
ObjectHandle OwnSelectedBuilding() {
  const ObjectHandle b = gLocal.selectedBuilding;
  return b != kNoHandle && Sel().buildingOwner && Sel().buildingOwner(b) == LocalPlayer() ? b : kNoHandle;
}

// The selected units take the key, from the head of the sorted list up to
// the first unit the local player does not own.
void KeySelectedUnits(int32_t key) {
  for (uint32_t i = 0; i < gLocal.selectedCount; ++i) {
    if (OwnerOf(gLocal.selected[i]) != LocalPlayer()) break;
    SetLocalKey(gLocal.selected[i], key);
  }
}

void ClearLocalUnits() {
  gLocal.selectedCount = 0;
  gLocal.hoveredCount = 0;
}

}  // namespace

SelectionManager::Services SelectionManager::services;
uint8_t SelectionManager::locked = 0;
void (*SelectionManager::endAbilityTargeting)() = nullptr;
void (*SelectionManager::endModesForControlGroup)() = nullptr;

void SelectionManager::SetCommandSink(const CommandSink& sink) { gLocal.sink = sink; }

// ---- lifecycle ----

bool SelectionManager::Init() {
  // Starting up is the same as shutting down: both leave empty lists and the default current type.
  Shutdown();
  return true;
}

void SelectionManager::Reset() {
  // The lists hold handles of the battle being unloaded: a unit's slot may
  // hold another unit in the next battle, so nothing of them may stay.
  ClearLocalUnits();
  locked = 0;
  for (PlayerSelection& s : gSelections) {
    s.count = 0;
    s.building = s.object = kNoHandle;
  }
  // The slots are cleared directly, without taking marks off or sending deselect commands, so the
  // old handles are never passed to a service here.
  gLocal.selectedBuilding = gLocal.hoveredBuilding = kNoHandle;
  gLocal.selectedObject = gLocal.hoveredObject = kNoHandle;
  gLocal.soundBuildingType = -1;
  gLocal.soundHandle = 0;
}

void SelectionManager::Shutdown() {
  Reset();
  // Reset leaves the current type alone, so it is put back to its initial value here.
  gLocal.currentType = 0;
}

void SelectionManager::Update() {
  if (Sel().unitSeen) {
    // Restart from the head after each removal: the list shifts under us.
    for (uint32_t i = 0; i < gLocal.selectedCount;) {
      if (Sel().unitSeen(gLocal.selected[i])) {
        ++i;
        continue;
      }
      // Passing false also sends the deselection, so the lockstep side drops the unit too. The
      // loop ends because each restart follows a removal that shortens the list.
      DeselectUnit(gLocal.selected[i], false);
      i = 0;
    }
  }
  if (gLocal.selectedBuilding != kNoHandle && Sel().buildingSeen && !Sel().buildingSeen(gLocal.selectedBuilding))
    DeselectBuilding(false);
}

// ---- local view ----

void SelectionManager::SelectUnit(ObjectHandle unit, bool send) {
  // Duplicates are refused here, which is why DeselectUnit needs to remove only one entry. A full
  // list or a unit outside the world is ignored silently, and no command is sent for it.
  if (unit == kNoHandle || IsSelected(unit)) return;
  if (Sel().unitInWorld && !Sel().unitInWorld(unit)) return;
  if (gLocal.selectedCount >= kMaxSelected) return;
  gLocal.selected[gLocal.selectedCount++] = unit;
  if (send && gLocal.sink.selectUnit) gLocal.sink.selectUnit(unit);
  SortLists();
  const uint32_t modifiers = Sel().modifiers ? Sel().modifiers() : 0;
  // Read after the sort, so the type comes from the head of the list, which need not be the unit
  // just added. If either bit of 0x0C is set in the modifiers, the current type stays as it was.
  if ((modifiers & 0x0Cu) == 0) SetCurrentType(TypeOf(gLocal.selected[0]));
}

// The flag localOnly holds back the command and nothing else. The command goes out even if the
// unit was not in the local list, so the two views can still be brought together.
void SelectionManager::DeselectUnit(ObjectHandle unit, bool localOnly) {
  SelectionChanged();
  const int32_t i = IndexIn(gLocal.selected, gLocal.selectedCount, unit);
  if (i >= 0) RemoveAt(gLocal.selected, gLocal.selectedCount, i);
  if (!localOnly && gLocal.sink.deselectUnit) gLocal.sink.deselectUnit(unit);
  // Must follow the removal: if the last unit of the current type has just gone, the type moves to
  // that of the new first unit, or to -1 when the list is empty.
  ValidateCurrentType();
}

// Sends its command even for an empty list and leaves the current type untouched, unlike
// DeselectUnit.
void SelectionManager::DeselectAllUnits() {
  SelectionChanged();
  gLocal.selectedCount = 0;
  if (gLocal.sink.deselectAllUnits) gLocal.sink.deselectAllUnits();
}

void SelectionManager::SelectBuilding(ObjectHandle building) {
  if (building == kNoHandle) return;
  PlayBuildingSelectSound(building);
  ClearSpellArmed();
  DeselectAllUnits();
  DeselectObject(false);
  // Runs before the slot is overwritten, since it takes the mark off the old building through that
  // slot. The sink therefore gets the deselections first and the new building last; in the
  // opposite order a deselection would undo the new choice.
  DeselectBuilding(false);
  gLocal.selectedBuilding = building;
  MarkBuilding(building, true);
  if (gLocal.sink.selectBuilding) gLocal.sink.selectBuilding(building);
}

void SelectionManager::DeselectBuilding(bool localOnly) {
  // Listeners are told even when no building was selected; only the mark and the command depend on
  // there being one.
  SelectionChanged();
  if (gLocal.selectedBuilding == kNoHandle) return;
  MarkBuilding(gLocal.selectedBuilding, false);
  gLocal.selectedBuilding = kNoHandle;
  if (!localOnly && gLocal.sink.deselectBuilding) gLocal.sink.deselectBuilding();
}

void SelectionManager::SelectObject(ObjectHandle object) {
  ClearSpellArmed();
  DeselectAllUnits();
  DeselectBuilding(false);
  DeselectObject(false);
  // Checked after the clearing above, so an empty handle or an object the local player may not
  // select still leaves everything deselected. SelectBuilding differs: an empty handle there
  // returns before anything changes.
  if (object == kNoHandle || !Sel().objectSelectableBy || !Sel().objectSelectableBy(object, LocalPlayer())) return;
  MarkObject(object, true);
  gLocal.selectedObject = object;
  if (gLocal.sink.selectObject) gLocal.sink.selectObject(object);
}

void SelectionManager::DeselectObject(bool localOnly) {
  SelectionChanged();
  if (gLocal.selectedObject == kNoHandle) return;
  MarkObject(gLocal.selectedObject, false);
  gLocal.selectedObject = kNoHandle;
  if (!localOnly && gLocal.sink.deselectObject) gLocal.sink.deselectObject();
}

bool SelectionManager::IsSelected(ObjectHandle unit) {
  return IndexIn(gLocal.selected, gLocal.selectedCount, unit) >= 0;
}

uint32_t SelectionManager::SelectionCount() { return gLocal.selectedCount; }

ObjectHandle SelectionManager::SelectedUnit(uint32_t i) {
  return i < gLocal.selectedCount ? gLocal.selected[i] : kNoHandle;
}

ObjectHandle SelectionManager::SelectedBuilding() { return gLocal.selectedBuilding; }
ObjectHandle SelectionManager::SelectedObject() { return gLocal.selectedObject; }

void SelectionManager::SortLists() {
  // Stable: units that compare equal keep their selection order.
  ObjectHandle* list = gLocal.selected;
  // Insertion sort, which suits a short list that is already in order but for its last entry. With
  // plain handle order, 5, 9, 7 becomes 5, 7, 9: 9 shifts right once and 7 takes its place.
  for (uint32_t i = 1; i < gLocal.selectedCount; ++i) {
    const ObjectHandle h = list[i];
    uint32_t j = i;
    for (; j > 0 && OrderLess(h, list[j - 1]); --j) list[j] = list[j - 1];
    list[j] = h;
  }
}

// ---- hover ----

bool SelectionManager::AddHoveredUnit(ObjectHandle unit) {
  // False means that nothing was added, either because the list is full or because the unit is
  // already in it; the result does not tell which.
  if (gLocal.hoveredCount >= kMaxHovered) return false;
  if (IndexIn(gLocal.hovered, gLocal.hoveredCount, unit) >= 0) return false;
  gLocal.hovered[gLocal.hoveredCount++] = unit;
  return true;
}

void SelectionManager::RemoveHoveredUnit(ObjectHandle unit) {
  const int32_t i = IndexIn(gLocal.hovered, gLocal.hoveredCount, unit);
  if (i >= 0) RemoveAt(gLocal.hovered, gLocal.hoveredCount, i);
}

void SelectionManager::ClearHoveredUnits() { gLocal.hoveredCount = 0; }
uint32_t SelectionManager::HoveredUnitCount() { return gLocal.hoveredCount; }

bool SelectionManager::IsHovered(ObjectHandle unit) {
  return IndexIn(gLocal.hovered, gLocal.hoveredCount, unit) >= 0;
}

namespace {
// The hovered building or object: the previous one loses its mark, the new
// one (none: kNoHandle) takes it.
void Hover(ObjectHandle& slot, ObjectHandle h, void (*mark)(ObjectHandle, bool)) {
  // Hovering the same thing again returns early, so its mark is not switched off and on with each
  // call.
  if (h == slot) return;
  if (slot != kNoHandle && mark) mark(slot, false);
  slot = h;
  if (h != kNoHandle && mark) mark(h, true);
}
}  // namespace

void SelectionManager::SetHoveredBuilding(ObjectHandle building) {
  Hover(gLocal.hoveredBuilding, building, Sel().markBuildingHovered);
}
void SelectionManager::ClearHoveredBuilding() { SetHoveredBuilding(kNoHandle); }
ObjectHandle SelectionManager::HoveredBuilding() { return gLocal.hoveredBuilding; }
void SelectionManager::SetHoveredObject(ObjectHandle object) {
  Hover(gLocal.hoveredObject, object, Sel().markObjectHovered);
}
void SelectionManager::ClearHoveredObject() { SetHoveredObject(kNoHandle); }

ObjectHandle SelectionManager::HoveredObject() { return gLocal.hoveredObject; }

ObjectHandle SelectionManager::HoveredUnit(uint32_t i) { return i < gLocal.hoveredCount ? gLocal.hovered[i] : kNoHandle; }

// ---- current type ----

int32_t SelectionManager::CurrentType() { return gLocal.currentType; }

void SelectionManager::SetCurrentType(int32_t type) {
  if (type == gLocal.currentType) return;
  // Ends targeting while the old type is still stored, so the callback sees the previous value
  // through CurrentType.
  if (type != 0 && endAbilityTargeting) endAbilityTargeting();
  gLocal.currentType = type;
}

void SelectionManager::NextSelectedType() {
  // Skips to the current type's run, then past it. With types 2, 2, 5, 7 and current type 5 the
  // scan stops at index 3 and picks 7; from 7 it runs off the end and returns to the first type,
  // 2. A current type that is not in the list also leads to the first type.
  const uint32_t n = gLocal.selectedCount;
  uint32_t i = 0;
  while (i < n && TypeOf(gLocal.selected[i]) != gLocal.currentType) ++i;
  while (i < n && TypeOf(gLocal.selected[i]) == gLocal.currentType) ++i;
  SetCurrentType(i < n ? TypeOf(gLocal.selected[i]) : FirstTypeOrNone());
}

void SelectionManager::PreviousSelectedType() {
  // The same scan from the back: with types 2, 2, 5, 7 and current type 5 it passes index 2 and
  // picks the 2 at index 1. The index is signed so that running past the front shows as -1, where
  // the first unit's type is taken.
  int32_t i = int32_t(gLocal.selectedCount) - 1;
  while (i >= 0 && TypeOf(gLocal.selected[i]) != gLocal.currentType) --i;
  while (i >= 0 && TypeOf(gLocal.selected[i]) == gLocal.currentType) --i;
  SetCurrentType(i >= 0 ? TypeOf(gLocal.selected[i]) : FirstTypeOrNone());
}

void SelectionManager::ValidateCurrentType() {
  // One unit of the current type is enough to keep it, even if that unit is not at the head.
  for (uint32_t i = 0; i < gLocal.selectedCount; ++i)
    if (TypeOf(gLocal.selected[i]) == gLocal.currentType) return;
  SetCurrentType(FirstTypeOrNone());
}

// ---- control groups ----

void SelectionManager::SetControlGroup(int32_t key) {
  if (gLocal.selectedCount == 0 && gLocal.selectedBuilding == kNoHandle) return;
  // A key of -1 means no group, so it strips the keys from the selection instead of forming a
  // group.
  if (key == -1) {
    for (uint32_t i = 0; i < gLocal.selectedCount; ++i) SetLocalKey(gLocal.selected[i], -1);
    SetLocalKey(gLocal.selectedBuilding, -1);
  } else {
    // Old holders of the key lose it first, buildings as well as units, so the selection replaces
    // the group. AddToControlGroup skips this step and thereby extends the group.
    for (bool buildings : {false, true}) {
      const uint32_t n = LocalThings(buildings);
      for (uint32_t i = 0; i < n; ++i)
        if (LocalKey(g_things[i]) == key) SetLocalKey(g_things[i], -1);
    }
    // An own building takes the key alone; the selected units are keyed only when there is none.
    if (const ObjectHandle b = OwnSelectedBuilding(); b != kNoHandle) SetLocalKey(b, key);
    else KeySelectedUnits(key);
  }
  if (gLocal.sink.setControlGroup) gLocal.sink.setControlGroup(key);
}

void SelectionManager::AddToControlGroup(int32_t key) {
  if (key == -1 || (gLocal.selectedCount == 0 && gLocal.selectedBuilding == kNoHandle)) return;
  if (const ObjectHandle b = OwnSelectedBuilding(); b != kNoHandle) SetLocalKey(b, key);
  else KeySelectedUnits(key);
  if (gLocal.sink.addToControlGroup) gLocal.sink.addToControlGroup(key);
}

void SelectionManager::SelectControlGroup(int32_t key) {
  if (endModesForControlGroup) endModesForControlGroup();
  // The old selection is cleared by hand because the Deselect functions would each send a command,
  // and this operation sends just one at the end.
  MarkBuilding(gLocal.selectedBuilding, false);
  gLocal.selectedBuilding = kNoHandle;
  MarkObject(gLocal.selectedObject, false);
  gLocal.selectedObject = kNoHandle;
  gLocal.selectedCount = 0;
  uint32_t n = LocalThings(true);
  for (uint32_t i = 0; i < n; ++i) {
    if (LocalKey(g_things[i]) != key) continue;
    gLocal.selectedBuilding = g_things[i];
    MarkBuilding(g_things[i], true);
    // A group selects at most one building, the first that holds the key, and units are looked up
    // only if no building was found.
    break;
  }
  if (gLocal.selectedBuilding == kNoHandle) {
    n = LocalThings(false);
    for (uint32_t i = 0; i < n && gLocal.selectedCount < kMaxSelected; ++i)
      if (LocalKey(g_things[i]) == key && Limbo(g_things[i]) != 1) gLocal.selected[gLocal.selectedCount++] = g_things[i];
    // Sorted only after the list is filled, since the service's order need not be the selection
    // order and the current type is taken from the head. An empty group leaves the current type
    // alone.
    SortLists();
    if (gLocal.selectedCount > 0) SetCurrentType(TypeOf(gLocal.selected[0]));
  }
  // One command: every machine rebuilds the group from its lockstep keys.
  if (gLocal.sink.selectControlGroup) gLocal.sink.selectControlGroup(key);
}

uint32_t SelectionManager::CountControlGroup(int32_t key) {
  if (key == -1) return 0;
  if (gLocal.selectedBuilding != kNoHandle) return 1;
  uint32_t count = 0;
  const uint32_t n = LocalThings(false);
  // Uses the same test as SelectControlGroup, so the count can be compared with the number of
  // selected units.
  for (uint32_t i = 0; i < n; ++i) count += LocalKey(g_things[i]) == key && Limbo(g_things[i]) != 1 ? 1 : 0;
  return count;
}

int32_t SelectionManager::GetSelectedControlGroup() {
  if (gLocal.selectedBuilding != kNoHandle) return LocalKey(gLocal.selectedBuilding);
  if (gLocal.selectedCount == 0 || OwnerOf(gLocal.selected[0]) != LocalPlayer()) return -1;
  const int32_t key = LocalKey(gLocal.selected[0]);
  if (key == -1) return -1;
  for (uint32_t i = 1; i < gLocal.selectedCount; ++i)
    if (LocalKey(gLocal.selected[i]) != key) return -1;
  // The whole group must be selected for its key to be reported. If group 3 has five units and
  // four of them are selected, 4 differs from 5 and the result is -1.
  return gLocal.selectedCount == CountControlGroup(key) ? key : -1;
}

// ---- queries ----

SelectionKind SelectionManager::GetSelectionKind() {
  const uint32_t n = gLocal.selectedCount;
  if (n > 0) {
    // Units outrank a building, a building an object, and an object an armed global spell. Three
    // units with two workers give kUnits, three workers or a single worker give kWorkers, and a
    // single other unit gives kOneUnit.
    const uint32_t workers = CountSelectedWorkers();
    if (n > 1 && workers != n) return SelectionKind::kUnits;
    if (n == 1 && workers == 0) return SelectionKind::kOneUnit;
    return SelectionKind::kWorkers;
  }
  if (gLocal.selectedBuilding != kNoHandle) return SelectionKind::kBuilding;
  if (gLocal.selectedObject != kNoHandle) return SelectionKind::kObject;
  if (Sel().globalSpellArmed && Sel().globalSpellArmed()) return SelectionKind::kGlobalSpell;
  return SelectionKind::kNothing;
}

uint32_t SelectionManager::CountSelectedWorkers() {
  uint32_t n = 0;
  for (uint32_t i = 0; i < gLocal.selectedCount; ++i) n += IsWorker(gLocal.selected[i]) ? 1 : 0;
  return n;
}

uint32_t SelectionManager::CountSelectedHeroes() {
  uint32_t n = 0;
  for (uint32_t i = 0; i < gLocal.selectedCount; ++i)
    n += Sel().unitIsHero && Sel().unitIsHero(gLocal.selected[i]) ? 1 : 0;
  return n;
}

// ---- lockstep view ----

bool SelectionManager::IsInPlayerSelection(int32_t player, ObjectHandle unit) {
  PlayerSelection* s = Of(player);
  if (!s || unit == kNoHandle) return false;
  return IndexIn(s->units, s->count, unit) >= 0;
}

bool SelectionManager::AddToPlayerSelection(int32_t player, ObjectHandle unit) {
  PlayerSelection* s = Of(player);
  if (!s || unit == kNoHandle) return false;
  // A unit already in the list counts as success and is marked again without a second entry. Only
  // a full list returns false, and then the unit gets no mark.
  bool ok = true;
  if (!IsInPlayerSelection(player, unit)) {
    if (s->count < kMaxUnits) s->units[s->count++] = unit;
    else ok = false;
  }
  if (ok) MarkPlayerSelected(unit, true);
  UpdateObserverAlliances(player);
  return ok;
}

void SelectionManager::RemoveFromPlayerSelection(int32_t player, ObjectHandle unit) {
  PlayerSelection* s = Of(player);
  if (!s) return;
  MarkPlayerSelected(unit, false);
  // Keep the order: the commands walk the list front to back.
  const int32_t i = IndexIn(s->units, s->count, unit);
  if (i >= 0) RemoveAt(s->units, s->count, i);
  UpdateObserverAlliances(player);
}

void SelectionManager::ClearPlayerSelection(int32_t player) {
  PlayerSelection* s = Of(player);
  if (!s) return;
  // Runs before the count is zeroed, because the count is what bounds the loop. The player's
  // building and object stay selected.
  for (uint32_t i = 0; i < s->count; ++i) MarkPlayerSelected(s->units[i], false);
  s->count = 0;
  UpdateObserverAlliances(player);
}

void SelectionManager::RemoveFromAllPlayerSelections(ObjectHandle unit) {
  for (int32_t p = 0; p < kPlayerCount; ++p)
    if (IsInPlayerSelection(p, unit)) RemoveFromPlayerSelection(p, unit);
}

void SelectionManager::RemoveBuildingFromPlayerSelections(ObjectHandle building) {
  // Without this check an empty handle would match each player who has no building selected.
  if (building == kNoHandle) return;
  for (int32_t p = 0; p < kPlayerCount; ++p)
    if (gSelections[p].building == building) ClearPlayerSelectedBuilding(p);
}

uint32_t SelectionManager::GetPlayerSelectionCount(int32_t player) {
  PlayerSelection* s = Of(player);
  return s ? s->count : 0;
}

ObjectHandle SelectionManager::GetPlayerSelectedUnit(int32_t player, uint32_t i) {
  PlayerSelection* s = Of(player);
  return s && i < s->count ? s->units[i] : kNoHandle;
}

void SelectionManager::SetPlayerSelectedBuilding(int32_t player, ObjectHandle building) {
  PlayerSelection* s = Of(player);
  if (!s) return;
  // Only stores the handle and refreshes alliances; no mark changes here, as the building marks
  // belong to the local view.
  s->building = building;
  UpdateObserverAlliances(player);
}

ObjectHandle SelectionManager::GetPlayerSelectedBuilding(int32_t player) {
  PlayerSelection* s = Of(player);
  return s ? s->building : kNoHandle;
}

void SelectionManager::SetPlayerSelectedObject(int32_t player, ObjectHandle object) {
  PlayerSelection* s = Of(player);
  if (!s) return;
  s->object = object;
  UpdateObserverAlliances(player);
}

ObjectHandle SelectionManager::GetPlayerSelectedObject(int32_t player) {
  PlayerSelection* s = Of(player);
  return s ? s->object : kNoHandle;
}

// Makes an observer the ally of the players whose things it has selected. Units owned by players 2
// and 5 set bits 2 and 5, so owners is 0x24: those two become allies and the other active players
// in the loop do not. With nothing noted, all active players in the loop become allies. It must
// run after the selection has changed, as it reads the lists afresh.
void SelectionManager::UpdateObserverAlliances(int32_t player) {
  const PlayerSelection* s = Of(player);
  if (!s || !Sel().playerTeam || Sel().playerTeam(player) != kObserverTeam || !Sel().setAllied) return;
  uint32_t owners = 0;  // one bit per owner slot 0..9
  auto note = [&owners](int32_t owner) {
    // The range check comes before the shift because an owner may be -1, and shifting by a
    // negative amount is undefined.
    if (owner >= 0 && owner < kPlayerCount) owners |= 1u << owner;
  };
  for (uint32_t i = 0; i < s->count; ++i)
    if (TypeOf(s->units[i]) != -1) note(OwnerOf(s->units[i]));
  if (s->building != kNoHandle && Sel().buildingOwner) note(Sel().buildingOwner(s->building));
  for (int32_t i = 0; i < 8; ++i) {
    // The observer's own standing with itself is not an alliance to change.
    if (i == player || !Sel().playerActive || !Sel().playerActive(i)) continue;
    const bool allied = owners == 0 || (owners & (1u << i)) != 0;
    // Set in both directions, since each player's standing toward the other is stored by a
    // separate call.
    Sel().setAllied(player, i, allied);
    Sel().setAllied(i, player, allied);
  }
}

// ---- saved games ----

void SelectionManager::ResetForLoad() {
  Shutdown();
  Init();
}

void SelectionManager::PutLocalView(const LocalView& view) {
  // Restores without the sink, so loading sends no commands. Lists longer than the limits are cut
  // off, and the saved order is kept without sorting again.
  gLocal.selectedCount = 0;
  for (uint32_t i = 0; i < view.selectedCount && gLocal.selectedCount < kMaxSelected; ++i)
    gLocal.selected[gLocal.selectedCount++] = view.selected[i];
  gLocal.hoveredCount = 0;
  for (uint32_t i = 0; i < view.hoveredCount && gLocal.hoveredCount < kMaxHovered; ++i)
    gLocal.hovered[gLocal.hoveredCount++] = view.hovered[i];
  // The old building loses its mark before the slot is replaced; afterwards its handle would be
  // gone. The object below follows the same order.
  MarkBuilding(gLocal.selectedBuilding, false);
  gLocal.selectedBuilding = view.selectedBuilding;
  MarkBuilding(gLocal.selectedBuilding, true);
  MarkObject(gLocal.selectedObject, false);
  gLocal.selectedObject = view.selectedObject;
  MarkObject(gLocal.selectedObject, true);
  SetHoveredBuilding(view.hoveredBuilding);
  SetHoveredObject(view.hoveredObject);
  // Set as it was: the game mouse's targeting comes back with its own block.
  gLocal.currentType = view.currentType;
}
