// Saved games, blocks 1 and 2: the world's sky and clouds with its map
// lights, the time of day and the corruption (block 1, read right after the
// map), and the ground decals (block 2); with what the two keep in the
// continuity record (the pools' slot orders, the corruption's generator).
#include <cmath>
#include <vector>

#include "buildings/CorruptionManager.h"
#include "foundation/Z_AxisBox.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_Random.h"
#include "game/GameClock.h"
#include "game/GroundDecalPool.h"
#include "game/World.h"
#include "render/Z_Light.h"
#include "render/Z_LightManager.h"
#include "save/SaveGame.h"
#include "save/SaveGameBlocks.h"
#include "save/SaveGameContinuity.h"
#include "save/SaveGameHeader.h"
#include "scene/SceneObject.h"
#include "terrain/GameLight.h"
#include "terrain/LightPool.h"
#include "terrain/TimeOfDay.h"

namespace {

// The version table's words of the time-of-day record and of the scene-object record.
constexpr uint32_t kTimeOfDayWord = 105;
constexpr uint32_t kSceneObjectWord = 130;
// The capacity value that gives the ring effects per epicentre.
constexpr uint32_t kRingCapacity = 2;

bool Fails(void (*fail)(const char*), const char* check) {
  if (fail) fail(check);
  return false;
}

bool BlockFails(const char* check) {
  SaveGameBlocks::Fail(check);
  return false;
}

// A saved game's scene-object records are of the file's version; outside a
// load (no table) they are this program's.
uint32_t SceneVersionOfFile() {
  const uint32_t word = SaveGameHeader::Word(kSceneObjectWord);
  return word == 0 ? SceneObject::kSavedVersion : word;
}

}  // namespace

// ---- the world record ----

void World::SaveState(Z_ByteWriter& out) const {
  out.WriteF32(cloudSpeed);
  WriteVector4(out, legacyDirection);
  out.WriteF32(cloudOffsetU);
  out.WriteF32(cloudOffsetV);
  out.WriteU32(weatherRecord);
  out.WriteU32(cloudLastUpdate);
  out.WriteU32(cloudInterval);
  out.WriteU8(weatherFlagA);
  out.WriteF32(waterLevelPercent);
  WriteVector4(out, savedWindDirection);
  out.WriteU8(cameraBoundaryFlags);
  out.WriteU32(static_cast<uint32_t>(createdLights.size()));
  for (uint32_t h : createdLights) {
    Z_Light* light = Z_LightManager::GetLight(h);
    if (GameLight* game = dynamic_cast<GameLight*>(light)) {
      game->Save(out);
    } else {
      // A light of the engine's own (or none) has no scene object: a blank one stands in.
      GameLight blank;
      if (light) light->Z_Light::Save(out);
      else blank.Z_Light::Save(out);
      blank.sceneObject.SceneObject::Save(out);
    }
  }
}

bool World::ParseState(Z_ByteReader& in, SavedState& out, void (*fail)(const char*)) {
  SavedState r;
  bool ok = in.ReadF32(r.cloudSpeed) && ReadFiniteVector4(in, r.skyColour) && in.ReadF32(r.cloudOffsetU) &&
            in.ReadF32(r.cloudOffsetV) && in.ReadU32(r.skyWord) && in.ReadU32(r.cloudLastUpdate) &&
            in.ReadU32(r.cloudInterval) && in.ReadU8(r.skyFlag) && in.ReadF32(r.skyValue) &&
            ReadFiniteVector4(in, r.secondSkyColour) && in.ReadU8(r.skyByte);
  if (!ok) return in.Ok() ? Fails(fail, "a sky colour is not finite") : false;
  for (float f : {r.cloudSpeed, r.cloudOffsetU, r.cloudOffsetV, r.skyValue})
    if (!std::isfinite(f)) return Fails(fail, "a cloud or sky value is not finite");
  uint32_t count = 0;
  if (!in.ReadU32(count)) return false;
  const uint32_t sceneVersion = SceneVersionOfFile();
  const uint64_t lightBytes = uint64_t(Z_Light::kSavedSize) + SceneObject::SavedSize(sceneVersion);
  if (!in.CanRead(count, lightBytes)) return Fails(fail, "the light count is beyond the bytes left");
  r.lights.resize(count);
  for (std::vector<uint8_t>& light : r.lights) {
    const uint64_t start = in.Tell();
    if (!GameLight::CheckRecord(in, sceneVersion))
      return in.Ok() ? Fails(fail, "a map light's record does not read") : false;
    light.resize(in.Tell() - start);
    in.Seek(start);
    in.ReadBytes(light.data(), light.size());
  }
  out = std::move(r);
  return in.Ok();
}

bool World::RestoreState(const SavedState& r) {
  cloudSpeed = r.cloudSpeed;
  legacyDirection = r.skyColour;
  cloudOffsetU = r.cloudOffsetU;
  cloudOffsetV = r.cloudOffsetV;
  weatherRecord = r.skyWord;
  cloudLastUpdate = r.cloudLastUpdate;
  cloudInterval = r.cloudInterval;
  weatherFlagA = r.skyFlag;
  waterLevelPercent = r.skyValue;
  savedWindDirection = r.secondSkyColour;
  cameraBoundaryFlags = r.skyByte;
  // The map's own lights take their records; lights the saved game has
  // beyond them were read and are dropped.
  for (size_t i = 0; i < r.lights.size() && i < createdLights.size(); ++i) {
    Z_Light* light = Z_LightManager::GetLight(createdLights[i]);
    if (!light) continue;
    Z_ByteReader in(r.lights[i].data(), r.lights[i].size());
    GameLight* game = dynamic_cast<GameLight*>(light);
    if (!(game ? game->Load(in) : light->Z_Light::Load(in))) return false;
  }
  return true;
}

// ---- block 1 ----

namespace {

struct ParsedWorldBlock {
  World::SavedState world;
  TimeOfDay::Saved timeOfDay;
  uint32_t timeOfDayVersion = 0;
  CorruptionManager::Saved corruption;
};
ParsedWorldBlock& ParsedWorld() {
  static ParsedWorldBlock parsed;
  return parsed;
}

bool WriteWorldBlock(Z_ByteWriter& out) {
  World::Battle().SaveState(out);
  TimeOfDay::Save(out);
  CorruptionManager::Save(out);
  return true;
}

bool ParseWorldBlock(Z_ByteReader& in) {
  ParsedWorldBlock& p = ParsedWorld();
  p = ParsedWorldBlock{};
  if (!World::ParseState(in, p.world, &SaveGameBlocks::Fail)) return false;
  uint32_t version = SaveGameHeader::Word(kTimeOfDayWord);
  if (version == 0) version = 1;
  if (version > TimeOfDay::kSavedVersion) return BlockFails("the time-of-day version is newer than this program's");
  p.timeOfDayVersion = version;
  if (!TimeOfDay::Parse(in, version, p.timeOfDay))
    return in.Ok() ? BlockFails("a time-of-day value is not finite") : false;
  return CorruptionManager::Parse(in, SaveGame::Capacity(kRingCapacity), p.corruption, &SaveGameBlocks::Fail);
}

bool RestoreWorldBlock() {
  ParsedWorldBlock& p = ParsedWorld();
  if (!World::Battle().RestoreState(p.world)) return BlockFails("a map light does not load");
  TimeOfDay::Restore(p.timeOfDay, p.timeOfDayVersion, GameClock::Instance().gameTime);
  // The grid's size is the loaded map's: a file made for another map stops here.
  if (!CorruptionManager::Restore(p.corruption)) return BlockFails("the corruption grid is not the map's size");
  return true;
}

void DiscardWorldBlock() { ParsedWorld() = ParsedWorldBlock{}; }

// ---- block 2 ----

std::vector<GroundDecalPool::ParsedDecal>& ParsedDecals() {
  static std::vector<GroundDecalPool::ParsedDecal> parsed;
  return parsed;
}

bool WriteDecalBlock(Z_ByteWriter& out) {
  GroundDecalPool::Global().Save(out);
  return true;
}

bool ParseDecalBlock(Z_ByteReader& in) {
  return GroundDecalPool::Global().Parse(in, ParsedDecals(), &SaveGameBlocks::Fail);
}

bool RestoreDecalBlock() {
  GroundDecalPool& pool = GroundDecalPool::Global();
  // The world keeps its map decals by their list nodes, which the restore
  // hands out anew: it finds them again by slot afterwards.
  std::vector<Z_List<Z_Decal>::Node*>& kept = World::Battle().createdDecals;
  std::vector<int64_t> slots(kept.size(), -1);
  for (size_t i = 0; i < kept.size(); ++i)
    if (GroundDecal* d = pool.GetGroundDecal(kept[i])) slots[i] = object_handle::SlotOf(d->scene.GetHandle());
  const bool ok = pool.Restore(ParsedDecals());
  for (size_t i = 0; i < kept.size(); ++i) {
    kept[i] = nullptr;
    if (slots[i] < 0) continue;
    GroundDecal* d = pool.DecalAt(uint32_t(slots[i]));
    if (d && !object_handle::IsInactive(d->scene.GetHandle())) kept[i] = pool.FindByObjectHandle(d->scene.GetHandle());
  }
  return ok || BlockFails("a decal does not load into its slot");
}

void DiscardDecalBlock() { ParsedDecals().clear(); }

// ---- continuity: the decal pool, corruption's two pools and its generator ----
constexpr uint32_t kDecalPoolId = 0x4C434544u;       // "DECL"
constexpr uint32_t kEpicentrePoolId = 0x49504543u;   // "CEPI"
constexpr uint32_t kWavePoolId = 0x56415743u;        // "CWAV"
constexpr uint32_t kCorruptionSectionId = 0x524F4343u;  // "CCOR"
constexpr uint32_t kLightPoolId = 0x5448474Cu;       // "LGHT"

uint32_t ActiveDecals(uint32_t* out, uint32_t capacity) { return GroundDecalPool::Global().ActiveSlots(out, capacity); }
uint32_t FreeDecals(uint32_t* out, uint32_t capacity) { return GroundDecalPool::Global().FreeSlots(out, capacity); }
uint32_t DecalHandleWord(uint32_t slot) {
  const GroundDecal* d = GroundDecalPool::Global().DecalAt(slot);
  return d ? d->scene.GetHandle() : 0;
}
bool SameActive(const uint32_t* active, uint32_t count, uint32_t (*now)(uint32_t*, uint32_t), uint32_t capacity) {
  std::vector<uint32_t> current(capacity);
  const uint32_t n = now(current.data(), capacity);
  if (n != count) return false;
  for (uint32_t i = 0; i < n; ++i)
    if (current[i] != active[i]) return false;
  return true;
}
bool RestoreDecalOrder(const uint32_t* active, uint32_t activeCount, const uint32_t* free, const uint32_t* words,
                       uint32_t freeCount) {
  GroundDecalPool& pool = GroundDecalPool::Global();
  return SameActive(active, activeCount, &ActiveDecals, pool.Count()) &&
         pool.RestoreFreeOrder(free, words, freeCount);
}

// The light pool: slot = handle - 1, and a light's handle is its slot alone.
// A manager holding another number of lights than the game's pool (none
// yet) answers as a fresh pool of the game's lights would.
constexpr uint32_t kLights = LightPool::kCapacity;
bool GameLightsInPool() { return Z_LightManager::Count() == kLights; }
uint32_t LightSlots(uint32_t (*order)(HZLIGHT*, uint32_t), bool active, uint32_t* out, uint32_t capacity) {
  if (!GameLightsInPool()) {
    uint32_t n = 0;
    for (; !active && n < kLights && n < capacity; ++n) out[n] = n;
    return n;
  }
  const uint32_t n = order(out, capacity);
  for (uint32_t i = 0; i < n; ++i) out[i] -= 1;
  return n;
}
uint32_t ActiveLights(uint32_t* out, uint32_t capacity) {
  return LightSlots(&Z_LightManager::ActiveOrder, true, out, capacity);
}
uint32_t FreeLights(uint32_t* out, uint32_t capacity) {
  return LightSlots(&Z_LightManager::FreeOrder, false, out, capacity);
}
uint32_t LightWord(uint32_t slot) { return slot + 1; }
// Lights are the drawing's: the blocks bring back only the map's lights and
// the sun, and effects light their flashes at frame times (the pool lists
// those as put out already, after the free ones). So the stored free order
// is put back as far as the lights free now allow (a light the saved battle
// held that this one does not follows), and a differing set fails nothing.
bool RestoreLightOrder(const uint32_t*, uint32_t, const uint32_t* free, const uint32_t*, uint32_t freeCount) {
  if (!GameLightsInPool()) return true;
  std::vector<HZLIGHT> handles(free, free + freeCount);
  for (HZLIGHT& h : handles) h += 1;
  Z_LightManager::OrderFree(handles.data(), freeCount);
  return true;
}

// Epicentres and waves are named by their ids 1..kPoolSize: slot = id - 1,
// and the handle word of a free slot is its id. A battle without corruption
// holds no lists: its pools stand as a fresh one hands them out (every id
// free, the lowest taken first).
uint32_t Slots(bool active, uint32_t (*ids)(bool, uint32_t*, uint32_t), uint32_t* out, uint32_t capacity) {
  if (!CorruptionManager::IsCreated()) {
    if (active) return 0;
    uint32_t n = 0;
    for (uint32_t id = CorruptionManager::kPoolSize; id >= 1 && n < capacity; --id) out[n++] = id - 1;
    return n;
  }
  const uint32_t n = ids(active, out, capacity);
  for (uint32_t i = 0; i < n; ++i) out[i] -= 1;
  return n;
}
uint32_t ActiveEpicentres(uint32_t* out, uint32_t capacity) {
  return Slots(true, &CorruptionManager::EpicentreIds, out, capacity);
}
uint32_t FreeEpicentres(uint32_t* out, uint32_t capacity) {
  return Slots(false, &CorruptionManager::EpicentreIds, out, capacity);
}
uint32_t ActiveWaves(uint32_t* out, uint32_t capacity) {
  return Slots(true, &CorruptionManager::WaveIds, out, capacity);
}
uint32_t FreeWaves(uint32_t* out, uint32_t capacity) {
  return Slots(false, &CorruptionManager::WaveIds, out, capacity);
}
uint32_t IdWord(uint32_t slot) { return slot + 1; }
// The stored free order, back to ids; without corruption only the fresh
// order is the pool's own.
bool RestoreIdOrder(const uint32_t* active, uint32_t activeCount, const uint32_t* free, uint32_t freeCount,
                    uint32_t (*activeNow)(uint32_t*, uint32_t), uint32_t (*freeNow)(uint32_t*, uint32_t),
                    bool (*order)(const uint32_t*, uint32_t)) {
  constexpr uint32_t kPool = CorruptionManager::kPoolSize;
  if (!SameActive(active, activeCount, activeNow, kPool)) return false;
  if (!CorruptionManager::IsCreated()) return SameActive(free, freeCount, freeNow, kPool);
  std::vector<uint32_t> ids(free, free + freeCount);
  for (uint32_t& id : ids) id += 1;
  return order(ids.data(), freeCount);
}
bool RestoreEpicentreOrder(const uint32_t* active, uint32_t activeCount, const uint32_t* free, const uint32_t*,
                           uint32_t freeCount) {
  return RestoreIdOrder(active, activeCount, free, freeCount, &ActiveEpicentres, &FreeEpicentres,
                        &CorruptionManager::OrderFreeEpicentres);
}
bool RestoreWaveOrder(const uint32_t* active, uint32_t activeCount, const uint32_t* free, const uint32_t*,
                      uint32_t freeCount) {
  return RestoreIdOrder(active, activeCount, free, freeCount, &ActiveWaves, &FreeWaves,
                        &CorruptionManager::OrderFreeWaves);
}

// What corruption keeps beyond its record: the generator of the circle
// effects' angle offsets. (The time of day keeps nothing beyond its record:
// its keys and windows come from the map and the record.)
Z_Random& ParsedOffsets() {
  static Z_Random parsed;
  return parsed;
}
void WriteCorruptionSection(Z_ByteWriter& out) { CorruptionManager::OffsetRandom().Save(out); }
bool ParseCorruptionSection(Z_ByteReader& in) { return ParsedOffsets().Load(in); }
bool RestoreCorruptionSection() {
  CorruptionManager::OffsetRandom() = ParsedOffsets();
  return true;
}

// Whether the file brings back a block's things (a registered parse) rather
// than the loader making them afresh.
bool Kept(uint32_t block) {
  const SaveGameBlocks::Entry* e = SaveGameBlocks::At(SaveGameBlocks::PositionOf(block));
  return e && e->parse;
}

}  // namespace

void World::RegisterSavedGameBlocks() {
  SceneObject::SetLoadingVersionSource(&SceneVersionOfFile);
  SaveGameBlocks::Register(1, &WriteWorldBlock, &ParseWorldBlock, &RestoreWorldBlock, &DiscardWorldBlock);
  SaveGameContinuity::Section corruption;
  corruption.id = kCorruptionSectionId;
  corruption.write = &WriteCorruptionSection;
  corruption.parse = &ParseCorruptionSection;
  corruption.restore = &RestoreCorruptionSection;
  SaveGameContinuity::RegisterSection(corruption);
  // Epicentres follow buildings and objects: their slot orders may only be
  // kept once both come back from the file (made afresh, they start
  // epicentres of their own, and the pools at the end of a load cannot be the
  // stored ones).
  if (Kept(11) && Kept(13)) {
    SaveGameContinuity::RegisterPool(kEpicentrePoolId, CorruptionManager::kPoolSize, &ActiveEpicentres,
                                     &FreeEpicentres, &IdWord, &RestoreEpicentreOrder);
    SaveGameContinuity::RegisterPool(kWavePoolId, CorruptionManager::kPoolSize, &ActiveWaves, &FreeWaves, &IdWord,
                                     &RestoreWaveOrder);
  }
  SaveGameContinuity::RegisterPool(kLightPoolId, kLights, &ActiveLights, &FreeLights, &LightWord, &RestoreLightOrder);
  // Most decals belong to objects, units and buildings, which keep them by
  // handle: they take their stored decals back from the restored pool
  // rather than lay them again.
  RegisterDecalBlock();
}

void World::RegisterDecalBlock() {
  SceneObject::SetLoadingVersionSource(&SceneVersionOfFile);
  SaveGameBlocks::Register(2, &WriteDecalBlock, &ParseDecalBlock, &RestoreDecalBlock, &DiscardDecalBlock);
  // The pool's slot count is set at start-up, before the blocks register:
  // its two lists hold every slot of it.
  SaveGameContinuity::RegisterPool(kDecalPoolId, GroundDecalPool::Global().Count(), &ActiveDecals, &FreeDecals,
                                   &DecalHandleWord, &RestoreDecalOrder);
}
