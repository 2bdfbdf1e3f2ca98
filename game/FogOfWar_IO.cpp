// Saving and restoring the line of sight (block 10 of a saved game) and what
// the block does not hold (a section of the continuity record).
#include <cmath>
#include <cstring>
#include <vector>

#include "buildings/Building.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "game/FogOfWar.h"
#include "game/Object.h"
#include "save/SaveGame.h"
#include "save/SaveGameBlocks.h"
#include "save/SaveGameHeader.h"
#include "scene/HandleLookups.h"
#include "script/ScriptManager.h"
#include "units/Unit.h"

namespace {

// The version table's word of the fog-of-war record.
constexpr uint32_t kFogVersionWord = 99;
constexpr int kFogPlayers = FogOfWar::kPlayerCount;
// A reveal area: radius (u16), x, y.
constexpr uint64_t kSavedRevealBytes = 10;

struct SavedReveal {
  uint16_t radius = 0;
  float x = 0.0f, y = 0.0f;
};
// The handle lists in file order: units, buildings and objects that give
// every player sight, then per player its units, buildings and objects.
constexpr int kFogListCount = 3 + 3 * kFogPlayers;

struct ParsedFog {
  uint8_t enabled = 0, exploredTracking = 0, keepSight = 0;
  std::vector<uint32_t> explored;
  uint8_t share[kFogPlayers][kFogPlayers] = {};
  std::vector<uint32_t> lists[kFogListCount];
  std::vector<SavedReveal> reveals[kFogPlayers];
};
ParsedFog& ParsedFogBlock() {
  static ParsedFog parsed;
  return parsed;
}

bool FogFails(const char* check) {
  SaveGameBlocks::Fail(check);
  return false;
}

uint32_t FogHandleOf(const Unit* u) { return static_cast<uint32_t>(u->GetHandle()); }
uint32_t FogHandleOf(const SceneObject* o) { return o->GetHandle(); }

template <class T>
void WriteFogList(Z_ByteWriter& out, const Z_List<T>& list) {
  out.WriteU32(list.Count());
  for (auto* n = list.Head(); n; n = n->next) out.WriteU32(FogHandleOf(n->value));
}

// named: a failure names its check to the block registry.
bool ReadFogHandles(Z_ByteReader& in, std::vector<uint32_t>& out, bool named = true) {
  uint32_t count = 0;
  if (!in.ReadU32(count)) return false;
  if (!in.CanRead(count, 4)) return named && FogFails("a handle count is beyond the bytes left");
  out.resize(count);
  for (uint32_t& h : out) in.ReadU32(h);
  return in.Ok();
}

// The thing in the slot a handle names, of the list's kind; null for another
// kind or a slot past the pool.
Unit* FogUnitSlot(uint32_t h) { return GetUnitSlotByHandle(h); }
Building* FogBuildingSlot(uint32_t h) { return GetBuildingSlotByHandle(h); }
GameObjectBase* FogObjectSlot(uint32_t h) { return GetObjectSlotByHandle(h); }

uint32_t FogFloatBits(float f) {
  uint32_t bits = 0;
  std::memcpy(&bits, &f, 4);
  return bits;
}

}  // namespace

void FogOfWar::Save(Z_ByteWriter& out) const {
  out.WriteU8(enabled_);
  out.WriteU8(exploredTracking_);
  out.WriteU8(keepSight_);
  out.WriteU32(0);
  out.WriteU32(vertsX_);
  out.WriteU32(vertsY_);
  out.WriteU32(fogColour_);
  out.WriteU32(FogFloatBits(floor_));
  out.WriteU32(uint32_t(explored_.size()));
  for (uint32_t w : explored_) out.WriteU32(w);
  for (const auto& row : share_)
    for (uint8_t entry : row) out.WriteU32(entry);
  WriteFogList(out, allUnits_);
  WriteFogList(out, allBuildings_);
  WriteFogList(out, allObjects_);
  for (int p = 0; p < kPlayerCount; ++p) {
    WriteFogList(out, playerUnits_[p]);
    WriteFogList(out, playerBuildings_[p]);
    WriteFogList(out, playerObjects_[p]);
  }
  for (const std::vector<RevealArea>& list : reveals_) {
    out.WriteU32(uint32_t(list.size()));
    for (const RevealArea& a : list) {
      out.WriteU16(a.radius);
      out.WriteF32(a.x);
      out.WriteF32(a.y);
    }
  }
}

bool FogOfWar::Parse(Z_ByteReader& in) {
  ParsedFog& f = ParsedFogBlock();
  f = ParsedFog{};
  uint32_t version = SaveGameHeader::Word(kFogVersionWord);
  if (version == 0) version = 1;
  if (version > kSavedVersion) return FogFails("the fog-of-war version is newer than this program's");
  // The word, the grid's size, the colour and the floor come from the map.
  uint32_t words[5] = {};
  in.ReadU8(f.enabled);
  in.ReadU8(f.exploredTracking);
  in.ReadU8(f.keepSight);
  for (uint32_t& w : words) in.ReadU32(w);
  uint32_t count = 0;
  if (!in.ReadU32(count)) return false;
  if (!in.CanRead(count, 4)) return FogFails("the bitmap's word count is beyond the bytes left");
  f.explored.resize(count);
  for (uint32_t& w : f.explored) in.ReadU32(w);
  // The sharing table is as wide as the saved game has player slots; the
  // first 10 rows and columns are kept.
  const uint64_t slots = SaveGame::Capacity(SaveGame::kPlayerSlotCapacity);
  if (!in.CanRead(slots * slots, 4)) return FogFails("the sharing table is beyond the bytes left");
  for (uint64_t a = 0; a < slots; ++a)
    for (uint64_t b = 0; b < slots; ++b) {
      uint32_t entry = 0;
      in.ReadU32(entry);
      if (entry > kShareNever) return FogFails("a sharing entry is outside 0..2");
      if (a < uint64_t(kFogPlayers) && b < uint64_t(kFogPlayers)) f.share[a][b] = uint8_t(entry);
    }
  if (version < 3) {
    uint32_t skipped = 0;
    if (!in.ReadU32(skipped)) return false;
    if (!in.CanRead(skipped, 4)) return FogFails("the old word list is beyond the bytes left");
    in.Skip(uint64_t(skipped) * 4);
  }
  for (std::vector<uint32_t>& list : f.lists)
    if (!ReadFogHandles(in, list)) return false;
  if (version >= 2)
    for (std::vector<SavedReveal>& list : f.reveals) {
      if (!in.ReadU32(count)) return false;
      if (!in.CanRead(count, kSavedRevealBytes)) return FogFails("a reveal count is beyond the bytes left");
      list.resize(count);
      for (SavedReveal& r : list) {
        in.ReadU16(r.radius);
        in.ReadF32(r.x);
        in.ReadF32(r.y);
        if (!std::isfinite(r.x) || !std::isfinite(r.y)) return FogFails("a reveal position is not finite");
      }
    }
  return in.Ok();
}

bool FogOfWar::Restore() {
  const ParsedFog& f = ParsedFogBlock();
  // The map decides the bitmap's size; the parse could not know it.
  if (f.explored.size() != explored_.size()) return FogFails("the bitmap is not this map's size");
  ClearLists();
  // The flag alone: the level is still loading.
  enabled_ = f.enabled;
  exploredTracking_ = f.exploredTracking;
  keepSight_ = f.keepSight;
  explored_ = f.explored;
  std::memcpy(share_, f.share, sizeof share_);
  for (uint32_t h : f.lists[0])
    if (Unit* u = FogUnitSlot(h)) UnitEnableLOS(u);
  for (uint32_t h : f.lists[1])
    if (Building* b = FogBuildingSlot(h)) BuildingEnableLOS(b);
  for (uint32_t h : f.lists[2])
    if (GameObjectBase* o = FogObjectSlot(h)) ObjectEnableLOS(o);
  for (int p = 0; p < kPlayerCount; ++p) {
    for (uint32_t h : f.lists[3 + 3 * p])
      if (Unit* u = FogUnitSlot(h)) AddPlayerUnit(p, u);
    for (uint32_t h : f.lists[4 + 3 * p])
      if (Building* b = FogBuildingSlot(h)) AddPlayerBuilding(p, b);
    for (uint32_t h : f.lists[5 + 3 * p])
      if (GameObjectBase* o = FogObjectSlot(h)) AddPlayerObject(p, o);
    for (const SavedReveal& r : f.reveals[p]) AddRevealArea(p, r.x, r.y, float(r.radius));
  }
  return true;
}

void FogOfWar::DiscardParsed() { ParsedFogBlock() = ParsedFog{}; }

// ---- the continuity section ----

namespace {

struct ParsedFogRest {
  int32_t nextSlot = 0;
  uint8_t gameEnded = 0;
  uint32_t words = 0;
  uint8_t buildingsDirty[kFogPlayers] = {}, stationaryDirty[kFogPlayers] = {};
  std::vector<uint32_t> bitmaps[kFogPlayers];
  std::vector<uint32_t> revealed[kFogPlayers];
};
ParsedFogRest& FogRest() {
  static ParsedFogRest rest;
  return rest;
}

}  // namespace

void FogOfWar::SaveRest(Z_ByteWriter& out) const {
  out.WriteI32(nextSlot_);
  // The scripts' game-over flag, which freezes the sight.
  out.WriteU8(ScriptManager::IsGameOver() ? 1 : 0);
  out.WriteU32(words_);
  for (int p = 0; p < kPlayerCount; ++p) {
    out.WriteU8(buildingsDirty_[p]);
    out.WriteU8(stationaryDirty_[p]);
    out.WriteU32(uint32_t(bitmaps_[p].size()));
    for (uint32_t w : bitmaps_[p]) out.WriteU32(w);
    out.WriteU32(uint32_t(revealedUnits_[p].size()));
    for (const Unit* u : revealedUnits_[p]) out.WriteU32(FogHandleOf(u));
  }
}

bool FogOfWar::ParseRest(Z_ByteReader& in) {
  ParsedFogRest& r = FogRest();
  r = ParsedFogRest{};
  if (!in.ReadI32(r.nextSlot) || !in.ReadU8(r.gameEnded) || !in.ReadU32(r.words)) return false;
  if (r.nextSlot < 0 || r.nextSlot >= kFogPlayers) return false;
  for (int p = 0; p < kFogPlayers; ++p) {
    uint32_t count = 0;
    if (!in.ReadU8(r.buildingsDirty[p]) || !in.ReadU8(r.stationaryDirty[p]) || !in.ReadU32(count)) return false;
    // Four bitmaps of the grid's words, or none for a player without sight.
    if (count != 0 && uint64_t(count) != uint64_t(kBitmapCount) * r.words) return false;
    if (!in.CanRead(count, 4)) return false;
    r.bitmaps[p].resize(count);
    for (uint32_t& w : r.bitmaps[p]) in.ReadU32(w);
    if (!ReadFogHandles(in, r.revealed[p], false)) return false;
  }
  return in.Ok();
}

bool FogOfWar::RestoreRest() {
  ParsedFogRest& r = FogRest();
  if (r.words != words_) return false;
  for (int p = 0; p < kPlayerCount; ++p)
    if (r.bitmaps[p].size() != bitmaps_[p].size()) return false;
  nextSlot_ = r.nextSlot;
  ScriptManager::SetGameOver(r.gameEnded != 0);
  for (int p = 0; p < kPlayerCount; ++p) {
    buildingsDirty_[p] = r.buildingsDirty[p];
    stationaryDirty_[p] = r.stationaryDirty[p];
    bitmaps_[p] = r.bitmaps[p];
    revealedUnits_[p].clear();
    revealedCursor_[p] = 0;
    for (uint32_t h : r.revealed[p])
      if (Unit* u = FogUnitSlot(h)) revealedUnits_[p].push_back(u);
  }
  FogRest() = ParsedFogRest{};
  return true;
}
