#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Z_List.h"
#include "foundation/Z_Vector.h"
#include "scene/ObjectHandle.h"

class AIPlayer;
class Building;
class Unit;

// One record of the computer player's map: a region of the walkers' region
// graph (kind 0) or a cell of a walkable object surface's grid (kind 1), with
// the census counted into it and the threat made from the counts.
struct AIRegionRecord {
  static constexpr int32_t kRegion = 0;
  static constexpr int32_t kSurfaceCell = 1;
  static constexpr uint32_t kMaxCellNeighbours = 8;
  static constexpr uint32_t kBlank = 0xFFFF;

  // What the census counts for one side (enemies, or everyone else).
  struct Side {
    float attack = 0.0f;
    float defence = 0.0f;
    uint32_t units = 0;
    uint32_t buildings = 0;
    uint32_t healers = 0;
    uint32_t hidden = 0;
    uint32_t spare = 0;
    uint32_t specialWeapon = 0;
    uint32_t specialType = 0;
    uint32_t workers = 0;
  };

  int32_t kind = kRegion;
  int32_t index = -1;
  uint8_t hasPosition = 0;
  float size = 0.0f;
  Z_Vector position{0.0f, 0.0f, 0.0f, 1.0f};
  uint32_t id = kBlank;  // region id, or the surface object's handle
  int32_t column = 0, row = 0;
  uint32_t neighbourCount = 0;
  // Regions: the neighbours' ids (into the analysis's id table).
  const uint32_t* neighbourIds = nullptr;
  // Surface cells: the neighbouring cells of the same grid.
  int32_t neighbourColumns[kMaxCellNeighbours] = {};
  int32_t neighbourRows[kMaxCellNeighbours] = {};
  Side enemy;
  Side friendly;
  float threat = 0.0f;
};

// A cluster of ore and food sources where a base can stand. Its index, in
// creation order, is the base id of a base built there.
struct AIResourceSite {
  Z_Vector position{0.0f, 0.0f, 0.0f, 1.0f};
  AIRegionRecord* region = nullptr;
  int32_t index = -1;
  uint32_t oreSourceCount = 0;
  uint32_t foodSourceCount = 0;
  float oreCapacity = 0.0f;
  float foodCapacity = 0.0f;
  float oreAmount = 0.0f;
  float foodAmount = 0.0f;
  std::vector<ObjectHandle> oreSources;
  std::vector<ObjectHandle> foodSources;
};

// Hot regions close together, hottest member first.
struct AIThreatCluster {
  Z_Vector centre{0.0f, 0.0f, 0.0f, 1.0f};
  std::vector<AIRegionRecord*> members;
  float threat = 0.0f;
};

// A place of power as the computer player follows it: on an object or (with
// no object) on a building, its current holder and the kind of bonus the
// player rates best among the places its carrier holds.
struct AIPlaceOfPowerEntry {
  ObjectHandle object = object_handle::kNone;
  ObjectHandle building = object_handle::kNone;
  int32_t controller = -1;
  int32_t bestBonusKind = -1;
};

// What a saved game keeps of the analysis: records and sites are named by
// index, places of power by their carriers' handles.
struct AIMapAnalysisStored {
  struct Cluster {
    Z_Vector centre{0.0f, 0.0f, 0.0f, 1.0f};
    std::vector<int32_t> members;  // record indices, hottest first
    float threat = 0.0f;
  };
  struct Site {
    AIResourceSite site;      // its region pointer is not read
    int32_t regionIndex = -1; // -1: none
  };
  int32_t playerIndex = -1;
  int32_t cursor = 0;
  uint8_t refreshed = 0;
  std::vector<Cluster> previousClusters;
  std::vector<Cluster> currentClusters;
  std::vector<Site> sites;
  std::vector<AIPlaceOfPowerEntry> placesOfPower;
};

// The computer player's picture of the map. One record per region of the
// walkers' region graph and per cell of every walkable object surface; a
// census (fed by the manager) counts who stands where, a round robin over
// groups of records turns the counts into threat, and once per cycle the hot
// regions are clustered and the hottest reported to the player as its attack
// target. Beside the records: the resource sites and the places of power.
// Lockstep: everything runs in the tick, in list order, with the engine's
// list sort.
class AIMapAnalysis {
 public:
  static constexpr uint32_t kGroupSize = 64;
  static constexpr uint32_t kMaxGroups = 10;
  // More records than this is no map we can hold: Init fails.
  static constexpr uint64_t kMaxRecords = 1u << 22;
  static constexpr float kClusterThreshold = 2.0f;
  static constexpr float kClusterRadiusSquared = 900.0f;
  static constexpr float kSiteRadiusSquared = 1600.0f;
  static constexpr float kBaseRadiusSquared = 10000.0f;
  static constexpr uint32_t kFirstPlaceOfPowerVersion = 2;

  AIMapAnalysis();
  ~AIMapAnalysis();
  AIMapAnalysis(const AIMapAnalysis&) = delete;
  AIMapAnalysis& operator=(const AIMapAnalysis&) = delete;

  // Builds the records, groups, sites and places of power for the loaded
  // map; false (everything freed) when the records cannot be had.
  bool Init(AIPlayer& owner);
  // Frees the records, groups and every list; counts, cursor and refreshed 0.
  void Reset();
  // One step of the round robin (the first refreshes every group), the
  // clusters once per cycle, the sites' amounts and the holders.
  void Update();

  // ---- census ----
  void BeginCensus();
  void CountUnit(const Unit& unit, float attack, float defence);
  void CountBuilding(const Building& building, float attack, float defence);

  // ---- queries (null: none) ----
  AIRegionRecord* GetRecordAt(const Z_Vector& point);
  AIRegionRecord* GetRecordOfUnit(const Unit& unit);
  AIRegionRecord* GetRecordOfBuilding(const Building& building);
  AIRegionRecord* GetRecord(int32_t index);
  // The region record of that region id; null at or past the region count.
  AIRegionRecord* GetRegionRecord(uint32_t regionId);
  // The record of a surface's cell (the surface object's handle).
  AIRegionRecord* GetSurfaceCell(uint32_t surfaceHandle, int32_t column, int32_t row);
  AIResourceSite* FindNearestSite(const Z_Vector& point);
  AIResourceSite* FindNearestSiteWithOre(const Z_Vector& point);
  AIResourceSite* GetSite(int32_t index);
  AIPlaceOfPowerEntry* FindNearestPlaceOfPower(const Z_Vector& point);
  AIPlaceOfPowerEntry* FindPlaceOfPowerOfBuilding(ObjectHandle building);
  AIPlaceOfPowerEntry* FindPlaceOfPowerOfObject(ObjectHandle object);
  int32_t CountAlliedPlacesOfPower() const;
  int32_t CountFreePlacesOfPower() const;
  float TotalOreInWorld() const;
  float TotalFoodInWorld() const;

  // ---- steps, for the player and the tests ----
  void RefreshGroup(uint32_t group);
  void BuildResourceSites();
  void RefreshSiteAmounts();
  // Lists every place of power of the world whose carrier is not listed yet
  // (Init; the battle load again once the map's places exist).
  void ListPlacesOfPower();
  void RefreshControllers();
  // The battle load's step once the map's places of power exist: a fresh
  // level lists them with their holders; a restored player whose saved game
  // held its list keeps that list as saved (places made since it last looked
  // stay unknown to it, as they were in the running game); an older saved
  // game without the list has it listed again.
  void PlacesOfPowerReady(bool restored);
  // Set by a saved game's restore that brought the list back.
  uint8_t placesOfPowerRestored = 0;
  void BuildThreatClusters();
  void ReportThreatFocus();
  float RateBonusKind(int32_t kind) const;
  int32_t BestBonusKindOfObject(ObjectHandle object) const;
  int32_t BestBonusKindOfBuilding(ObjectHandle building) const;

  // The cells around (column, row) on a grid of columns x rows, as (column,
  // row) pairs: the column before (rows before, same, after), the same column
  // (before, after), the column after (before, same, after), those inside.
  static uint32_t CellNeighbours(uint32_t columns, uint32_t rows, int32_t column, int32_t row,
                                 int32_t (&outColumns)[AIRegionRecord::kMaxCellNeighbours],
                                 int32_t (&outRows)[AIRegionRecord::kMaxCellNeighbours]);

  // ---- saved games ----
  void Store(AIMapAnalysisStored& out) const;
  // Reset, Init for the loaded map, then the stored values. A cursor outside
  // the groups, another player, or a cluster, site or entry naming a record,
  // site or carrier the rebuilt analysis lacks fails (the analysis is then
  // reset); below format version 2 the places of power Init built stay.
  // The player's home region and site, attack region and latest enemy region
  // are cleared (they named the old records); its bases are its own to
  // restore.
  bool Restore(AIPlayer& owner, const AIMapAnalysisStored& stored, uint32_t formatVersion);

  // ---- read-outs ----
  AIPlayer* Owner() const { return owner_; }
  uint32_t RegionCount() const { return regionCount_; }
  uint32_t SurfaceCellCount() const { return surfaceCellCount_; }
  uint32_t RecordCount() const { return recordCount_; }
  uint32_t GroupCount() const { return groupCount_; }
  uint32_t GroupSize() const { return groupSize_; }
  // Records in group g (the last may hold fewer).
  uint32_t GroupLength(uint32_t g) const;
  AIRegionRecord* GroupRecord(uint32_t g, uint32_t i) const;
  int32_t Cursor() const { return cursor_; }
  uint8_t Refreshed() const { return refreshed_; }
  Z_List<AIRegionRecord>& RecordList() { return recordList_; }
  const std::vector<AIThreatCluster>& CurrentClusters() const { return currentClusters_; }
  const std::vector<AIThreatCluster>& PreviousClusters() const { return previousClusters_; }
  const std::vector<AIResourceSite>& Sites() const { return sites_; }
  std::vector<AIPlaceOfPowerEntry>& PlacesOfPower() { return placesOfPower_; }
  const std::vector<AIPlaceOfPowerEntry>& PlacesOfPower() const { return placesOfPower_; }
  // The state every machine must agree on.
  uint64_t StateHash() const;

  // Census tallies: censuses begun, and the units and buildings handed to
  // the last one (counted into a record or not).
  uint32_t censuses = 0;
  uint32_t unitsCounted = 0;
  uint32_t buildingsCounted = 0;

 private:
  struct SurfaceGrid {
    uint32_t setId = 0;
    uint32_t handle = AIRegionRecord::kBlank;
    uint32_t first = 0;  // index of its first cell record in the cell array
    uint32_t columns = 0, rows = 0;
    float originX = 0.0f, originY = 0.0f;
    float cellWidth = 0.0f, cellDepth = 0.0f;
  };

  bool BuildRegions();
  bool BuildSurfaceCells();
  bool BuildGroups();
  AIRegionRecord* CellAt(const SurfaceGrid& grid, float x, float y);
  bool IsEnemy(int32_t player) const;
  void Count(AIRegionRecord& record, bool enemy, float attack, float defence, const Unit* unit);
  void SortRecordsByThreat();
  bool RestoreCluster(const AIMapAnalysisStored::Cluster& in, AIThreatCluster& out);

  AIPlayer* owner_ = nullptr;
  uint32_t regionCount_ = 0;
  AIRegionRecord* regions_ = nullptr;
  uint32_t* neighbourIds_ = nullptr;
  uint32_t surfaceCellCount_ = 0;
  AIRegionRecord* surfaceCells_ = nullptr;
  std::vector<SurfaceGrid> surfaces_;
  uint32_t recordCount_ = 0;
  Z_List<AIRegionRecord> recordList_;
  uint32_t groupCount_ = 0;
  uint32_t groupSize_ = 0;
  int32_t cursor_ = 0;
  // The records in the order they were dealt to the groups.
  AIRegionRecord** groups_ = nullptr;
  // The record sort's scratch, room for every record.
  void* sortEntries_ = nullptr;
  uint32_t* sortPositions_ = nullptr;
  uint32_t* sortFrom_ = nullptr;
  void** sortNodes_ = nullptr;
  // The order the last sort found for its keys (the sort's memo): a cycle
  // whose threats did not move sorts without comparing.
  uint32_t* sortMemoKeys_ = nullptr;
  void* sortMemoSorted_ = nullptr;
  uint32_t sortMemoCount_ = 0;
  // Who the census counts as an enemy, by player index (set as it begins).
  uint8_t enemyOf_[16] = {};
  uint8_t refreshed_ = 0;
  std::vector<AIThreatCluster> previousClusters_;
  std::vector<AIThreatCluster> currentClusters_;
  std::vector<AIResourceSite> sites_;
  std::vector<AIPlaceOfPowerEntry> placesOfPower_;
};
