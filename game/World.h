#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/Z_List.h"
#include "foundation/Z_PositionCurve.h"
#include "foundation/Z_Random.h"
#include "foundation/Z_RotationCurve.h"
#include "foundation/Z_String.h"
#include "foundation/Z_StringArray.h"
#include "foundation/Z_Vector.h"
#include "game/PathCategory.h"
#include "game/WaterBody.h"
#include "terrain/TimeOfDay.h"

class Regions;
class Z_Archive;
class Z_BitGrid;
class Z_ByteReader;
class Z_ByteWriter;
class Z_Decal;
class Z_File;
class Z_Terrain;
class UVAnimationPlayer;
struct Z_Matrix;
using HZTEXTURE = uint32_t;
using HZVERTEXBUFFER = uint32_t;
using HZINDEXBUFFER = uint32_t;
using HZMATERIAL = uint32_t;

// Everything a loaded map adds to a battle besides the game objects: the
// terrain, the header, the environment settings, the pathing categories, the
// water bodies and the lists of things to place. There is one battle instance
// (Battle()); the front end builds temporary ones to read map headers.
//
// Maps (".ksv") are read from memory: Load reads the whole file once through
// Z_File and hands the bytes to the section readers through one bounds-checked
// Z_ByteReader; LoadFromMemory does the same for bytes a caller holds.
class World {
 public:
  // A time-of-day key; map lights use the same record.
  using TimeOfDayKey = TimeOfDay::Key;
  struct MapPlayer {
    Z_Vector vector{};
    uint32_t playerSlot = 0, playerSetupValue = 0, playerColour = 0, playerFlag = 0;
    uint32_t relations[10] = {};
  };
  struct Placement {
    uint32_t name = 0, placementKind = 0, placementType = 0, placementValue12 = 0;
    Z_Vector position{}, scale{};
    float rotationX = 0, rotationY = 0, rotationZ = 0;
    uint32_t placementPlayer = 0;
    float placementValue64 = 0;
    uint32_t placementValue68 = 0, placementValue72 = 0;
    uint8_t placementFlag76 = 1;
    uint32_t placementValue80 = 0, placementValue96 = 0, placementValue100 = 0;
    uint8_t placementValue104 = 0, placementValue105 = 0;
    std::vector<uint32_t> pairFirst, pairSecond;
  };
  struct MapEffect {
    uint32_t effectValue0 = 0, name = 0;
    Z_Vector position{}, effectVector{};
    float rotationX = 0, rotationY = 0, rotationZ = 0;
    uint32_t effectType = 0, effectValue64 = 0, effectValue68 = 0, effectValue72 = 0, effectValue76 = 0;
    uint8_t effectFlag = 0;
  };
  // Its points are the next pointCount entries of soundPoints.
  struct MapSound {
    uint32_t soundId = 0, pointCount = 0;
    uint32_t soundValue8 = 0, soundValue12 = 0, soundValue16 = 0, soundValue20 = 0, soundValue24 = 0;
    float soundHeightOffset = 0;
  };
  struct MarkerParam {
    uint32_t paramKind = 0, paramA = 0, paramB = 0;
  };
  struct ScriptMarker {
    uint32_t markerKind = 0, name = 0;
    uint32_t markerShape[4] = {};
    uint32_t markerParamCount = 0;
    MarkerParam params[5];
  };
  struct CameraWaypoint {
    uint32_t name = 0;
    Z_Vector waypointPosition{}, waypointTarget{};
  };
  struct CameraPathKey {
    uint32_t name = 0;
    Z_Vector a{}, b{};
    Z_Vector rotation{0, 0, 0, 1};
    uint32_t values[4] = {};
  };
  struct CameraPath {
    uint32_t name = 0;
    uint8_t pathFlagA = 0, pathFlagB = 0;
    uint32_t pathValueA = 0, pathValueB = 0;
    Z_PositionCurve curveA;
    Z_RotationCurve rotation;
    Z_PositionCurve curveB;
    std::vector<CameraPathKey> keys;
  };
  struct MapLight {
    uint32_t lightKind = 0;
    Z_Vector position{};
    float heightOffset = 0;
    std::vector<TimeOfDayKey> keys;
  };
  struct GroundDecalRecord {
    uint32_t decalValue4 = 0, decalType = 0;
    Z_Vector position{}, decalSize{};
    float decalValue48 = 0, decalValue52 = 0, decalAngle = 0;
    uint32_t decalColour = 0;
    float decalAlpha = 0;
    uint8_t decalLayer = 0, decalAdditive = 0, decalFlagC = 0;
  };
  struct CameraBoundaryRecord {
    uint32_t name = 0;
    float margins[4] = {};  // low-x, high-y, high-x, low-y
    std::vector<uint16_t> minimap;
  };

  static constexpr uint32_t kMinimapPixels = 128 * 128;
  static constexpr uint32_t kBoundaryRecordSize = 4 + 16 + kMinimapPixels * 2;

  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // The battle's world.
  static World& Battle();
  // The level archive ("Archives\Levels.QVX") maps are looked up in after the
  // map folders; set while it is mounted.
  static Z_Archive* levelArchive;

  // Reads a map by its bare file name: "Levels", then "Levels\Multiplayer"
  // under the base folder, then the level archive. Names with a folder, a
  // drive or "." / ".." are refused. True when every section of the file's
  // version was read; what was read before a failure stays until the next
  // ReleaseMapData.
  bool Load(const Z_String& name);
  // The same over a map's bytes (tests, fuzzing, the benchmark).
  bool LoadFromMemory(const uint8_t* data, uint64_t size);
  // Only the version and the header.
  bool LoadHeader(const Z_String& name);
  // Whether a level of that bare name is found where Load looks for it.
  bool HasMap(const Z_String& name);
  bool LoadHeaderFromMemory(const uint8_t* data, uint64_t size);
  // Why the last load failed ("" after a success): the section and the fault.
  const char* LoadFailure() const { return failure_; }
  // Reads the sections of one version in that version's order; false for a
  // version outside 100..125 or at the first failed section.
  bool ReadVersion(uint32_t version, Z_ByteReader& in);

  // Frees the lists read from the map and the name table; counts become 0.
  void ReleaseMapData();
  // Gives the terrain back, releases the map data, the categories, the water
  // bodies, the created lights and decals, and restores the defaults.
  void Unload();

  // The name a map entry refers to; empty for an index past the table.
  const Z_String& Name(uint32_t index) const;

  // Terrain. The world takes one from the terrain pool on first use; tests may
  // attach one of their own.
  Z_Terrain* GetTerrain() const { return terrain; }
  void AttachTerrain(Z_Terrain* t) { terrain = t; }

  // Cell-value queries (false, 0 or 0.0 without a terrain).
  bool IsWaterAt(float x, float y) const;
  static bool IsWaterAtStatic(float x, float y);
  bool GetCellFlag1(float x, float y) const;
  uint32_t GetWaterBodyId(float x, float y) const;
  const WaterBody* FindWaterBody(uint32_t id) const;
  float GetSurfaceOrBelowGround(float x, float y) const;
  float GetWaterDepthAt(float x, float y) const;
  static float GetWaterHeightAt(float x, float y);
  // The battle's ground height, 0 with no terrain loaded: the one hook every
  // subsystem that follows the ground is handed.
  static float BattleGroundHeight(float x, float y);
  float GetWaterLevelFactor() const { return waterLevelPercent * 0.01f; }
  // Adds a body, keeping the list in id order.
  void AddWaterBody(const WaterBody& body);

  // Water bodies (WorldWater*.cpp). BuildWaterBodies turns the section's
  // records into the sorted draw list, sets up their animations and picks the
  // water quality; always true.
  bool BuildWaterBodies();
  // Quality 0 (plain), 1 (sky cube reflection) or 2 (bump-mapped 2D
  // reflection), lowered to what the device and the "Water reflections"
  // option allow; every body's surface is set up for its mode.
  void SetWaterQuality(int32_t requested);
  void CreateReflectionMap();
  void FillReflectionMesh();
  // The mesh's vertices and indices written again (their buffers lose them
  // with the device).
  void RefillReflectionMap();
  void ReleaseReflectionMap();
  void RenderReflectionMap();
  void UpdateWaterBodies(uint32_t now);
  // A splash on the surface of the water body under (x, y): made while the
  // water there is at rest or falling, or whenever forced (scripts).
  void SplashWater(float x, float y, float radius, float strength, bool force);
  void DrawWaterBodies();
  // A new bump texture from a UV animation's first texture, owned by the
  // caller (0 when the device or the source cannot give one).
  HZTEXTURE BuildWaterBumpTexture(uint32_t uvAnimation);
  // The water section of a variant (1..4) from the reader's position, then
  // BuildWaterBodies; false at the first failed read or surface.
  bool ReadWaterBodies(Z_ByteReader& in, uint8_t variant);
  // Releases every record's and every body's surface, animations and bump
  // texture, and empties both lists.
  void ReleaseWaterBodies();
  // The materials archive the water materials are reloaded from (set at start-up).
  static Z_Archive* materialArchive;
  static constexpr uint32_t kTextureAnimationCount = 4, kUvAnimationCount = 1282;
  static constexpr int32_t kCubeWaterMaterial = 8, kPlainWaterMaterial = 9, kBumpWaterMaterial = 10;
  // Texture-coordinate generation: camera-space reflection vectors.
  static constexpr uint32_t kReflectionCoordinates = 0x30000;
  // The object shader's registers for the bump-mapped water: the transposed
  // object-to-clip matrix, the inverse object-to-camera matrix, the eye in
  // the surface's frame and (0.5, 0.5, 0, 1).
  static constexpr uint32_t kWaterClipRegister = 16, kWaterInverseRegister = 20, kWaterEyeRegister = 24,
                            kWaterHalfRegister = 52;
  // The four values the layer coordinates span: right u, bottom v, left u, top v.
  static void UvRectangle(const UVAnimationPlayer& player, float out[4]);
  // ARGB texture factor of an opacity: its top byte is trunc(opacity x 256),
  // opacity clamped to [0, 0.99], NaN as 0.
  static uint32_t WaterTextureFactor(float opacity);
  // The stage-1 texture transform of the cube reflection: the view without
  // its translation, inverted, second and third columns exchanged.
  static Z_Matrix ReflectionTextureTransform(const Z_Matrix& view);
  // The bump texels (du, dv, luminance, 0) of a w x h image of 32-bit texels,
  // from the first byte of each texel and of its neighbours.
  static void BumpFromTexels(const uint8_t* in, uint32_t inPitch, uint8_t* out, uint32_t outPitch, uint32_t w,
                             uint32_t h);

  // Pathing categories. The lookups answer null for an index outside 0..1
  // and while the world has no categories (after Unload).
  bool AllocatePathCategories(uint32_t n);
  // Frees the previous map's category objects, then sets up each category
  // whose database row (table 18) is present: name, values, empty grid and
  // bits, and an empty region set when it uses regions.
  void InitPathCategories();
  PathCategory* GetPathCategory(int32_t i);
  Regions* GetPathRegions(int32_t i);
  Z_BitGrid* GetPassabilityGrid(int32_t i);
  // The first enabled category of that name (case-sensitive), or -1.
  int32_t FindPathCategory(const Z_String& name) const;

  // Camera boundary margins, each clamped to [0, half the terrain's extent on
  // its axis] (not clamped without a terrain).
  void SetCameraBoundaryLowX(float v);
  void SetCameraBoundaryHighY(float v);
  void SetCameraBoundaryHighX(float v);
  void SetCameraBoundaryLowY(float v);

  void SetWeatherOverlay(uint32_t texture);
  void UpdateCloudScroll(uint32_t now);
  void SetTerrainShadingMode(uint32_t requested);

  void CreateMapLights();
  void DeleteMapLights();
  void CreateGroundDecals();
  void DeleteGroundDecals();

  // ---- saved games: the world record (the sky and cloud values and the
  // map lights' game-light records) ----
  struct SavedState {
    float cloudSpeed = 0;
    Z_Vector skyColour{}, secondSkyColour{};
    float cloudOffsetU = 0, cloudOffsetV = 0;
    uint32_t skyWord = 0, cloudLastUpdate = 0, cloudInterval = 30;
    uint8_t skyFlag = 1;
    float skyValue = 0;
    uint8_t skyByte = 15;
    // Each light's record as read; the lights past the loaded map's are dropped.
    std::vector<std::vector<uint8_t>> lights;
  };
  void SaveState(Z_ByteWriter& out) const;
  // Fails on a short read, a light count beyond the bytes left, a value that
  // is not finite or a light record that does not read; fail names the check.
  static bool ParseState(Z_ByteReader& in, SavedState& out, void (*fail)(const char*) = nullptr);
  // The values, then each of the map's lights from its record.
  bool RestoreState(const SavedState& saved);
  // Block 1 of saved games (the world, the time of day, corruption) with
  // what it keeps in the continuity record (corruption's pool orders once
  // objects and buildings come back, blocks 11 and 13), and block 2 (the
  // ground decals).
  static void RegisterSavedGameBlocks();
  // Block 2 and the decal pool's slot order (the pool made at start-up).
  static void RegisterDecalBlock();

  // 1. Terrain.
  Z_Terrain* terrain = nullptr;
  uint32_t terrainEntry = 0;  // the terrain pool's entry when the world took the terrain

  // 2. Header.
  Z_String displayName, secondText;
  uint32_t nameTextId = 0;
  uint32_t headerValue = 0;
  uint16_t headerPair[2] = {};
  uint32_t playerCount = 0;
  uint8_t headerFlag = 1;
  uint16_t gameTypeFlags = 0;
  std::vector<uint16_t> minimapImage;

  // 3. Sky.
  uint8_t useSkyBox = 1;
  uint32_t skyColour = 0xFFFFFFFF;
  float skyTextureWrap[2] = {16.0f, 16.0f};
  int32_t skyRecord = -1;

  // 4, 5.
  Z_String mapFileName, secondFileName;
  Z_StringArray names;

  // 6. Fog of war look.
  uint32_t fogColour = 0;
  float fogFactor = 0.3f;

  // 7. Pathing.
  std::vector<PathCategory> pathCategories;

  // 8. Water: the draw list (ascending id), the quality and the sky
  // reflection map set.
  std::vector<WaterBody> waterBodies;
  int32_t waterQuality = -1;
  bool needsReflection = false;
  struct ReflectionMap {
    static constexpr uint32_t kColumns = 30, kRows = 15, kEdge = 256;
    HZTEXTURE cube = 0, flat = 0;
    HZVERTEXBUFFER vertices = 0;
    HZINDEXBUFFER indices = 0;
    HZMATERIAL material = 0;
    uint32_t columns = kColumns, rows = kRows;
    uint32_t vertexCount = kColumns * kRows;
    uint32_t indexCount = (kColumns - 1) * (kRows - 1) * 6;
    uint32_t size = 0;
  } reflection;

  // 9. Terrain shading.
  uint32_t terrainShadingMode = 0xFFFFFFFF;
  uint32_t cloudStage = 1;

  // 10. The u32 values that end the pathing section.
  std::vector<uint32_t> pathingValues;

  // 11. Weather and clouds.
  float humidityMin = 0, humidityMax = 100, humidityStart = 50;
  uint32_t weatherOverlay = 0;
  float cloudSpeed = 0;
  float legacyValue = 100.0f;
  float cloudOffsetU = 0, cloudOffsetV = 0;
  uint32_t weatherRecord = 0;
  uint32_t cloudLastUpdate = 0, cloudInterval = 30;
  uint8_t weatherFlagA = 1, weatherFlagB = 0;
  Z_Vector legacyDirection{}, windDirection{}, savedWindDirection{};
  float windSpeedMin = 0, windSpeedMax = 100, windSpeedStart = 50;
  float waterLevelPercent = 50;
  uint32_t windRecord = 0;
  float windDirectionSpread = 0;

  // 12, 13. Camera boundary: low-x, high-y, high-x, low-y.
  float cameraBoundary[4] = {};
  float cameraBoundary2[4] = {};
  uint8_t cameraBoundaryFlags = 15;
  // The active camera boundary's 128 x 128 mask, as the scripts set it (empty: none).
  std::vector<uint16_t> cameraBoundaryMask;

  // 14. Time of day: settings 1..5 are sunrise, sunset, day length, start
  // time and the fifth value.
  float timeOfDaySettings[5] = {0.25f, 0.75f, 3600.0f, 0.5f, 1.0f};
  uint8_t timeOfDayEnabled = 0;
  uint32_t timeOfDayColour = 0;
  float timeOfDayColourScale = 0.3f;
  std::vector<TimeOfDayKey> timeOfDayKeys;

  // 15. Ground cover.
  uint32_t groundCoverUvAnimation = 889, groundCoverGridSize = 4;
  float groundCoverValues[5] = {1, 1, 1, 1, 1};
  uint32_t groundCoverColour = 0xFF00FF00;
  uint8_t groundCoverByte = 1;

  // 16. The map's lists.
  std::vector<MapEffect> effects;
  std::vector<GroundDecalRecord> groundDecals;
  std::vector<Placement> placements;
  std::vector<ScriptMarker> scriptMarkers;
  std::vector<MapPlayer> players;
  std::vector<MapSound> sounds;
  std::vector<Z_Vector> soundPoints;
  std::vector<CameraWaypoint> cameraWaypoints;
  std::vector<std::unique_ptr<CameraPath>> cameraPaths;
  std::vector<MapLight> mapLights;
  std::vector<CameraBoundaryRecord> cameraBoundaries;
  std::vector<std::array<uint8_t, 8>> list8;
  std::vector<std::array<uint32_t, 5>> list20;
  std::vector<float> cameraGrid;
  // The water section's records; BuildWaterBodies takes their surfaces over.
  std::vector<WaterBody> waterRecords;

  // 17. Created objects.
  std::vector<uint32_t> createdLights;
  std::vector<Z_List<Z_Decal>::Node*> createdDecals;  // null where the pool refused

 private:
  bool ReadMap(Z_ByteReader& in);
  bool ReadHeaderOnly(Z_ByteReader& in);
  bool OpenMap(const Z_String& name, Z_File& file);
  bool ReadMapFile(const Z_String& name, std::vector<uint8_t>& bytes);
  bool ReadSection(char key, uint8_t variant, Z_ByteReader& in);
  bool Fail(const char* why);
  bool FailWith(const char* what, const char* why);
  void SetDefaults(bool constructing);
  float ClampMargin(float v, bool xAxis) const;

  // What the world asks of its terrain (WorldTerrain.cpp): each answers false,
  // 0 or nothing without one.
  bool ReadTerrain(Z_ByteReader& in);
  void ReleaseTerrain();
  uint32_t TerrainGridRows() const;
  uint32_t TerrainGridColumns() const;
  uint32_t TerrainTextureGridCount() const;
  void ScatterDetailTextures();
  bool TerrainCellValue(float x, float y, uint32_t& value) const;
  float TerrainHeight(float x, float y) const;
  bool TerrainExtent(float& width, float& depth) const;
  void TerrainSetOverlay(uint32_t texture);
  void TerrainPanClouds();
  void TerrainShade(uint32_t requested);

  // Section readers, one per variant.
  bool ReadHeader(Z_ByteReader& in, uint8_t variant);
  bool ReadTerrainBlock(Z_ByteReader& in, uint8_t variant);
  bool ReadNameTable(Z_ByteReader& in);
  bool ReadPlayers(Z_ByteReader& in);
  bool ReadPlacements(Z_ByteReader& in, uint8_t variant);
  bool ReadEffects(Z_ByteReader& in, uint8_t variant);
  bool ReadSounds(Z_ByteReader& in, uint8_t variant);
  bool ReadScriptMarkers(Z_ByteReader& in);
  bool ReadPathCategories(Z_ByteReader& in, uint8_t variant);
  bool ReadPathCategoryData(Z_ByteReader& in, uint8_t variant, PathCategory& c);
  bool ReadWaterBody(Z_ByteReader& in, uint8_t variant, WaterBody& body);
  void ReleaseWaterBody(WaterBody& body, bool animations);
  bool ReadCameraWaypoints(Z_ByteReader& in);
  bool ReadCameraPaths(Z_ByteReader& in);
  bool ReadCameraGrid(Z_ByteReader& in);
  bool ReadTimeOfDay(Z_ByteReader& in, uint8_t variant);
  bool ReadMapLights(Z_ByteReader& in, uint8_t variant);
  bool ReadGroundCover(Z_ByteReader& in, uint8_t variant);
  bool ReadList20(Z_ByteReader& in);
  bool ReadGroundDecals(Z_ByteReader& in, uint8_t variant);
  bool ReadCameraBoundaries(Z_ByteReader& in);
  bool ReadSky(Z_ByteReader& in);

  const char* failure_ = "";
  char failureText_[160] = {};
  // The detail textures the shading set-up scatters are only drawn, never
  // simulated: a generator of the world's own, never a synchronised one.
  Z_Random localRandom_;
};
