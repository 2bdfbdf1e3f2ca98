// Saving and restoring the selections: the local player's selected and
// hovered units, every player slot's lockstep selection with its selected
// building and object, and the current unit type.
#include <cstdint>
#include <vector>

#include "control/SelectionManager.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "save/SaveGame.h"
#include "save/SaveGameBlocks.h"
#include "scene/HandleLookups.h"

namespace {

using SM = SelectionManager;
constexpr uint32_t kNoneWord = 0xFFFFFFFFu;
// The unit types the current type may name (-1 is none).
constexpr int32_t kUnitTypeCount = 85;

struct PlayerRow {
  std::vector<ObjectHandle> units;
  ObjectHandle building = object_handle::kNone;
  ObjectHandle object = object_handle::kNone;
};

struct Parsed {
  bool present = false;
  std::vector<ObjectHandle> selected, hovered;
  PlayerRow players[SM::kPlayerCount];
  int32_t currentType = -1;
  // The eight single handles in file order.
  ObjectHandle singles[8] = {};
};
Parsed& P() {
  static Parsed parsed;
  return parsed;
}

void WriteList(Z_ByteWriter& out, uint32_t count, ObjectHandle (*at)(uint32_t)) {
  out.WriteU32(count);
  for (uint32_t i = 0; i < count; ++i) out.WriteU32(at(i));
}

// A list: its count, checked against the bytes left, then every handle; the
// first `keep` are kept, the rest read and dropped.
bool ReadList(Z_ByteReader& in, uint32_t keep, std::vector<ObjectHandle>* out) {
  uint32_t count = 0;
  if (!in.ReadU32(count)) return false;
  if (!in.CanRead(count, 4)) {
    SaveGameBlocks::Fail("a selection list's count is beyond the bytes left");
    return false;
  }
  if (out) out->clear();
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t h = 0;
    if (!in.ReadU32(h)) return false;
    if (out && out->size() < keep) out->push_back(h);
  }
  return true;
}

// The live units of a list, each once.
std::vector<ObjectHandle> LiveUnits(const std::vector<ObjectHandle>& handles) {
  std::vector<ObjectHandle> out;
  for (ObjectHandle h : handles) {
    if (!GetUnitByHandle(h)) continue;
    bool seen = false;
    for (ObjectHandle o : out) seen = seen || o == h;
    if (!seen) out.push_back(h);
  }
  return out;
}

ObjectHandle LiveBuilding(ObjectHandle h) { return GetBuildingByHandle(h) ? h : object_handle::kNone; }
ObjectHandle LiveObject(ObjectHandle h) { return GetObjectByHandle(h) ? h : object_handle::kNone; }

ObjectHandle PlayerUnitAt(int32_t player, uint32_t i) { return SM::GetPlayerSelectedUnit(player, i); }

}  // namespace

bool SelectionManager::Save(Z_ByteWriter& out) {
  WriteList(out, SelectionCount(), &SelectedUnit);
  WriteList(out, HoveredUnitCount(), &HoveredUnit);
  for (int32_t p = 0; p < kPlayerCount; ++p) {
    const uint32_t n = GetPlayerSelectionCount(p);
    out.WriteU32(n);
    for (uint32_t i = 0; i < n; ++i) out.WriteU32(PlayerUnitAt(p, i));
    out.WriteU32(GetPlayerSelectedBuilding(p));
    out.WriteU32(GetPlayerSelectedObject(p));
  }
  // Two lists no selection uses.
  out.WriteU32(0);
  out.WriteU32(0);
  out.WriteI32(CurrentType());
  const ObjectHandle singles[8] = {HoveredBuilding(), SelectedBuilding(), kNoneWord, kNoneWord,
                                   HoveredObject(),   SelectedObject(),   kNoneWord, kNoneWord};
  for (ObjectHandle h : singles) out.WriteU32(h);
  return true;
}

bool SelectionManager::Parse(Z_ByteReader& in) {
  DiscardParsed();
  Parsed& p = P();
  if (!ReadList(in, kMaxSelected, &p.selected) || !ReadList(in, kMaxHovered, &p.hovered)) return false;
  // As many rows as the file has player slots: rows past ten are read and
  // dropped, missing ones stay empty.
  const uint32_t rows = SaveGame::Capacity(SaveGame::kPlayerSlotCapacity);
  for (uint32_t r = 0; r < rows; ++r) {
    PlayerRow scratch;
    PlayerRow& row = r < uint32_t(kPlayerCount) ? p.players[r] : scratch;
    if (!ReadList(in, kMaxUnits, &row.units) || !in.ReadU32(row.building) || !in.ReadU32(row.object)) return false;
  }
  if (!ReadList(in, 0, nullptr) || !ReadList(in, 0, nullptr)) return false;
  if (!in.ReadI32(p.currentType)) return false;
  for (ObjectHandle& h : p.singles)
    if (!in.ReadU32(h)) return false;
  p.present = in.Ok();
  return p.present;
}

bool SelectionManager::Restore() {
  Parsed& p = P();
  if (!p.present) return false;
  ResetForLoad();
  for (int32_t player = 0; player < kPlayerCount; ++player) {
    const PlayerRow& row = p.players[player];
    for (ObjectHandle h : LiveUnits(row.units)) AddToPlayerSelection(player, h);
    SetPlayerSelectedBuilding(player, LiveBuilding(row.building));
    SetPlayerSelectedObject(player, LiveObject(row.object));
  }
  const std::vector<ObjectHandle> selected = LiveUnits(p.selected), hovered = LiveUnits(p.hovered);
  LocalView view;
  view.selected = selected.data();
  view.selectedCount = uint32_t(selected.size());
  view.hovered = hovered.data();
  view.hoveredCount = uint32_t(hovered.size());
  view.hoveredBuilding = LiveBuilding(p.singles[0]);
  view.selectedBuilding = LiveBuilding(p.singles[1]);
  view.hoveredObject = LiveObject(p.singles[4]);
  view.selectedObject = LiveObject(p.singles[5]);
  view.currentType = p.currentType >= -1 && p.currentType < kUnitTypeCount ? p.currentType : -1;
  PutLocalView(view);
  return true;
}

void SelectionManager::DiscardParsed() { P() = Parsed{}; }
