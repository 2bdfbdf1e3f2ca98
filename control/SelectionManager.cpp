#include "control/SelectionManager.h"

namespace {

struct PlayerSelection {
  ObjectHandle units[SelectionManager::kMaxUnits];
  uint32_t count = 0;
  ObjectHandle building = object_handle::kNone;
  ObjectHandle object = object_handle::kNone;
};

PlayerSelection gSelections[SelectionManager::kPlayerCount];

// The local player's picked units and highlighted units.
struct LocalView {
  ObjectHandle selected[SelectionManager::kMaxUnits];
  uint32_t selectedCount = 0;
  ObjectHandle highlights[SelectionManager::kMaxHighlights];
  uint32_t highlightCount = 0;
  SelectionManager::CommandSink sink;
};

LocalView gLocal;

int32_t IndexIn(const ObjectHandle* list, uint32_t count, ObjectHandle h) {
  for (uint32_t i = 0; i < count; ++i)
    if (list[i] == h) return int32_t(i);
  return -1;
}

// Removes entry i keeping the order of the rest.
void RemoveAt(ObjectHandle* list, uint32_t& count, int32_t i) {
  for (uint32_t j = uint32_t(i) + 1; j < count; ++j) list[j - 1] = list[j];
  --count;
}

PlayerSelection* Of(int32_t player) {
  return player >= 0 && player < SelectionManager::kPlayerCount ? &gSelections[player] : nullptr;
}

}  // namespace

uint8_t SelectionManager::locked = 0;

void SelectionManager::Reset() {
  gLocal.selectedCount = gLocal.highlightCount = 0;
  locked = 0;
  for (PlayerSelection& s : gSelections) {
    s.count = 0;
    s.building = s.object = object_handle::kNone;
  }
}

bool SelectionManager::IsInPlayerSelection(int32_t player, ObjectHandle unit) {
  PlayerSelection* s = Of(player);
  if (!s) return false;
  for (uint32_t i = 0; i < s->count; ++i)
    if (s->units[i] == unit) return true;
  return false;
}

bool SelectionManager::AddToPlayerSelection(int32_t player, ObjectHandle unit) {
  PlayerSelection* s = Of(player);
  if (!s) return false;
  if (IsInPlayerSelection(player, unit)) return true;
  if (s->count >= kMaxUnits) return false;
  s->units[s->count++] = unit;
  return true;
}

void SelectionManager::RemoveFromPlayerSelection(int32_t player, ObjectHandle unit) {
  PlayerSelection* s = Of(player);
  if (!s) return;
  for (uint32_t i = 0; i < s->count; ++i) {
    if (s->units[i] != unit) continue;
    // Keep the order: the commands walk the list front to back.
    for (uint32_t j = i + 1; j < s->count; ++j) s->units[j - 1] = s->units[j];
    --s->count;
    return;
  }
}

void SelectionManager::ClearPlayerSelection(int32_t player) {
  if (PlayerSelection* s = Of(player)) s->count = 0;
}

uint32_t SelectionManager::GetPlayerSelectionCount(int32_t player) {
  PlayerSelection* s = Of(player);
  return s ? s->count : 0;
}

ObjectHandle SelectionManager::GetPlayerSelectedUnit(int32_t player, uint32_t i) {
  PlayerSelection* s = Of(player);
  return s && i < s->count ? s->units[i] : object_handle::kNone;
}

void SelectionManager::SetPlayerSelectedBuilding(int32_t player, ObjectHandle building) {
  if (PlayerSelection* s = Of(player)) s->building = building;
}

ObjectHandle SelectionManager::GetPlayerSelectedBuilding(int32_t player) {
  PlayerSelection* s = Of(player);
  return s ? s->building : object_handle::kNone;
}

void SelectionManager::SetPlayerSelectedObject(int32_t player, ObjectHandle object) {
  if (PlayerSelection* s = Of(player)) s->object = object;
}

ObjectHandle SelectionManager::GetPlayerSelectedObject(int32_t player) {
  PlayerSelection* s = Of(player);
  return s ? s->object : object_handle::kNone;
}

void SelectionManager::SetCommandSink(const CommandSink& sink) { gLocal.sink = sink; }

void SelectionManager::SelectUnit(ObjectHandle unit, bool queueCommand) {
  if (IndexIn(gLocal.selected, gLocal.selectedCount, unit) < 0) {
    if (gLocal.selectedCount >= kMaxUnits) return;
    gLocal.selected[gLocal.selectedCount++] = unit;
  }
  if (queueCommand && gLocal.sink.selectUnit) gLocal.sink.selectUnit(unit);
}

void SelectionManager::DeselectUnit(ObjectHandle unit, bool queueCommand) {
  const int32_t i = IndexIn(gLocal.selected, gLocal.selectedCount, unit);
  if (i < 0) return;
  RemoveAt(gLocal.selected, gLocal.selectedCount, i);
  if (queueCommand && gLocal.sink.deselectUnit) gLocal.sink.deselectUnit(unit);
}

void SelectionManager::DeselectAllUnits() {
  if (gLocal.selectedCount == 0) return;
  gLocal.selectedCount = 0;
  if (gLocal.sink.deselectAllUnits) gLocal.sink.deselectAllUnits();
}

void SelectionManager::DeselectBuilding(bool queueCommand) {
  if (queueCommand && gLocal.sink.deselectBuilding) gLocal.sink.deselectBuilding();
}

void SelectionManager::DeselectObject(bool queueCommand) {
  if (queueCommand && gLocal.sink.deselectObject) gLocal.sink.deselectObject();
}

bool SelectionManager::IsSelected(ObjectHandle unit) {
  return IndexIn(gLocal.selected, gLocal.selectedCount, unit) >= 0;
}

uint32_t SelectionManager::SelectionCount() { return gLocal.selectedCount; }

ObjectHandle SelectionManager::SelectedUnit(uint32_t i) {
  return i < gLocal.selectedCount ? gLocal.selected[i] : object_handle::kNone;
}

void SelectionManager::SortLists() {}

bool SelectionManager::AddHighlight(ObjectHandle unit) {
  if (gLocal.highlightCount >= kMaxHighlights) return false;
  if (IndexIn(gLocal.highlights, gLocal.highlightCount, unit) >= 0) return false;
  gLocal.highlights[gLocal.highlightCount++] = unit;
  return true;
}

void SelectionManager::RemoveHighlight(ObjectHandle unit) {
  const int32_t i = IndexIn(gLocal.highlights, gLocal.highlightCount, unit);
  if (i >= 0) RemoveAt(gLocal.highlights, gLocal.highlightCount, i);
}

void SelectionManager::ClearHighlights() { gLocal.highlightCount = 0; }
uint32_t SelectionManager::HighlightCount() { return gLocal.highlightCount; }

bool SelectionManager::IsHighlighted(ObjectHandle unit) {
  return IndexIn(gLocal.highlights, gLocal.highlightCount, unit) >= 0;
}
