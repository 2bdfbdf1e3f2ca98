#include "control/SelectionManager.h"

namespace {

struct PlayerSelection {
  ObjectHandle units[SelectionManager::kMaxUnits];
  uint32_t count = 0;
  ObjectHandle building = object_handle::kNone;
  ObjectHandle object = object_handle::kNone;
};

PlayerSelection gSelections[SelectionManager::kPlayerCount];

PlayerSelection* Of(int32_t player) {
  return player >= 0 && player < SelectionManager::kPlayerCount ? &gSelections[player] : nullptr;
}

}  // namespace

void SelectionManager::Reset() {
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
