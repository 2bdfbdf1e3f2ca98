#include "game/FogOfWar.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/PlaceOfPower.h"
#include "buildings/PlaceOfPowerManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "game/BattleLoader.h"
#include "game/GameFrame.h"
#include "buildings/GameObjectBase.h"
#include "game/GameSettings.h"
#include "game/World.h"
#include "hud/Minimap.h"
#include "scene/ObjectHandle.h"
#include "scene/SightRecord.h"
#include "script/ScriptManager.h"
#include "terrain/WaterSurface.h"
#include "terrain/Z_Terrain.h"
#include "terrain/Z_TerrainPatchTree.h"
#include "units/Unit.h"
#include "units/UnitManager.h"


namespace {

constexpr int32_t kMaxLevel = 254;
constexpr uint32_t kListBlock = 64;

Z_Color DefaultAmbient() { return Z_Color(0xFF000000u); }
Z_Color (*gAmbientSource)() = &DefaultAmbient;

bool ValidPlayer(int32_t p) { return p >= 0 && p < FogOfWar::kPlayerCount; }

bool TestBit(const uint32_t* bits, uint32_t v) { return (bits[v >> 5] >> (v & 31u)) & 1u; }
void SetBit(uint32_t* bits, uint32_t v) { bits[v >> 5] |= 1u << (v & 31u); }

// out[i] = a[i] | b[i] for n words, four at a time (out may be a).
void OrWords(uint32_t* out, const uint32_t* a, const uint32_t* b, uint32_t n) {
  uint32_t i = 0;
  for (; i + 4 <= n; i += 4)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)),
                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i))));
  for (; i < n; ++i) out[i] = a[i] | b[i];
}

// A coordinate in vertices, truncated toward zero and clamped to 0..last
// (NaN and values beyond the grid never reach the conversion).
uint32_t ClampedVertex(float v, uint32_t last) {
  if (!(v >= 1.0f)) return 0;
  if (v >= static_cast<float>(last)) return last;
  return static_cast<uint32_t>(v);
}

bool UnitIsGone(const Unit* u) {
  return u->IsDeadOrDying() || object_handle::IsInactive(static_cast<ObjectHandle>(u->GetHandle()));
}

}  // namespace

FogOfWar::FogOfWar() {
  allUnits_.Init(kListBlock, kListBlock);
  allBuildings_.Init(kListBlock, kListBlock);
  allObjects_.Init(kListBlock, kListBlock);
  for (int p = 0; p < kPlayerCount; ++p) {
    playerUnits_[p].Init(kListBlock, kListBlock);
    playerObjects_[p].Init(kListBlock, kListBlock);
    playerBuildings_[p].Init(kListBlock, kListBlock);
  }
}

FogOfWar::~FogOfWar() = default;

FogOfWar& FogOfWar::Instance() {
  static FogOfWar fog;
  return fog;
}

void FogOfWar::SetAmbientColourSource(Z_Color (*source)()) { gAmbientSource = source ? source : &DefaultAmbient; }
Z_Color FogOfWar::AmbientColour() { return gAmbientSource(); }
int32_t FogOfWar::FollowedPlayerCount(int32_t observer) {
  // The observer follows the players its selection made it allied with.
  const Player* p = PlayerManager::GetPlayer(observer);
  if (!p) return 0;
  int32_t n = 0;
  for (int32_t i = 0; i < 8; ++i)
    n += i != observer && PlayerManager::IsPlayerActive(i) && p->IsAlliedWith(i) ? 1 : 0;
  return n;
}

// ---- set-up ----

bool FogOfWar::LevelInit(const World& world) {
  Z_Terrain* terrain = world.GetTerrain();
  if (!terrain) {
    LevelFree();
    return false;
  }
  if (!LevelInit(terrain->VertsX(), terrain->VertsY(), terrain->CellSize(), world.fogColour, world.fogFactor))
    return false;
  terrain_ = terrain;
  world_ = &world;
  const GameSettings& settings = GameSettings::Instance();
  SetAveraging(settings.lod[GameSettings::kLodTerrainFogAveraging] != 0,
               settings.lod[GameSettings::kLodObjectFogAveraging] != 0);
  return true;
}

bool FogOfWar::LevelInit(uint32_t vertsX, uint32_t vertsY, float spacing, uint32_t fogColour, float fogFactor) {
  LevelFree();
  const uint32_t kMaxVerts = Z_Terrain::kMaxCells + 1;
  if (vertsX < 2 || vertsY < 2 || vertsX > kMaxVerts || vertsY > kMaxVerts || !(spacing > 0.0f) ||
      !std::isfinite(spacing))
    return false;
  vertsX_ = vertsX;
  vertsY_ = vertsY;
  count_ = vertsX * vertsY;
  words_ = (count_ + 31) / 32;
  spacing_ = spacing;
  mapWidth_ = static_cast<float>(vertsX - 1) * spacing;
  mapHeight_ = static_cast<float>(vertsY - 1) * spacing;
  for (int p = 0; p < kPlayerCount; ++p)
    if (PlayerManager::IsPlayerActive(p)) bitmaps_[p].assign(static_cast<size_t>(kBitmapCount) * words_, 0u);
  current_.assign(count_, 0);
  next_.assign(count_, 0);
  explored_.assign(words_, 0u);
  // A template made for another map width has wrong bit offsets.
  if (!template_.IsBuiltFor(vertsX, spacing)) template_.Build(vertsX, spacing);
  nextSlot_ = 0;
  fogColour_ = fogColour;
  unexploredColour_ = AmbientColour();
  floor_ = fogFactor;
  aboveFloor_ = 1.0f - fogFactor;
  SetEnabled(true);
  ClearLists();
  setUp_ = 1;
  return true;
}

void FogOfWar::ClearLists() {
  allUnits_.Clear();
  allBuildings_.Clear();
  allObjects_.Clear();
  for (int p = 0; p < kPlayerCount; ++p) {
    playerUnits_[p].Clear();
    playerObjects_[p].Clear();
    playerBuildings_[p].Clear();
    reveals_[p].clear();
    revealedUnits_[p].clear();
    revealedCursor_[p] = 0;
  }
}

void FogOfWar::LevelFree() {
  setUp_ = enabled_ = exploredTracking_ = keepSight_ = 0;
  for (int a = 0; a < kPlayerCount; ++a) {
    buildingsDirty_[a] = stationaryDirty_[a] = 0;
    for (int b = 0; b < kPlayerCount; ++b) share_[a][b] = kShareWhenAllied;
    bitmaps_[a].clear();
    bitmaps_[a].shrink_to_fit();
  }
  current_.clear();
  next_.clear();
  explored_.clear();
  current_.shrink_to_fit();
  next_.shrink_to_fit();
  explored_.shrink_to_fit();
  ClearLists();
  vertsX_ = vertsY_ = count_ = words_ = 0;
  spacing_ = mapWidth_ = mapHeight_ = 0.0f;
  nextSlot_ = 0;
  terrain_ = nullptr;
  world_ = nullptr;
  lastComputed_.clear();
}

void FogOfWar::SetEnabled(bool on) {
  enabled_ = on ? 1 : 0;
  if (BattleLoader::loading.load()) return;
  if (on) {
    std::fill(current_.begin(), current_.end(), uint8_t{0});
    Update(10);
    PaintTerrain();
  } else {
    PaintFlat(AmbientColour());
  }
  Minimap::Global().Refresh(true);
}

void FogOfWar::ResetExplored() { std::fill(explored_.begin(), explored_.end(), 0u); }

void FogOfWar::EnableFogOfWar() {
  // Keep-sight first: switching on paints at once.
  keepSight_ = 0;
  SetEnabled(true);
  for (uint8_t& d : stationaryDirty_) d = 1;
}

void FogOfWar::DisableFogOfWar(bool keepSight) {
  if (keepSight) keepSight_ = 1;
  SetEnabled(false);
  for (uint8_t& d : stationaryDirty_) d = 1;
}

// ---- bitmaps ----

bool FogOfWar::HasBitmaps(int32_t p) const { return ValidPlayer(p) && !bitmaps_[p].empty(); }

uint32_t* FogOfWar::Bits(int32_t p, Bitmap which) {
  return HasBitmaps(p) ? bitmaps_[p].data() + static_cast<size_t>(which) * words_ : nullptr;
}

const uint32_t* FogOfWar::GetBitmap(int32_t p, Bitmap which) const {
  return HasBitmaps(p) ? bitmaps_[p].data() + static_cast<size_t>(which) * words_ : nullptr;
}

bool FogOfWar::IsVertexSet(int32_t p, uint32_t v) const {
  const uint32_t* bits = GetBitmap(p, kFinal);
  return bits && v < count_ && TestBit(bits, v);
}

// ---- the sight computation ----

void FogOfWar::AddSightDisc(uint32_t* bitmap, int32_t player, const SightRecord& s) {
  AddSightDisc(bitmap, player, s.x, s.y, s.radius, s.radiusVertices);
}

void FogOfWar::AddSightDisc(uint32_t* bitmap, int32_t player, float x, float y, float radius, int32_t radiusVertices) {
  if (!bitmap || !template_.IsBuilt() || count_ == 0) return;
  const float half = spacing_ * 0.5f;
  // Scripts pass any position: the source vertex is clamped on both sides.
  const uint32_t col = ClampedVertex((x + half) / spacing_, vertsX_ - 1);
  const uint32_t row = ClampedVertex((y + half) / spacing_, vertsY_ - 1);
  const uint32_t base = col + row * vertsX_;
  uint32_t* explored = player == PlayerManager::GetLocalPlayerIndex() && !explored_.empty() ? explored_.data() : nullptr;
  SetBit(bitmap, base);
  if (explored) SetBit(explored, base);
  const int32_t n = radiusVertices < 0 ? 0 : radiusVertices > SightTemplate::kRadius ? SightTemplate::kRadius : radiusVertices;
  const float cx = static_cast<float>(col) * spacing_, cy = static_cast<float>(row) * spacing_;
  const float r2 = radius * radius;
  const int32_t w = static_cast<int32_t>(vertsX_), h = static_cast<int32_t>(vertsY_);
  // Each template entry within n passes when (vertex position - source
  // position)^2 <= R^2 in floats, with the vertex position the source
  // vertex's plus the entry's offset. The column term depends on the column
  // offset alone: its squares for -n..n are worked out once, four lanes at a
  // time (each lane rounds as the scalar steps do). A row then tests all its
  // offsets at once into a mask (bit k for offset k - n), keeps the template's
  // columns and the map's, and ORs the mask into the bitmap: no searching and
  // no branch on where a row's span ends. The vertices set are exactly those
  // of the entry-by-entry walk.
  const int32_t span = 2 * n + 1, lanes = (span + 3) / 4;
  // The squared column and row terms of the offsets -n..n (the row term has
  // the same steps: the source vertex's row plus the offset, less y).
  alignas(16) float tx2[64], ty2[64];
  {
    const __m128 vcx = _mm_set1_ps(cx), vx = _mm_set1_ps(x), vs = _mm_set1_ps(spacing_);
    const __m128 vcy = _mm_set1_ps(cy), vy = _mm_set1_ps(y);
    for (int32_t k = 0; k < lanes; ++k) {
      const int32_t d = 4 * k - n;
      const __m128 offset = _mm_mul_ps(_mm_cvtepi32_ps(_mm_setr_epi32(d, d + 1, d + 2, d + 3)), vs);
      const __m128 tx = _mm_sub_ps(_mm_add_ps(vcx, offset), vx);
      const __m128 ty = _mm_sub_ps(_mm_add_ps(vcy, offset), vy);
      _mm_store_ps(tx2 + 4 * k, _mm_mul_ps(tx, tx));
      _mm_store_ps(ty2 + 4 * k, _mm_mul_ps(ty, ty));
    }
  }
  const __m128 vr2 = _mm_set1_ps(r2);
  // The offsets on the map: bit k (offset k - n) is column col - n + k. The
  // row masks are shifted down to start at the first column on the map.
  int32_t first = static_cast<int32_t>(col) - n;
  uint32_t dropLow = 0;
  if (first < 0) {
    dropLow = static_cast<uint32_t>(-first);
    first = 0;
  }
  const int32_t room = w - first;
  const uint64_t onMap = (room < 64 ? (uint64_t(1) << room) - 1u : ~uint64_t(0)) << dropLow;
  const uint32_t lastWord = words_ - 1;
  // A mask's bits from bit p on (at most 61 bits, so three words). Away from
  // the bitmap's end the first two words take one 64-bit OR; at the end a word
  // past the last is never named (the set bits all lie on the map, so such a
  // word would only take zeros: the last one does).
  auto orMask = [lastWord](uint32_t* bits, uint32_t p, uint64_t mask) {
    const uint32_t wd = p >> 5, s = p & 31u;
    const uint64_t low = mask << s;
    const uint32_t high = static_cast<uint32_t>((mask >> 1) >> (63u - s));
    if (wd + 2 <= lastWord) {
      uint64_t pair;
      std::memcpy(&pair, bits + wd, 8);
      pair |= low;
      std::memcpy(bits + wd, &pair, 8);
      bits[wd + 2] |= high;
      return;
    }
    bits[wd] |= static_cast<uint32_t>(low);
    bits[std::min(wd + 1, lastWord)] |= static_cast<uint32_t>(low >> 32);
    bits[std::min(wd + 2, lastWord)] |= high;
  };
  // One row's passing offsets: the template's entries (offsets -hw..hw) on the map.
  auto emit = [&](int32_t dy, uint64_t mask) {
    mask &= template_.RowMask(n, dy) & onMap;
    if (!mask) return;
    mask >>= dropLow;
    const uint32_t p = static_cast<uint32_t>(first + (static_cast<int32_t>(row) + dy) * w);
    orMask(bitmap, p, mask);
    if (explored) orMask(explored, p, mask);
  };
  // The rows on the map, two at a time (each tested lane reads one column term).
  const int32_t dyFrom = std::max(-n, -static_cast<int32_t>(row));
  const int32_t dyTo = std::min(n, h - 1 - static_cast<int32_t>(row));
  for (int32_t dy = dyFrom; dy <= dyTo; dy += 2) {
    const __m128 a = _mm_set1_ps(ty2[dy + n]), b = _mm_set1_ps(ty2[dy + n + 1]);
    uint64_t ma = 0, mb = 0;
    for (int32_t k = 0; k < lanes; ++k) {
      const __m128 t = _mm_load_ps(tx2 + 4 * k);
      ma |= uint64_t(_mm_movemask_ps(_mm_cmple_ps(_mm_add_ps(t, a), vr2))) << (4 * k);
      mb |= uint64_t(_mm_movemask_ps(_mm_cmple_ps(_mm_add_ps(t, b), vr2))) << (4 * k);
    }
    emit(dy, ma);
    if (dy + 1 <= dyTo) emit(dy + 1, mb);
  }
}

template <class T, class Gone>
void FogOfWar::AddListed(uint32_t* own, int32_t player, Z_List<T>& list, Gone gone) {
  typename Z_List<T>::Node* node = nullptr;
  for (T* source = list.FirstNode(node); source;) {
    // Sources that left the world leave the list.
    if (gone(*source)) {
      typename Z_List<T>::Node* dead = node;
      source = list.NextNode(node);
      list.Remove(dead);
      continue;
    }
    AddSightDisc(own, player, source->sight);
    source = list.NextNode(node);
  }
}

void FogOfWar::AddUnitsOf(uint32_t* own, int32_t player, Z_List<Unit>& list) {
  AddListed(own, player, list, [](const Unit& u) { return UnitIsGone(&u); });
}

void FogOfWar::AddBuildingsOf(uint32_t* own, int32_t player, Z_List<Building>& list) {
  AddListed(own, player, list, [](const Building& b) { return b.IsDestroyed() || b.IsInactive(); });
}

void FogOfWar::AddObjectsOf(uint32_t* own, int32_t player, Z_List<GameObjectBase>& list) {
  AddListed(own, player, list,
            [](const GameObjectBase& o) { return o.IsBeingRemoved() || object_handle::IsInactive(o.GetHandle()); });
}

void FogOfWar::ComputeSlot(int32_t j) {
  uint32_t* buildings = Bits(j, kBuildings);
  uint32_t* stationary = Bits(j, kStationary);
  uint32_t* own = Bits(j, kOwn);
  if (buildingsDirty_[j]) {
    buildingsDirty_[j] = 0;
    std::fill(buildings, buildings + words_, 0u);
    BuildingManager::Cursor cursor;
    for (Building* b = BuildingManager::FirstBuildingOfPlayer(j, cursor); b;
         b = BuildingManager::NextBuildingOfPlayer(j, cursor))
      AddSightDisc(buildings, j, b->sight);
  }
  if (stationaryDirty_[j]) {
    stationaryDirty_[j] = 0;
    std::fill(stationary, stationary + words_, 0u);
    UnitManager::Cursor cursor;
    for (Unit* u = UnitManager::GetFirstPlayerUnit(j, cursor); u; u = UnitManager::GetNextPlayerUnit(j, cursor))
      if (u->sight.stationary && !u->IsDeadOrDying()) AddSightDisc(stationary, j, u->sight);
  }
  OrWords(own, buildings, stationary, words_);
  UnitManager::Cursor cursor;
  for (Unit* u = UnitManager::GetFirstPlayerUnit(j, cursor); u; u = UnitManager::GetNextPlayerUnit(j, cursor))
    if (!u->sight.stationary && !u->IsDeadOrDying()) AddSightDisc(own, j, u->sight);
  AddUnitsOf(own, j, allUnits_);
  AddUnitsOf(own, j, playerUnits_[j]);
  // A place of power shows its owner what its carrier sees.
  for (int32_t i = 0; i < int32_t(PlaceOfPowerManager::kPoolSize); ++i) {
    const PlaceOfPower* place = PlaceOfPowerManager::Slot(i);
    if (!place || place->IsFree() || place->owner != j) continue;
    if (const GameObjectBase* carrier = place->Carrier()) AddSightDisc(own, j, carrier->sight);
  }
  AddBuildingsOf(own, j, allBuildings_);
  AddBuildingsOf(own, j, playerBuildings_[j]);
  AddObjectsOf(own, j, allObjects_);
  AddObjectsOf(own, j, playerObjects_[j]);
  for (const RevealArea& a : reveals_[j]) {
    const float r = static_cast<float>(a.radius);
    AddSightDisc(own, j, a.x, a.y, r, static_cast<int32_t>((r + spacing_ * 0.5f) / spacing_));
  }
  // A revealed player's units and buildings are seen by everybody.
  for (int32_t i = 0; i < kPlayerCount; ++i) {
    const Player* rec = PlayerManager::GetPlayer(i);
    if (!rec || !rec->active || rec->countdownState != 2) continue;
    UnitManager::Cursor uc;
    for (Unit* u = UnitManager::GetFirstPlayerUnit(i, uc); u; u = UnitManager::GetNextPlayerUnit(i, uc))
      AddSightDisc(own, j, u->sight);
    BuildingManager::Cursor bc;
    for (Building* b = BuildingManager::FirstBuildingOfPlayer(i, bc); b; b = BuildingManager::NextBuildingOfPlayer(i, bc))
      AddSightDisc(own, j, b->sight);
  }
}

bool FogOfWar::Qualifies(int32_t s) const {
  return s != kUncomputedSlot && HasBitmaps(s) && PlayerManager::IsPlayerActive(s) &&
         PlayerManager::GetPlayerTeam(s) != kObserverTeam;
}

void FogOfWar::Update(int32_t max) {
  lastComputed_.clear();
  if (!setUp_ || (!enabled_ && !keepSight_)) return;
  const int32_t start = nextSlot_;
  int32_t slot = start, computed = 0, limit = max, idle = 0;
  // The end of the game (the scripts' game-over flag) freezes the sight.
  while (!ScriptManager::IsGameOver() && max > 0) {
    if (computed >= limit) {
      // Back at the starting slot with max computed: one more.
      if (limit == max && slot == start) ++limit;
      else break;
    }
    if (Qualifies(slot)) {
      ComputeSlot(slot);
      lastComputed_.push_back(slot);
      ++computed;
      idle = 0;
    } else if (++idle >= kPlayerCount) {
      // A full turn of the slots and none qualifies.
      break;
    }
    slot = (slot + 1) % kPlayerCount;
  }
  nextSlot_ = slot;
  // Observers that follow nobody see everything.
  for (int32_t i = 0; i < kPlayerCount; ++i) {
    if (!HasBitmaps(i) || !PlayerManager::IsPlayerActive(i) || PlayerManager::GetPlayerTeam(i) != kObserverTeam ||
        FollowedPlayerCount(i) != 0)
      continue;
    uint32_t* own = Bits(i, kOwn);
    std::fill(own, own + words_, 0xFFFFFFFFu);
    if (count_ % 32) own[words_ - 1] = (1u << (count_ % 32)) - 1u;
  }
  ShareSight();
}

uint64_t FogOfWar::StateHash(int32_t leftOut) const {
  // FNV-1a steps over whole words: each step is a bijection of the hash, so
  // any one word that differs changes the result.
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
  mix(uint64_t(setUp_) | uint64_t(enabled_) << 8 | uint64_t(keepSight_) << 16 | uint64_t(ScriptManager::IsGameOver()) << 24);
  mix(uint32_t(nextSlot_));
  for (int32_t p = 0; p < kPlayerCount; ++p) {
    if (p == leftOut || !HasBitmaps(p)) continue;
    mix(uint32_t(p));
    for (Bitmap which : {kOwn, kFinal}) {
      const uint32_t* bits = GetBitmap(p, which);
      for (uint32_t w = 0; w < words_; ++w) mix(bits[w]);
    }
  }
  return h;
}

void FogOfWar::ShareSight() {
  for (int32_t i = 0; i < kPlayerCount; ++i) {
    if (!HasBitmaps(i) || !PlayerManager::IsPlayerActive(i)) continue;
    uint32_t* final = Bits(i, kFinal);
    const uint32_t* own = Bits(i, kOwn);
    std::copy(own, own + words_, final);
    for (int32_t j = 0; j < kPlayerCount; ++j) {
      if (j == i || !HasBitmaps(j) || !PlayerManager::IsPlayerActive(j)) continue;
      const uint8_t entry = share_[j][i];
      if (entry == kShareNever) continue;
      if (entry != kShareAlways && !PlayerManager::AreAllied(j, i)) continue;
      const uint32_t* other = Bits(j, kOwn);
      OrWords(final, final, other, words_);
    }
  }
}

// ---- queries ----

bool FogOfWar::FourBitTest(int32_t player, uint32_t col, uint32_t row) const {
  const uint32_t* bits = GetBitmap(player, kFinal);
  if (!bits) return false;
  // The test reads the next column and row: the last that has both is width - 2.
  if (col > vertsX_ - 2) col = vertsX_ - 2;
  if (row > vertsY_ - 2) row = vertsY_ - 2;
  const uint32_t v = col + row * vertsX_;
  return TestBit(bits, v) || TestBit(bits, v + 1) || TestBit(bits, v + vertsX_) || TestBit(bits, v + vertsX_ + 1);
}

bool FogOfWar::IsPositionInLOS(int32_t player, float x, float y) const {
  if (!enabled_ && !keepSight_) return true;
  if (!HasBitmaps(player)) return false;
  if (!(x >= 0.0f && x < mapWidth_ && y >= 0.0f && y < mapHeight_)) return false;
  return FourBitTest(player, ClampedVertex(x / spacing_, vertsX_ - 1), ClampedVertex(y / spacing_, vertsY_ - 1));
}

bool FogOfWar::IsCellVisible(int32_t player, int32_t column, int32_t row) const {
  if (!enabled_ && !keepSight_) return true;
  if (!HasBitmaps(player)) return false;
  return FourBitTest(player, column < 0 ? 0u : static_cast<uint32_t>(column), row < 0 ? 0u : static_cast<uint32_t>(row));
}

bool FogOfWar::IsUnitInLOS(int32_t player, const Unit* unit) const {
  if (!unit || object_handle::IsInactive(static_cast<ObjectHandle>(unit->GetHandle()))) return false;
  if (unit->owner == player && !unit->IsDeadOrDying()) return true;
  const Player* owner = PlayerManager::GetPlayer(unit->owner);
  if (owner && owner->countdownState == 2) return true;
  return IsPositionInLOS(player, unit->position.x, unit->position.y);
}

bool FogOfWar::IsBuildingInLOS(int32_t player, const Building* building) const {
  if (!building) return false;
  if (building->GetOwner() == player) return true;
  return IsPositionInLOS(player, building->position.x, building->position.y);
}

bool FogOfWar::IsObjectInLOS(int32_t player, const GameObjectBase* object) const {
  return object && IsPositionInLOS(player, object->position.x, object->position.y);
}

bool FogOfWar::IsVisibleToLocalPlayer(int32_t ownerOfImage, float x, float y) const {
  const int32_t local = PlayerManager::GetLocalPlayerIndex();
  return ownerOfImage == local || IsPositionInLOS(local, x, y);
}

bool FogOfWar::IsObjectVisibleToLocalPlayer(const GameObjectBase* object) const {
  return IsObjectInLOS(PlayerManager::GetLocalPlayerIndex(), object);
}

bool FogOfWar::IsCellUnexplored(uint32_t vertex) const {
  return exploredTracking_ && vertex < count_ && !explored_.empty() && !TestBit(explored_.data(), vertex);
}

bool FogOfWar::IsPositionUnexplored(float x, float y) const {
  if (!exploredTracking_ || count_ == 0) return false;
  return IsCellUnexplored(ClampedVertex(x / spacing_, vertsX_ - 1) + ClampedVertex(y / spacing_, vertsY_ - 1) * vertsX_);
}

float FogOfWar::LevelAt(uint32_t col, uint32_t row) const {
  const uint8_t b = current_[col + row * vertsX_];
  return b == 0 ? 0.0f : static_cast<float>(b - 1);
}

FogOfWar::Cell FogOfWar::CellOf(float x, float y, float margin) const {
  if (count_ == 0) return Cell{0, 0, 0.0f, 0.0f};  // no grid yet
  x = std::clamp(std::isnan(x) ? margin : x, margin, mapWidth_ - margin);
  y = std::clamp(std::isnan(y) ? margin : y, margin, mapHeight_ - margin);
  Cell c;
  const float gx = x / spacing_, gy = y / spacing_;
  c.col = ClampedVertex(gx, vertsX_ - 2);
  c.row = ClampedVertex(gy, vertsY_ - 2);
  c.fx = gx - static_cast<float>(c.col);
  c.fy = gy - static_cast<float>(c.row);
  return c;
}

namespace {

float Bilinear(float a, float b, float c, float d, float fx, float fy) {
  return (a * (1.0f - fx) + b * fx) * (1.0f - fy) + (c * (1.0f - fx) + d * fx) * fy;
}

}  // namespace

float FogOfWar::GetVisibilityAt(float x, float y) const {
  if (!enabled_ && !keepSight_) return 1.0f;
  if (current_.empty()) return 0.0f;
  const Cell c = CellOf(x, y, 0.0f);
  const float v = Bilinear(LevelAt(c.col, c.row), LevelAt(c.col + 1, c.row), LevelAt(c.col, c.row + 1),
                           LevelAt(c.col + 1, c.row + 1), c.fx, c.fy);
  return v * (1.0f / kMaxLevel);
}

float FogOfWar::GetBrightnessAt(float x, float y) const {
  const float v = GetVisibilityAt(x, y);
  if (IsPositionUnexplored(x, y)) return v;
  return floor_ + v * aboveFloor_;
}

float FogOfWar::GetObjectVisibilityAt(float x, float y) const {
  if (!enabled_ && !keepSight_) return 1.0f;
  if (count_ == 0) return 0.0f;
  const int32_t local = PlayerManager::GetLocalPlayerIndex();
  const Cell c = CellOf(x, y, 0.01f);
  const uint32_t v = c.col + c.row * vertsX_;
  if (objectAveraging_) {
    const int32_t step = FadeStep();
    auto level = [&](uint32_t vertex) { return static_cast<float>(GetSmoothedLevel(local, vertex, step)); };
    return Bilinear(level(v), level(v + 1), level(v + vertsX_), level(v + vertsX_ + 1), c.fx, c.fy) *
           (1.0f / kMaxLevel);
  }
  const uint32_t nearest = v + (c.fx >= 0.5f ? 1 : 0) + (c.fy >= 0.5f ? vertsX_ : 0);
  return IsVertexSet(local, nearest) ? 1.0f : 0.0f;
}

float FogOfWar::GetObjectBrightnessAt(float x, float y) const {
  const float v = GetObjectVisibilityAt(x, y);
  if (IsPositionUnexplored(x, y)) return v;
  return floor_ + v * aboveFloor_;
}

// ---- levels ----

namespace {

// The seen vertices of the 3 x 3 block around (col, row) in bits (null: none
// seen), every block position off the map counted as seen.
int32_t BlockCount(const uint32_t* bits, uint32_t col, uint32_t row, uint32_t w, uint32_t h) {
  if (col > 0 && row > 0 && col + 1 < w && row + 1 < h) {
    if (!bits) return 0;
    int32_t count = 0;
    for (uint32_t v = col - 1 + (row - 1) * w, r = 0; r < 3; ++r, v += w) {
      // Three neighbours in one word, or across two.
      const uint32_t shift = v & 31u;
      uint32_t three = bits[v >> 5] >> shift;
      if (shift > 29) three |= bits[(v >> 5) + 1] << (32 - shift);
      count += static_cast<int32_t>((three & 1u) + (three >> 1 & 1u) + (three >> 2 & 1u));
    }
    return count;
  }
  int32_t count = 0;
  for (int32_t dy = -1; dy <= 1; ++dy) {
    for (int32_t dx = -1; dx <= 1; ++dx) {
      const int32_t c = static_cast<int32_t>(col) + dx, r = static_cast<int32_t>(row) + dy;
      // Off the map counts as seen, so the edges do not darken.
      if (c < 0 || c >= static_cast<int32_t>(w) || r < 0 || r >= static_cast<int32_t>(h)) ++count;
      else if (bits && TestBit(bits, static_cast<uint32_t>(c) + static_cast<uint32_t>(r) * w)) ++count;
    }
  }
  return count;
}

// The level a vertex stored as byte c (0 unset, else level + 1) moves to
// toward target with fade step s.
int32_t SmoothToward(int32_t target, int32_t c, int32_t step) {
  if (c == 0) return target;
  if (step < 1) step = 1;
  const int32_t d = target - (c - 1);
  if (d >= -4 && d <= 4) return target;
  if (d < -4) {
    const int32_t m = d < -step ? 4 * (d / step) : -1;
    return m >= d ? (c - 1) + m : target;
  }
  const int32_t m = d > step ? 4 * (d / step) : 1;
  return m <= d ? (c - 1) + m : target;
}

}  // namespace

int32_t FogOfWar::GetVertexLevel(int32_t player, uint32_t vertex) const {
  if (vertex >= count_) return 0;
  return BlockCount(GetBitmap(player, kFinal), vertex % vertsX_, vertex / vertsX_, vertsX_, vertsY_) * kMaxLevel / 9;
}

int32_t FogOfWar::GetSmoothedLevel(int32_t player, uint32_t vertex, int32_t step) const {
  return SmoothToward(GetVertexLevel(player, vertex), vertex < current_.size() ? current_[vertex] : 0, step);
}

int32_t FogOfWar::FadeStep() {
  const float rate = GameFrame::frameRate.Rate();
  if (!(rate >= 1.0f)) return 1;
  if (rate >= static_cast<float>(kMaxLevel)) return kMaxLevel;
  return static_cast<int32_t>(rate);
}

// ---- painting (view state) ----

void FogOfWar::BuildPaintColours(Z_Color fog) {
  for (int32_t level = 0; level <= kMaxLevel; ++level) {
    const float a = static_cast<float>(level) / static_cast<float>(kMaxLevel);
    Z_Color seen = fog, unexplored = unexploredColour_;
    seen.SetAlpha(floor_ + a * aboveFloor_);
    unexplored.SetAlpha(a);
    seenColours_[level] = seen.argb;
    unexploredColours_[level] = unexplored.argb;
  }
  fog.SetAlpha(floor_);
  borderColour_ = fog.argb;
}

uint32_t FogOfWar::VertexColour(uint32_t vertex, int32_t level, bool border) const {
  if (IsCellUnexplored(vertex)) return unexploredColours_[level];
  return border ? borderColour_ : seenColours_[level];
}

void FogOfWar::PaintTerrain() {
  if (!setUp_ || !enabled_ || keepSight_) return;
  Z_Terrain* t = terrain_;
  if (!t || t->VertsX() != vertsX_ || t->VertsY() != vertsY_ || t->PatchTree().PatchCount() == 0) return;
  const uint32_t* bits = GetBitmap(PlayerManager::GetLocalPlayerIndex(), kFinal);
  const Z_Color fog = AmbientColour();
  BuildPaintColours(fog);
  // The terrain's patches tile its whole grid, so every vertex is painted,
  // once, row by row.
  if (terrainAveraging_) PaintAveraged(*t, bits, FadeStep());
  else PaintUnaveraged(*t, bits);
  // Objects that carry their own terrain would be painted here; none does yet.
  PaintWater(fog);
  std::swap(current_, next_);
}

// This runs every frame over every vertex, so the per-vertex work is a few
// table reads: the 3 x 3 counts come from column sums of three unpacked rows,
// and the smoothing of a frame depends only on the count (0..9) and the stored
// byte, so it is tabulated once instead of dividing per vertex.
void FogOfWar::PaintAveraged(Z_Terrain& t, const uint32_t* bits, int32_t step) {
  const uint32_t w = vertsX_, h = vertsY_;
  for (int32_t n = 0; n <= 9; ++n)
    for (int32_t c = 0; c < 256; ++c) smoothed_[n * 256 + c] = static_cast<uint8_t>(SmoothToward(n * kMaxLevel / 9, c, step));
  // Three unpacked rows (one seen flag a byte) around the painted row, and the
  // column sums with a seen column off each end: off the map counts as seen.
  rowFlags_.assign(static_cast<size_t>(3) * w, 0);
  columnCounts_.assign(w + 2, 3);
  uint8_t* rows[3] = {rowFlags_.data(), rowFlags_.data() + w, rowFlags_.data() + 2 * w};
  auto unpack = [&](uint8_t* out, uint32_t row) {
    if (row >= h) {
      std::fill(out, out + w, uint8_t{1});
    } else if (bits) {
      for (uint32_t col = 0, v = row * w; col < w; ++col, ++v) out[col] = static_cast<uint8_t>((bits[v >> 5] >> (v & 31u)) & 1u);
    } else {
      std::fill(out, out + w, uint8_t{0});
    }
  };
  std::fill(rows[0], rows[0] + w, uint8_t{1});  // the row above the map
  unpack(rows[1], 0);
  const uint32_t* explored = exploredTracking_ ? explored_.data() : nullptr;
  const uint8_t* current = current_.data();
  uint8_t* next = next_.data();
  uint8_t* counts = columnCounts_.data();
  for (uint32_t row = 0; row < h; ++row) {
    unpack(rows[2], row + 1);
    const uint8_t *above = rows[0], *here = rows[1], *below = rows[2];
    for (uint32_t col = 0; col < w; ++col) counts[col + 1] = static_cast<uint8_t>(above[col] + here[col] + below[col]);
    const uint32_t base = row * w;
    auto level = [&](uint32_t col) {
      const uint32_t v = base + col;
      const uint8_t l = smoothed_[(counts[col] + counts[col + 1] + counts[col + 2]) * 256u + current[v]];
      next[v] = static_cast<uint8_t>(l + 1);
      return l;
    };
    // Unexplored ground keeps its own tint; the rest is seen, the map's
    // border at the floor.
    auto paint = [&](uint32_t col, uint8_t l, uint32_t seen) {
      const uint32_t v = base + col;
      t.SetSecondColor(v, Z_Color(explored && !TestBit(explored, v) ? unexploredColours_[l] : seen));
    };
    if (row == 0 || row + 1 == h) {
      for (uint32_t col = 0; col < w; ++col) paint(col, level(col), borderColour_);
    } else {
      paint(0, level(0), borderColour_);
      for (uint32_t col = 1; col + 1 < w; ++col) {
        const uint8_t l = level(col);
        paint(col, l, seenColours_[l]);
      }
      paint(w - 1, level(w - 1), borderColour_);
    }
    std::rotate(rows, rows + 1, rows + 3);
  }
}

void FogOfWar::PaintUnaveraged(Z_Terrain& t, const uint32_t* bits) {
  for (uint32_t row = 0; row < vertsY_; ++row) {
    const bool borderRow = row == 0 || row + 1 == vertsY_;
    for (uint32_t col = 0, v = row * vertsX_; col < vertsX_; ++col, ++v) {
      const int32_t level = bits && TestBit(bits, v) ? kMaxLevel : 0;
      next_[v] = static_cast<uint8_t>(level + 1);
      t.SetSecondColor(v, Z_Color(VertexColour(v, level, borderRow || col == 0 || col + 1 == vertsX_)));
    }
  }
}

void FogOfWar::PaintWater(Z_Color fog) {
  if (!world_) return;
  for (const WaterBody& body : world_->waterBodies) {
    WaterSurface* s = body.surface;
    if (!s || !s->IsLoaded()) continue;
    const uint32_t cols = s->Cols(), rows = s->Rows();
    // Every second vertex both ways from the fog under it...
    for (uint32_t row = 0; row < rows; row += 2) {
      for (uint32_t col = 0; col < cols; col += 2) {
        const Z_Vector at = s->GetVertexPosition(col, row);
        const uint32_t v = ClampedVertex((at.x + spacing_ * 0.5f) / spacing_, vertsX_ - 1) +
                           ClampedVertex((at.y + spacing_ * 0.5f) / spacing_, vertsY_ - 1) * vertsX_;
        const int32_t level = next_[v] == 0 ? 0 : next_[v] - 1;
        s->SetVertexSpecular(col + row * cols, VertexColour(v, level, false));
      }
    }
    // ...the odd ones between them take their neighbours' mean alpha.
    auto alpha = [&](uint32_t col, uint32_t row) { return ByteToUnitFloat(Z_Color(s->Vertex(col + row * cols).specular).Alpha()); };
    auto put = [&](uint32_t col, uint32_t row, float a) {
      Z_Color c = fog;
      c.SetAlpha(a);
      s->SetVertexSpecular(col + row * cols, c.argb);
    };
    for (uint32_t row = 0; row < rows; row += 2)
      for (uint32_t col = 1; col < cols; col += 2)
        put(col, row, col + 1 < cols ? (alpha(col - 1, row) + alpha(col + 1, row)) * 0.5f : alpha(col - 1, row));
    for (uint32_t row = 1; row < rows; row += 2)
      for (uint32_t col = 0; col < cols; ++col)
        put(col, row, row + 1 < rows ? (alpha(col, row - 1) + alpha(col, row + 1)) * 0.5f : alpha(col, row - 1));
  }
}

void FogOfWar::PaintFlat(Z_Color fog) {
  // The colour as it stands, alpha included: the ground shows unfogged.
  if (Z_Terrain* t = terrain_)
    for (uint32_t v = 0; v < t->VertexCount(); ++v) t->SetSecondColor(v, fog);
  if (!world_) return;
  for (const WaterBody& body : world_->waterBodies) {
    WaterSurface* s = body.surface;
    if (!s || !s->IsLoaded()) continue;
    const uint32_t n = s->Cols() * s->Rows();
    for (uint32_t v = 0; v < n; ++v) s->SetVertexSpecular(v, fog.argb);
  }
}

// ---- sources and sharing ----

namespace {

template <class T>
void AddOnce(Z_List<T>& list, T* value) {
  if (value && !list.FindNode(value)) list.Add(value);
}

}  // namespace

void FogOfWar::UnitEnableLOS(Unit* unit) { AddOnce(allUnits_, unit); }
void FogOfWar::UnitDisableLOS(Unit* unit) { allUnits_.RemoveValue(unit); }
void FogOfWar::BuildingEnableLOS(Building* building) { AddOnce(allBuildings_, building); }
void FogOfWar::BuildingDisableLOS(Building* building) { allBuildings_.RemoveValue(building); }
void FogOfWar::ObjectEnableLOS(GameObjectBase* object) { AddOnce(allObjects_, object); }
void FogOfWar::ObjectDisableLOS(GameObjectBase* object) { allObjects_.RemoveValue(object); }

void FogOfWar::AddPlayerUnit(int32_t p, Unit* unit) {
  if (ValidPlayer(p)) AddOnce(playerUnits_[p], unit);
}
void FogOfWar::RemovePlayerUnit(int32_t p, Unit* unit) {
  if (ValidPlayer(p)) playerUnits_[p].RemoveValue(unit);
}
void FogOfWar::AddPlayerObject(int32_t p, GameObjectBase* object) {
  if (ValidPlayer(p)) AddOnce(playerObjects_[p], object);
}
void FogOfWar::RemovePlayerObject(int32_t p, GameObjectBase* object) {
  if (ValidPlayer(p)) playerObjects_[p].RemoveValue(object);
}
void FogOfWar::AddPlayerBuilding(int32_t p, Building* building) {
  if (ValidPlayer(p)) AddOnce(playerBuildings_[p], building);
}
void FogOfWar::RemovePlayerBuilding(int32_t p, Building* building) {
  if (ValidPlayer(p)) playerBuildings_[p].RemoveValue(building);
}
Unit* FogOfWar::FirstPlayerUnit(int32_t p) { return ValidPlayer(p) ? playerUnits_[p].First() : nullptr; }
Unit* FogOfWar::NextPlayerUnit(int32_t p) { return ValidPlayer(p) ? playerUnits_[p].Next() : nullptr; }

namespace {

uint16_t RevealRadius(float r) {
  if (!(r >= 0.0f)) return 0;
  if (r >= 65535.0f) return 65535;
  return static_cast<uint16_t>(r);
}

}  // namespace

void FogOfWar::AddRevealArea(int32_t p, float x, float y, float radius) {
  if (!ValidPlayer(p)) return;
  reveals_[p].push_back(RevealArea{x, y, RevealRadius(radius)});
}

void FogOfWar::RemoveRevealArea(int32_t p, float x, float y, float radius) {
  if (!ValidPlayer(p)) return;
  const uint16_t r = RevealRadius(radius);
  std::vector<RevealArea>& list = reveals_[p];
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->radius == r && std::fabs(it->x - x) < 1e-8f && std::fabs(it->y - y) < 1e-8f) {
      list.erase(it);
      return;
    }
  }
}

void FogOfWar::AddRevealedUnit(Unit* unit) {
  if (!unit) return;
  for (std::vector<Unit*>& list : revealedUnits_)
    if (std::find(list.begin(), list.end(), unit) == list.end()) list.push_back(unit);
}

void FogOfWar::RemoveRevealedUnit(Unit* unit) {
  for (int32_t p = 0; p < kPlayerCount; ++p) RemoveRevealEntries(unit, p);
}

void FogOfWar::RemoveRevealEntries(Unit* unit, int32_t p) {
  if (p < 0 || p >= kPlayerCount) return;
  std::vector<Unit*>& list = revealedUnits_[p];
  for (size_t i = 0; i < list.size();) {
    if (list[i] != unit) {
      ++i;
      continue;
    }
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    // A walk in progress neither skips nor repeats an entry.
    if (i < revealedCursor_[p]) --revealedCursor_[p];
  }
}

Unit* FogOfWar::FirstRevealedUnit(int32_t p) {
  if (p < 0 || p >= kPlayerCount) return nullptr;
  revealedCursor_[p] = 0;
  return NextRevealedUnit(p);
}

Unit* FogOfWar::NextRevealedUnit(int32_t p) {
  if (p < 0 || p >= kPlayerCount || revealedCursor_[p] >= revealedUnits_[p].size()) return nullptr;
  return revealedUnits_[p][revealedCursor_[p]++];
}

uint32_t FogOfWar::RevealedUnitCount(int32_t p) const {
  return p >= 0 && p < kPlayerCount ? static_cast<uint32_t>(revealedUnits_[p].size()) : 0u;
}

uint32_t FogOfWar::RevealAreaCount(int32_t p) const {
  return ValidPlayer(p) ? static_cast<uint32_t>(reveals_[p].size()) : 0;
}

void FogOfWar::InvalidatePlayerBuildingLOS(int32_t p) {
  if (ValidPlayer(p)) buildingsDirty_[p] = 1;
}

void FogOfWar::InvalidatePlayerUnitLOS(int32_t p) {
  if (ValidPlayer(p)) stationaryDirty_[p] = 1;
}

void FogOfWar::InvalidateAll() {
  for (int p = 0; p < kPlayerCount; ++p) buildingsDirty_[p] = stationaryDirty_[p] = 1;
}

void FogOfWar::ShareLOS(int32_t source, int32_t receiver, bool on) {
  if (ValidPlayer(source) && ValidPlayer(receiver)) share_[source][receiver] = on ? kShareAlways : kShareNever;
}

uint8_t FogOfWar::ShareEntry(int32_t source, int32_t receiver) const {
  return ValidPlayer(source) && ValidPlayer(receiver) ? share_[source][receiver] : uint8_t{kShareNever};
}
