#pragma once
// The records of block 13 as plain values: what the parse walk reads and the
// restore puts in place. Shared by the block's record files only.
#include <cstdint>
#include <vector>

#include "buildings/FlammableObject.h"
#include "foundation/Z_Vector.h"
#include "scene/SceneObject.h"

class Building;
class BuildingWeapon;
class Catapult;
class GhostBuilding;
class ProductionQueue;
class VisualBuilding;
class Z_ByteReader;
class Z_ByteWriter;

namespace saved_buildings {

constexpr uint32_t kNone = 0xFFFFFFFFu;

// The version words of the version table and this program's versions.
constexpr uint32_t kBuildingWord = 80, kBuildingVersion = 6;
constexpr uint32_t kEntryWord = 86, kEntryVersion = 2;
constexpr uint32_t kGhostWord = 87, kGhostVersion = 2;
constexpr uint32_t kCatapultWord = 89, kCatapultVersion = 2;
constexpr uint32_t kCatapultManagerWord = 90, kCatapultManagerVersion = 2;
constexpr uint32_t kVisualWord = 91, kVisualVersion = 2;
// The word of the file, 0 (a table without it) read as version 1.
uint32_t Version(uint32_t word);

// Names the failed check for the load's message; always false.
bool Fail(const char* check);
// A list of u32: a count no larger than max and within the bytes left.
bool ReadList(Z_ByteReader& in, uint32_t max, std::vector<uint32_t>& out, const char* tooMany);
void WriteList(Z_ByteWriter& out, const std::vector<uint32_t>& list);
// -1, or a handle of the kind whose slot lies inside its pool.
bool HandleOfKind(uint32_t handle, uint32_t kind);
// -1, or a handle of any kind with a lookup whose slot lies inside its pool.
bool AnyHandle(uint32_t handle);
// The stored model state: read into a scratch instance to check it; the
// bytes are kept for the restore.
bool ReadModel(Z_ByteReader& in, std::vector<uint8_t>& bytes, const char* check);
bool WriteModel(Z_ByteWriter& out, const Z_ModelInstance* model);
// Whether saved games keep the ground decals (their block is registered):
// only then are the decal handles of catapults, ghosts and visuals stored
// and taken back; otherwise they are written as none and the restore makes
// the decals afresh.
bool DecalsKept();
// A stored decal handle the restored decal pool holds, else none.
uint32_t KeptDecal(uint32_t handle);
uint32_t Bits(float f);
float Float(uint32_t bits);

struct Weapon {
  uint32_t id = 0;
  int32_t type = -1;
  uint32_t building = kNone;
  uint32_t idleTurn = 0;
  uint32_t forced = kNone, current = kNone;
  uint8_t firing = 0;
  float aimX = 0, aimY = -1, facingX = 0, facingY = -1;
  uint32_t lastShot = 0, lastTurn = 0;
};

struct CatapultRec {
  uint32_t id = 0, building = kNone, fireTime = 0, readinessStart = 0;
  Z_Vector target{0, 0, 0, 1};
  uint8_t flags[5] = {};
  uint32_t phase1Start = 0;
  uint8_t markerShown = 0;
  uint32_t flightWaitStart = 0, phase2Start = 0, lastMedium = 0;
  uint32_t lastLight = 0;
  int32_t medium = 0, light = 0, heavy = 0, shooter = -1;
  uint32_t cueStart = 0;
  int32_t readiness = -1, phase = -1;
  uint32_t decal = kNone;
  bool hasShot = false;
  uint32_t shot = 0;
  uint32_t aimHash = 0;
};
struct Catapults {
  uint8_t cinematic = 0, slowMotion = 0, noWait = 0;
  bool hasNoWait = false;
  std::vector<CatapultRec> records;
};

struct Ghost {
  uint32_t handle = kNone;
  SceneObject::Record scene;
  int32_t type = -1, player = -1, site = -1, state = -1;
  std::vector<uint8_t> model;
  uint32_t decal = kNone;
  int32_t flashCount = 0;
  uint32_t flashColour = 0xFFFFFFFFu, flashPeriod = 0, flashStart = 0;
  float flashIntensity = 0, flashStrength = 0;
  uint32_t fadeStart = 0, waitingSince = 0;
};
struct Ghosts {
  std::vector<Ghost> ghosts;
  std::vector<uint32_t> lists[2];
};

struct QueueEntry {
  int32_t kind = 0, id = -1;
  uint32_t food = 0, ore = 0, power = 0;
};
struct Queue {
  uint8_t running = 0;
  uint32_t start = 0, buildTime = 1, current = 0;
  std::vector<QueueEntry> entries;  // at most 7
  QueueEntry last;
};

struct RallyPoint {
  Z_Vector at{0, 0, 0, 1};
  uint8_t a = 0, b = 0;
  uint32_t target = kNone;
  // A version-1 point: its height comes from the terrain at the restore.
  bool heightFromTerrain = false;
};
struct WorkSlot {
  Z_Vector at{0, 0, 0, 1};
  uint32_t occupant = kNone;
};

struct BuildingRec {
  uint32_t handle = kNone;
  FlammableObject::Record base;
  int32_t type = -1, state = 0;
  uint32_t stateTime = 0, updateTime = 0;
  int32_t owner = 0;
  float startHitPoints = 0, hitPoints = 0;
  std::vector<uint8_t> model;
  std::vector<uint32_t> garrison, inside;
  uint32_t lastProduction = 0, linkedObject = kNone;
  bool hasCatapult = false;
  int32_t catapult = -1;
  std::vector<uint32_t> techniques, gear;
  int32_t localGroup = -1, group = -1;
  std::vector<WorkSlot> slots;
  uint8_t hovered = 0, selected = 0;
  int32_t requested = 0;
  std::vector<RallyPoint> rally;
  uint32_t region = 0xFFFF;
  std::vector<uint32_t> attackersA;
  uint8_t updateTimeSet = 0;
  int32_t obstacle = -1;
  SceneObject::Record obstaclePlacement;
  uint32_t targets[2] = {kNone, kNone};
  uint8_t invulnerable = 0;
  int32_t shown = 0, animation = -1, damageLevel = -1;
  Queue queue;
  std::vector<uint32_t> weapons, workers, attackersB, upgrades;
  float sightMultiplier = 1, hitPointMultiplier = 1;
  int32_t weaponOverride = -1, groupTag = -1, firstOwner = -1;
  uint32_t created = 0;
};
struct Manager {
  std::vector<BuildingRec> buildings;
  uint32_t word = 0;
  uint8_t perType[41] = {};
  uint32_t perPlayer[10][41] = {};
  uint8_t damageEnabled = 1;
  float largestFigure = 0, rate = 0;
  uint32_t rateTime = 0;
};

struct Visual {
  uint32_t handle = kNone;
  SceneObject::Record scene;
  int32_t type = -1, owner = -1, state = -1;
  uint32_t building = kNone;
  std::vector<uint8_t> model;
  uint32_t decals[2] = {kNone, kNone};
  uint8_t shown = 0, ownerChanged = 0, decalsDropped = 0;
  uint32_t fadeInStart = 0;
  int32_t flashCount = 0;
  uint8_t fadingIn = 0, fadeInAtFirstSight = 0;
  uint32_t flashColour = 0xFFFFFFFFu, flashPeriod = 0, flashStart = 0;
  float flashIntensity = 1, flashStrength = 1, alpha = 1;
};
struct Visuals {
  std::vector<Visual> visuals;
  std::vector<uint32_t> lists[2];
  uint8_t flag = 0;
};

struct Block {
  std::vector<Weapon> weapons;
  Catapults catapults;
  Ghosts ghosts;
  Manager manager;
  Visuals visuals;
};

// The record walks, one file each.
void WriteWeapons(Z_ByteWriter& out);
bool ParseWeapons(Z_ByteReader& in, std::vector<Weapon>& out);
bool RestoreWeapons(const std::vector<Weapon>& weapons);
void WeaponsAfterLoad();

void WriteCatapults(Z_ByteWriter& out);
bool ParseCatapults(Z_ByteReader& in, Catapults& out);
bool RestoreCatapults(const Catapults& c);

void WriteGhosts(Z_ByteWriter& out);
bool ParseGhosts(Z_ByteReader& in, Ghosts& out);
bool RestoreGhosts(const Ghosts& g);

void WriteManager(Z_ByteWriter& out);
bool ParseManager(Z_ByteReader& in, Manager& out);
// The buildings into their slots; the weapons and catapults restored before
// are tied to them here.
bool RestoreManager(const Manager& m, const Block& block);

void WriteVisuals(Z_ByteWriter& out);
bool ParseVisuals(Z_ByteReader& in, Visuals& out);
bool RestoreVisuals(const Visuals& v);

}  // namespace saved_buildings

// The fields of the building classes that their saved-game records hold.
struct SavedBuildingAccess {
  static void Write(const Building& b, Z_ByteWriter& out);
  static bool Restore(Building& b, const saved_buildings::BuildingRec& r);
  static void WriteQueue(const ProductionQueue& q, Z_ByteWriter& out);
  static void RestoreQueue(ProductionQueue& q, const saved_buildings::Queue& r);
  static void WriteWeapon(const BuildingWeapon& w, Z_ByteWriter& out);
  static void RestoreWeapon(BuildingWeapon& w, const saved_buildings::Weapon& r);
  static void WeaponAfterLoad(BuildingWeapon& w);
  static void WriteGhost(const GhostBuilding& g, Z_ByteWriter& out);
  static bool RestoreGhost(GhostBuilding& g, const saved_buildings::Ghost& r, uint32_t now);
  static void WriteVisual(const VisualBuilding& v, Z_ByteWriter& out);
  static bool RestoreVisual(VisualBuilding& v, Building* building, const saved_buildings::Visual& r, uint32_t now);
  static void AddWeapon(Building& b, BuildingWeapon* w);
  static int32_t ConstructionLook(const Building& b);
  static void SetConstructionLook(Building& b, int32_t look);
};
