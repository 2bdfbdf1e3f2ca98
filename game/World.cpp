/*
 * Keeps what a loaded map adds to the battle and answers questions about it: water and ground at a
 * point, pathing categories, camera margins, cloud drift, and the lights and decals made from map
 * records. Water queries read the terrain's cell value, whose high 16 bits name a water body, and
 * look that id up in the list AddWaterBody keeps sorted. Lights and decals belong to outside
 * managers; the world holds one handle per record and gives them back through the Delete methods.
 * Unload does this and restores the defaults, so one World can serve map after map.
 */
#include "game/World.h"

#include <cmath>
#include <cstring>

#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_BitArray.h"
#include "foundation/Z_BitGrid.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_Color.h"
#include "foundation/Z_ColorFloat.h"
#include "foundation/Z_File.h"
#include "game/GroundDecalPool.h"
#include "terrain/Weather.h"
#include "pathing/Regions.h"
#include "render/Z_Light.h"
#include "render/Z_LightManager.h"
#include "terrain/WaterSurface.h"

namespace {

// Half the square root of 2, so the default direction (k, k) has length 1.
constexpr float kHalfSqrt2 = 0.70710677f;

const Z_String& EmptyName() {
  static const Z_String empty;
  return empty;
}

}  // namespace

World& World::Battle() {
  static World world;
  return world;
}

World::World() {
  minimapImage.assign(kMinimapPixels, 0);
  fogColour = Z_Color(0.25f, 0.5f, 0.5f, 0.3f).argb;
  timeOfDayColour = Z_Color(1.0f, 1.0f, 0.83529f, 1.0f).argb;
  SetDefaults(true);
  AllocatePathCategories(2);
}

// Frees only what the world owns: the battle world is a static object that
// outlives the managers its lights and decals belong to, so giving those back
// is Unload's work, run in the shutdown sequence.
World::~World() = default;

void World::SetDefaults(bool constructing) {
  humidityMin = 0;
  humidityMax = 100;
  humidityStart = 50;
  weatherOverlay = 0;
  cloudSpeed = 0;
  legacyValue = 100.0f;
  cloudOffsetU = cloudOffsetV = 0;
  weatherRecord = 0;
  cloudLastUpdate = 0;
  cloudInterval = 30;
  legacyDirection = Z_Vector{kHalfSqrt2, kHalfSqrt2, 0, 0};
  windDirection = legacyDirection;
  windSpeedMin = 0;
  windSpeedMax = 100;
  windSpeedStart = 50;
  waterLevelPercent = 50;
  windRecord = 0;
  windDirectionSpread = 0;
  // Unload passes false, so these three values survive a change of map.
  if (constructing) {
    weatherFlagA = 1;
    weatherFlagB = 0;
    savedWindDirection = windDirection;
  }
  std::memset(cameraBoundary, 0, sizeof cameraBoundary);
  std::memset(cameraBoundary2, 0, sizeof cameraBoundary2);
}

void World::ReleaseMapData() {
  effects.clear();
  groundDecals.clear();
  placements.clear();
  scriptMarkers.clear();
  players.clear();
  sounds.clear();
  soundPoints.clear();
  cameraWaypoints.clear();
  cameraPaths.clear();
  // The records hold handles, which clearing the vector would not release, so each body is
  // released first.
  for (WaterBody& b : waterRecords) ReleaseWaterBody(b, true);
  waterRecords.clear();
  mapLights.clear();
  cameraBoundaries.clear();
  list8.clear();
  list20.clear();
  cameraGrid.clear();
  names.Free();
}

void World::Unload() {
  ReleaseTerrain();
  ReleaseMapData();
  pathCategories.clear();
  cameraBoundaryMask.clear();
  ReleaseWaterBodies();
  ReleaseReflectionMap();
  waterQuality = -1;
  displayName.Clear();
  secondText.Clear();
  nameTextId = 0;
  headerValue = 0;
  gameTypeFlags = 0;
  headerFlag = 1;
  DeleteMapLights();
  DeleteGroundDecals();
  SetDefaults(false);
}

// The fallback is a static string, so the returned reference stays valid for an index past the
// table too.
const Z_String& World::Name(uint32_t index) const {
  const Z_String* s = names.Get(index);
  return s ? *s : EmptyName();
}

// ---- Terrain queries ----

bool World::IsWaterAt(float x, float y) const {
  uint32_t value = 0;
  // A value above 0xFFFF means a nonzero id in the high half. 0x00030002, for example, is body 3
  // with the bit tested by GetCellFlag1 set; 0x00000002 is dry.
  return TerrainCellValue(x, y, value) && value > 0xFFFF;
}

bool World::IsWaterAtStatic(float x, float y) { return Battle().IsWaterAt(x, y); }

bool World::GetCellFlag1(float x, float y) const {
  uint32_t value = 0;
  return TerrainCellValue(x, y, value) && (value & 2u) != 0;
}

uint32_t World::GetWaterBodyId(float x, float y) const {
  uint32_t value = 0;
  return TerrainCellValue(x, y, value) ? value >> 16 : 0;
}

// A plain scan that does not depend on the order. The pointer refers into the vector, so adding a
// body can invalidate it.
const WaterBody* World::FindWaterBody(uint32_t id) const {
  for (const WaterBody& b : waterBodies)
    if (b.waterBodyId == id) return &b;
  return nullptr;
}

// SearchBody depends on this order. A body whose id is already present goes in front of the
// existing one, since the walk stops at the first id that is not smaller.
void World::AddWaterBody(const WaterBody& body) {
  auto at = waterBodies.begin();
  while (at != waterBodies.end() && at->waterBodyId < body.waterBodyId) ++at;
  waterBodies.insert(at, body);
}

namespace {
// The body of that id by halving over the sorted list.
const WaterBody* SearchBody(const std::vector<WaterBody>& bodies, uint32_t id) {
  // The candidates are the half-open range [lo, hi). With ids 2, 5, 9 and 9 wanted, mid is 1, lo
  // becomes 2, then mid is 2 and matches. An empty list skips the loop.
  size_t lo = 0, hi = bodies.size();
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (bodies[mid].waterBodyId == id) return &bodies[mid];
    if (bodies[mid].waterBodyId < id) lo = mid + 1;
    else hi = mid;
  }
  return nullptr;
}
}  // namespace

// Over water this is the body's flat surface height. A dry cell, or a water cell whose id is not
// in the list, gives one unit below the ground: ground 12 answers 11.
float World::GetSurfaceOrBelowGround(float x, float y) const {
  uint32_t value = 0;
  if (!TerrainCellValue(x, y, value)) return 0.0f;
  if (value > 0xFFFF)
    if (const WaterBody* b = SearchBody(waterBodies, value >> 16)) return b->surfaceHeight;
  return TerrainHeight(x, y) - 1.0f;
}

float World::GetWaterDepthAt(float x, float y) const {
  uint32_t value = 0;
  if (!TerrainCellValue(x, y, value) || value <= 0xFFFF) return 0.0f;
  const WaterBody* b = SearchBody(waterBodies, value >> 16);
  if (!b) return 0.0f;
  const float ground = TerrainHeight(x, y);
  // Never negative: surface 10 over ground 7 gives 3, over ground 11 gives 0.
  return ground < b->surfaceHeight ? b->surfaceHeight - ground : 0.0f;
}

// The result is measured up from the ground. Unlike GetWaterDepthAt it uses the water surface's
// own height at the point, not the body's flat level, and it also needs bit 1 of the cell value
// and a body that has a surface.
float World::GetWaterHeightAt(float x, float y) {
  const World& w = Battle();
  uint32_t value = 0;
  if (!w.TerrainCellValue(x, y, value) || value <= 0xFFFF || (value & 2u) == 0) return 0.0f;
  const WaterBody* b = SearchBody(w.waterBodies, value >> 16);
  if (!b || !b->surface) return 0.0f;
  const float above = b->surface->GetHeightAt(x, y) - w.TerrainHeight(x, y);
  return above > 0.0f ? above : 0.0f;
}

// ---- Pathing categories ----

bool World::AllocatePathCategories(uint32_t n) {
  // The size matters only while the list is empty; a later call leaves the existing categories as
  // they are.
  if (pathCategories.empty()) pathCategories.resize(n);
  return true;
}

void World::InitPathCategories() {
  if (!AllocatePathCategories(2)) return;
  static const char* const kNames[2] = {"PATHING_CATEGORY_WALKER", "PATHING_CATEGORY_BUILDING"};
  for (int32_t c = 0; c < 2; ++c) {
    PathCategory& category = pathCategories[c];
    category.Reset();
    const NameFourValueRecord* row = GetPathCategoryRecord(c);
    // A category without a present row stays as Reset left it and gets no grid, bits or regions.
    if (!row || !row->present) continue;
    category.enabled = 1;
    category.name = Z_String(kNames[c]);
    category.categoryId = c;
    // The row's second f32 is the category's first value and its first f32 the second.
    category.categoryValue1 = row->value2.Float();
    category.categoryValue2 = row->value1.Float();
    category.hasRegions = row->value3.Int() != 0 ? 1 : 0;
    category.regionsSetting = row->value4.Int();
    category.passabilityGrid = std::make_unique<Z_BitGrid>();
    category.passabilityBits = std::make_unique<Z_BitArray>();
    // GetPathRegions can therefore answer null for a category whose passability grid exists.
    if (category.hasRegions) category.regions = std::make_unique<Regions>();
  }
}

PathCategory* World::GetPathCategory(int32_t i) {
  return i >= 0 && i < 2 && static_cast<size_t>(i) < pathCategories.size() ? &pathCategories[i] : nullptr;
}

Regions* World::GetPathRegions(int32_t i) {
  PathCategory* c = GetPathCategory(i);
  return c ? c->regions.get() : nullptr;
}

Z_BitGrid* World::GetPassabilityGrid(int32_t i) {
  PathCategory* c = GetPathCategory(i);
  return c ? c->passabilityGrid.get() : nullptr;
}

int32_t World::FindPathCategory(const Z_String& name) const {
  for (size_t i = 0; i < pathCategories.size(); ++i)
    if (pathCategories[i].enabled && pathCategories[i].name.Equals(name)) return static_cast<int32_t>(i);
  return -1;
}

// ---- Camera boundary ----

float World::ClampMargin(float v, bool xAxis) const {
  float width = 0, depth = 0;
  if (!TerrainExtent(width, depth)) return v;
  // Half the extent keeps opposite margins from crossing: on a terrain 200 wide, 150 becomes 100
  // and -5 becomes 0.
  const float half = (xAxis ? width : depth) * 0.5f;
  return v < 0 ? 0 : (v > half ? half : v);
}

void World::SetCameraBoundaryLowX(float v) { cameraBoundary[0] = ClampMargin(v, true); }
void World::SetCameraBoundaryHighY(float v) { cameraBoundary[1] = ClampMargin(v, false); }
void World::SetCameraBoundaryHighX(float v) { cameraBoundary[2] = ClampMargin(v, true); }
void World::SetCameraBoundaryLowY(float v) { cameraBoundary[3] = ClampMargin(v, false); }

// ---- Per-frame operations ----

void World::SetWeatherOverlay(uint32_t texture) {
  weatherOverlay = texture;
  TerrainSetOverlay(texture);
}

void World::UpdateCloudScroll(uint32_t now) {
  // Unsigned subtraction stays right when the clock wraps: now 5 and last 0xFFFFFFF0 give 21. At
  // interval 30 an elapsed 30 still waits and 31 runs.
  if (now - cloudLastUpdate <= cloudInterval) return;
  // The start values are pulled into their ranges here, on each update that runs. The upper limit
  // is applied last, so it wins if the two limits are crossed.
  if (humidityStart < humidityMin) humidityStart = humidityMin;
  if (humidityStart > humidityMax) humidityStart = humidityMax;
  if (windSpeedStart < windSpeedMin) windSpeedStart = windSpeedMin;
  if (windSpeedStart > windSpeedMax) windSpeedStart = windSpeedMax;
  const Weather& weather = Weather::Instance();
  // The factors cancel apart from rounding: a wind speed of 50 gives a cloud speed of 50.
  cloudSpeed = weather.GetWindSpeed() * 0.01f * 100.0f;
  Z_Vector d = weather.GetWindDirection();
  const float length = std::sqrt(d.x * d.x + d.y * d.y);
  // Without a direction in the ground plane the clouds stand still (there is
  // nothing to normalise).
  if (length > 0.0f) {
    // A fixed step per update, not scaled by the time elapsed: speed 50 moves the clouds 0.001.
    // Dividing by length below leaves the pace to the speed alone.
    const float c = cloudSpeed * 0.00002f;
    cloudOffsetU -= c * (d.x / length);
    cloudOffsetV += c * (d.y / length);
    // Keep only the fractional part: an offset can start far outside the unit
    // square (a saved game's), so one step of +-1 is not enough. A tiny
    // negative value rounds up to 1, and one that is not a number (or was
    // infinite) has no fraction: both start again at 0.
    for (float* o : {&cloudOffsetU, &cloudOffsetV}) {
      *o -= std::floor(*o);
      // The negated test is also true for NaN, which a plain >= 1.0f would let through.
      if (!(*o < 1.0f)) *o = 0.0f;
    }
    TerrainPanClouds();
  }
  // Set to now, not advanced by the interval, so a late update is not made up by extra steps. It
  // is set even when the clouds stood still.
  cloudLastUpdate = now;
}

void World::SetTerrainShadingMode(uint32_t requested) { TerrainShade(requested); }

// ---- Map lights and ground decals ----

void World::CreateMapLights() {
  // Gives back the lights of an earlier call, whose handles the assign below would overwrite.
  DeleteMapLights();
  // One slot per map light, so indices match mapLights. A light that could not be made leaves 0,
  // which DeleteMapLights skips.
  createdLights.assign(mapLights.size(), 0);
  for (size_t i = 0; i < mapLights.size(); ++i) {
    const MapLight& record = mapLights[i];
    const uint32_t h = Z_LightManager::CreateLight(Z_Light::kPoint);
    Z_Light* light = h ? Z_LightManager::GetLight(h) : nullptr;
    if (!light) continue;
    createdLights[i] = h;
    // The light takes its first key; the later keys stay with the record.
    const TimeOfDayKey key = record.keys.empty() ? TimeOfDayKey{} : record.keys.front();
    // Raised on a copy, so the record keeps its position as read and a second call does not add
    // the offset twice.
    Z_Vector position = record.position;
    position.z += record.heightOffset;
    light->SetPosition(position);
    light->SetRange(key.range);
    light->priority = key.lightFlag;
    light->diffuse = Z_ColorFloat(key.colour) * key.intensity;
    // Ambient colour is zeroed, leaving the diffuse colour set above.
    light->ambient.r = light->ambient.g = light->ambient.b = 0;
    light->SetAttenuation0(key.attenuation0);
    light->SetAttenuation1(key.attenuation1);
    light->SetAttenuation2(key.attenuation2);
    light->enabled = 1;
  }
}

void World::DeleteMapLights() {
  for (uint32_t h : createdLights)
    if (h) Z_LightManager::DeleteLight(h);
  createdLights.clear();
}

void World::CreateGroundDecals() {
  DeleteGroundDecals();
  GroundDecalPool& pool = GroundDecalPool::Global();
  // Slots match groundDecals by index; a refused decal leaves null and the others are still made.
  createdDecals.assign(groundDecals.size(), nullptr);
  for (size_t i = 0; i < groundDecals.size(); ++i) {
    const GroundDecalRecord& r = groundDecals[i];
    const int32_t type = static_cast<int32_t>(r.decalType);
    Z_DecalPool::Handle h = pool.CreateByType(0, type);
    Z_Decal* d = pool.GetDecal(h);
    if (!d) continue;
    createdDecals[i] = h;
    d->SetPosition(r.position);
    d->SetBaseSize(r.decalSize);
    // The record's angle is in degrees and is turned into radians: 90 becomes about 1.5708.
    d->SetRotation(r.decalAngle * 0.017453292f);
    d->diffuse = Z_Color{r.decalColour};
    d->layer = r.decalLayer;
    d->additive = r.decalAdditive;
    d->SetAlpha(r.decalAlpha, 0.0f);
    d->SetFadeInDelay(0, 0);
    d->SetFadeInTime(0, 0);
    d->SetLifetime(-1, 0);
    d->SetGrowTime(0, 0);
    d->SetGrowDelay(0, 0);
    // The type's end scale without its random variation; a type without a
    // record leaves the decal's own.
    if (const GroundDecalTypeRecord* t = GetGroundDecalTypeRecord(type)) {
      d->SetEndScaleY(t->endScaleY, 0.0f);
      d->SetEndScaleX(t->endScaleX, 0.0f);
    }
  }
}

void World::DeleteGroundDecals() {
  for (Z_DecalPool::Handle h : createdDecals)
    if (h) GroundDecalPool::Global().Release(h);
  // Emptied after the release, so a repeated call, as from Unload and then CreateGroundDecals,
  // gives no handle back twice.
  createdDecals.clear();
}

