#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Z_Color.h"
#include "foundation/Z_List.h"
#include "game/SightTemplate.h"

class Building;
class GameObjectBase;
class Unit;
class World;
class Z_ByteReader;
class Z_ByteWriter;
class Z_Terrain;
struct SightRecord;

// Every player's line of sight over the terrain's vertex grid, the visibility
// queries the game asks of it, and the local player's painted fog.
//
// Simulation state (identical on every machine): the per-player bitmaps, the
// sharing table, the source lists, the reveal areas and the rotation; Update
// reads nothing else. View state (each machine its own): the two fog level
// arrays, the explored bitmap and the painted vertex colours; nothing
// simulated reads them.
//
// Player indexes from callers are checked: outside 0..9, or a slot without
// bitmaps (not active at level set-up), changes nothing and answers "not seen"
// or 0.
class FogOfWar {
 public:
  static constexpr int kPlayerCount = 10;
  static constexpr int32_t kObserverTeam = 10;
  // The slot whose sight is never computed.
  static constexpr int kUncomputedSlot = 9;
  // Sharing table entries [source][receiver].
  enum Share : uint8_t { kShareWhenAllied = 0, kShareAlways = 1, kShareNever = 2 };

  struct RevealArea {
    float x = 0.0f, y = 0.0f;
    uint16_t radius = 0;  // world units
  };

  FogOfWar();
  ~FogOfWar();
  FogOfWar(const FogOfWar&) = delete;
  FogOfWar& operator=(const FogOfWar&) = delete;

  // The battle's fog of war.
  static FogOfWar& Instance();

  // ---- set-up ----
  // From the world's terrain and its fog settings; false without a terrain
  // of at least 2 x 2 vertices.
  bool LevelInit(const World& world);
  // The same from a bare grid (map width = (vertsX - 1) x spacing).
  bool LevelInit(uint32_t vertsX, uint32_t vertsY, float spacing, uint32_t fogColour, float fogFactor);
  void LevelFree();
  // Frees the sight template too (battle unload and exit).
  void FreeTemplate() { template_.Free(); }
  const SightTemplate& Template() const { return template_; }
  bool IsSetUp() const { return setUp_ != 0; }

  // While a level loads only the flag is stored.
  void SetEnabled(bool on);
  bool IsEnabled() const { return enabled_ != 0; }
  uint32_t GetFogColour() const { return fogColour_; }
  void SetKeepSight(bool on) { keepSight_ = on ? 1 : 0; }
  bool KeepsSight() const { return keepSight_ != 0; }
  void SetExploredTracking(bool on) { exploredTracking_ = on ? 1 : 0; }
  // Forgets every explored cell (the shroud covers the map again).
  void ResetExplored();
  void SetAveraging(bool terrain, bool objects) {
    terrainAveraging_ = terrain ? 1 : 0;
    objectAveraging_ = objects ? 1 : 0;
  }
  // The script interface's switches: both mark every player's stationary
  // units dirty; disabling may keep the sight computed and answered.
  void EnableFogOfWar();
  void DisableFogOfWar(bool keepSight);

  // ---- per tick and per frame ----
  // Recomputes the line of sight of max players in turn from where the last
  // call stopped (active, not observers, not slot 9; one more when the walk is
  // back at its start; a slot repeats when fewer qualify; a full turn that
  // computes nothing ends it), then the observers' and the shared sight.
  // Does nothing with the fog off unless keep-sight is set.
  void Update(int32_t max);
  // Tints the terrain and water with the local player's smoothed fog.
  void PaintTerrain();
  // The global ambient light colour (the fog colour of the painting); a
  // stand-in source until the time of day owns it. Null restores the default.
  static void SetAmbientColourSource(Z_Color (*source)());
  static Z_Color AmbientColour();
  // How many players an observer's camera follows (none until the camera
  // control keeps a synchronised list).
  static int32_t FollowedPlayerCount(int32_t observer);

  // ---- queries ----
  bool IsPositionInLOS(int32_t player, float x, float y) const;
  bool IsCellVisible(int32_t player, int32_t column, int32_t row) const;
  bool IsUnitInLOS(int32_t player, const Unit* unit) const;
  bool IsBuildingInLOS(int32_t player, const Building* building) const;
  bool IsObjectInLOS(int32_t player, const GameObjectBase* object) const;
  bool IsVisibleToLocalPlayer(int32_t ownerOfImage, float x, float y) const;
  bool IsObjectVisibleToLocalPlayer(const GameObjectBase* object) const;
  bool IsCellUnexplored(uint32_t vertex) const;
  bool IsPositionUnexplored(float x, float y) const;
  float GetVisibilityAt(float x, float y) const;
  float GetBrightnessAt(float x, float y) const;
  float GetObjectVisibilityAt(float x, float y) const;
  float GetObjectBrightnessAt(float x, float y) const;
  // The grid cell under a position clamped into [margin, size - margin] (NaN
  // reads as the margin) and the fractions inside it. At the far edges the cell
  // is the last full one and its fraction reaches 1, so the four corners a
  // bilinear read takes (col..col + 1, row..row + 1) stay inside the grid.
  // Cell 0 with no grid set up.
  struct Cell {
    uint32_t col, row;
    float fx, fy;
  };
  Cell CellOf(float x, float y, float margin) const;

  // ---- sources and sharing ----
  void UnitEnableLOS(Unit* unit);
  void UnitDisableLOS(Unit* unit);
  void BuildingEnableLOS(Building* building);
  void BuildingDisableLOS(Building* building);
  void ObjectEnableLOS(GameObjectBase* object);
  void ObjectDisableLOS(GameObjectBase* object);
  void AddPlayerUnit(int32_t player, Unit* unit);
  void RemovePlayerUnit(int32_t player, Unit* unit);
  void AddPlayerObject(int32_t player, GameObjectBase* object);
  void RemovePlayerObject(int32_t player, GameObjectBase* object);
  void AddPlayerBuilding(int32_t player, Building* building);
  void RemovePlayerBuilding(int32_t player, Building* building);
  Unit* FirstPlayerUnit(int32_t player);
  Unit* NextPlayerUnit(int32_t player);
  void AddRevealArea(int32_t player, float x, float y, float radius);
  void RemoveRevealArea(int32_t player, float x, float y, float radius);
  uint32_t RevealAreaCount(int32_t player) const;
  // The units revealed to every player for a while (a unit on a hit streak):
  // the detection pass marks each listed unit revealed to the list's player.
  // A unit is listed once per player; a released unit takes itself off.
  void AddRevealedUnit(Unit* unit);
  void RemoveRevealedUnit(Unit* unit);
  void RemoveRevealEntries(Unit* unit, int32_t player);
  // A walk over one player's list (null at its end or for a bad player).
  Unit* FirstRevealedUnit(int32_t player);
  Unit* NextRevealedUnit(int32_t player);
  uint32_t RevealedUnitCount(int32_t player) const;
  void InvalidatePlayerBuildingLOS(int32_t player);
  void InvalidatePlayerUnitLOS(int32_t player);
  // Marks every player's buildings and stationary units dirty (end of loading).
  void InvalidateAll();
  void ShareLOS(int32_t source, int32_t receiver, bool on);
  uint8_t ShareEntry(int32_t source, int32_t receiver) const;

  // ---- the pieces of the computation (tests and the benchmark use them) ----
  // Marks the disc of a source in bitmap (and the explored bitmap when player
  // is the local player).
  void AddSightDisc(uint32_t* bitmap, int32_t player, float x, float y, float radius, int32_t radiusVertices);
  void AddSightDisc(uint32_t* bitmap, int32_t player, const SightRecord& sight);
  // 0..254 from the 3 x 3 block around the vertex; positions off the map count as seen.
  int32_t GetVertexLevel(int32_t player, uint32_t vertex) const;
  // The level a painted vertex moves to this frame with fade step s.
  int32_t GetSmoothedLevel(int32_t player, uint32_t vertex, int32_t step) const;
  // The frame-rate meter's rate, truncated and clamped to 1..254.
  static int32_t FadeStep();

  enum Bitmap { kBuildings, kStationary, kOwn, kFinal, kBitmapCount };
  // Null for a slot without bitmaps.
  const uint32_t* GetBitmap(int32_t player, Bitmap which) const;
  const uint32_t* ExploredBitmap() const { return explored_.empty() ? nullptr : explored_.data(); }
  bool IsVertexSet(int32_t player, uint32_t vertex) const;
  uint32_t VertsX() const { return vertsX_; }
  uint32_t VertsY() const { return vertsY_; }
  uint32_t WordCount() const { return words_; }
  float Spacing() const { return spacing_; }
  int32_t NextSlot() const { return nextSlot_; }
  float FogFloor() const { return floor_; }
  const std::vector<uint8_t>& CurrentLevels() const { return current_; }
  // The slots computed by the last Update, in order (tests read the rotation).
  const std::vector<int32_t>& LastComputed() const { return lastComputed_; }
  // A hash of the simulated sight: the switches, the rotation and every
  // player's own and shared bitmaps but those of leftOut (a slot the compared
  // run does not have; -1 for none). The state digest mixes it in, so a fog
  // difference between machines shows at the tick it appears.
  uint64_t StateHash(int32_t leftOut = -1) const;

  // ---- the fog-of-war block of saved games ----
  // Versions 1..3: 2 adds the reveal areas, 3 drops a list of words after
  // the sharing table.
  static constexpr uint32_t kSavedVersion = 3;
  // The switches (fog, explored tracking, keep-sight), a word, the grid's
  // size, the fog colour and floor, the explored bitmap, the sharing table,
  // the sight-giving lists, each player's lists and reveal areas.
  void Save(Z_ByteWriter& out) const;
  // The block into scratch with the saved game's version and slot count.
  static bool Parse(Z_ByteReader& in);
  // The scratch into the fog the level set up: false when its explored
  // bitmap is not this map's size. Handles that name no slot of their kind
  // are dropped.
  bool Restore();
  static void DiscardParsed();
  // What the block does not hold, for the saved game's continuity record:
  // the rotation's next slot, the end-of-game freeze, each player's dirty
  // flags and four bitmaps, and the units revealed to each player.
  void SaveRest(Z_ByteWriter& out) const;
  static bool ParseRest(Z_ByteReader& in);
  // False when the bitmaps do not fit the level's players and grid.
  bool RestoreRest();

 private:
  bool HasBitmaps(int32_t player) const;
  bool Qualifies(int32_t slot) const;
  void ClearLists();
  uint32_t* Bits(int32_t player, Bitmap which);
  bool FourBitTest(int32_t player, uint32_t column, uint32_t row) const;
  void ComputeSlot(int32_t j);
  template <class T, class Gone>
  void AddListed(uint32_t* own, int32_t player, Z_List<T>& list, Gone gone);
  void AddUnitsOf(uint32_t* own, int32_t player, Z_List<Unit>& list);
  void AddBuildingsOf(uint32_t* own, int32_t player, Z_List<Building>& list);
  void AddObjectsOf(uint32_t* own, int32_t player, Z_List<GameObjectBase>& list);
  void ShareSight();
  float LevelAt(uint32_t column, uint32_t row) const;
  // The painted colours of one frame, by level (alpha from the floor up).
  void BuildPaintColours(Z_Color fog);
  uint32_t VertexColour(uint32_t vertex, int32_t level, bool border) const;
  void PaintAveraged(Z_Terrain& terrain, const uint32_t* bits, int32_t step);
  void PaintUnaveraged(Z_Terrain& terrain, const uint32_t* bits);
  void PaintWater(Z_Color fog);
  void PaintFlat(Z_Color fog);

  Z_Terrain* terrain_ = nullptr;
  const World* world_ = nullptr;
  uint8_t setUp_ = 0, enabled_ = 0, exploredTracking_ = 0, keepSight_ = 0;
  uint8_t terrainAveraging_ = 1, objectAveraging_ = 1;
  int32_t nextSlot_ = 0;
  uint32_t vertsX_ = 0, vertsY_ = 0, count_ = 0, words_ = 0;
  float spacing_ = 0.0f, mapWidth_ = 0.0f, mapHeight_ = 0.0f;
  float floor_ = 0.3f, aboveFloor_ = 0.7f;
  uint32_t fogColour_ = 0;
  Z_Color unexploredColour_{0xFF000000u};
  uint8_t buildingsDirty_[kPlayerCount] = {};
  uint8_t stationaryDirty_[kPlayerCount] = {};
  std::vector<uint32_t> bitmaps_[kPlayerCount];  // kBitmapCount x words_ each, empty when inactive
  std::vector<uint8_t> current_, next_;
  std::vector<uint32_t> explored_;
  uint8_t share_[kPlayerCount][kPlayerCount] = {};
  SightTemplate template_;
  Z_List<Unit> allUnits_;
  Z_List<Building> allBuildings_;
  Z_List<GameObjectBase> allObjects_;
  Z_List<Unit> playerUnits_[kPlayerCount];
  Z_List<GameObjectBase> playerObjects_[kPlayerCount];
  Z_List<Building> playerBuildings_[kPlayerCount];
  std::vector<RevealArea> reveals_[kPlayerCount];
  std::vector<Unit*> revealedUnits_[kPlayerCount];
  uint32_t revealedCursor_[kPlayerCount] = {};
  std::vector<int32_t> lastComputed_;
  std::vector<uint8_t> rowFlags_, columnCounts_;
  uint8_t smoothed_[10 * 256] = {};  // a frame's smoothed level by 3 x 3 count and stored byte
  uint32_t seenColours_[255] = {}, unexploredColours_[255] = {}, borderColour_ = 0;
};
