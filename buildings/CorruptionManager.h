#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Z_Random.h"
#include "scene/ObjectHandle.h"

class Building;
class Z_ByteReader;
class Z_ByteWriter;

// Corrupted ground: epicentres that spread from buildings, objects or points,
// over one 32-bit word per terrain vertex.
//
// Cell word, from the lowest bit: 0 shown corrupted (the local player's
// picture), 1 corrupted (the simulation's truth), 2..11 the holding
// epicentre's id, 12..19 the shown strength (0..255), 20..29 the holding
// cleansing wave's id, 30 settled (the vertex's alpha has reached what its
// shown strength asks, so the look skips it). Bits 1..11 are simulation state
// and the same on every machine; the rest follow the local player's sight and
// the frame time.
namespace corruption_cell {
constexpr uint32_t kShown = 1u << 0;
constexpr uint32_t kCorrupted = 1u << 1;
constexpr uint32_t kSimulationMask = 0xFFEu;  // bits 1..11
constexpr uint32_t kSettled = 1u << 30;
inline uint32_t Epicentre(uint32_t w) { return (w >> 2) & 0x3FFu; }
inline uint32_t Strength(uint32_t w) { return (w >> 12) & 0xFFu; }
inline uint32_t Wave(uint32_t w) { return (w >> 20) & 0x3FFu; }
// Each change but the same value unsettles the vertex's look.
inline uint32_t Changed(uint32_t before, uint32_t after) { return after == before ? before : after & ~kSettled; }
inline uint32_t WithEpicentre(uint32_t w, uint32_t id) {
  return Changed(w, (w & ~(0x3FFu << 2)) | ((id & 0x3FFu) << 2));
}
inline uint32_t WithStrength(uint32_t w, uint32_t s) { return Changed(w, (w & ~(0xFFu << 12)) | ((s & 0xFFu) << 12)); }
inline uint32_t WithWave(uint32_t w, uint32_t id) { return Changed(w, (w & ~(0x3FFu << 20)) | ((id & 0x3FFu) << 20)); }
}  // namespace corruption_cell

// The ground the grid covers: the terrain's vertex grid (vertex (c, r) stands
// at (c × cellSize, r × cellSize)) and its vertex alphas, which only the look
// writes.
struct CorruptionGround {
  uint32_t columns = 0, rows = 0;
  float cellSize = 0.0f;
  void* terrain = nullptr;
  float (*getAlpha)(void* terrain, uint32_t index) = nullptr;
  void (*setAlpha)(void* terrain, uint32_t index, float alpha) = nullptr;
};

// What the corruption needs of the world above the buildings. Each may be
// null: no object sources, no corruptible objects, nothing seen, no effects.
struct CorruptionEpicentre;
struct CorruptionServices {
  // An object source: false once it is dead, removed or gone; else its owner
  // (-1 none).
  bool (*objectSource)(ObjectHandle object, int32_t& owner) = nullptr;
  // Sets the alive, active corruptible objects whose centre lies within the
  // radius of (x, y) corrupted or not.
  void (*setObjectsCorrupted)(float x, float y, float radius, bool corrupted) = nullptr;
  // Whether the local player sees the terrain vertex (column, row).
  bool (*isVertexSeen)(uint32_t column, uint32_t row) = nullptr;
  // The circle and sparkle effect: created at a world point (0 when the pool
  // is full), moved, asked whether it ended, released.
  uint32_t (*createEffect)(float x, float y) = nullptr;
  void (*moveEffect)(uint32_t effect, float x, float y) = nullptr;
  bool (*effectEnded)(uint32_t effect) = nullptr;
  void (*releaseEffect)(uint32_t effect) = nullptr;
  // The display generator's draw in [0, 1): presentation only.
  float (*displayRandom)() = nullptr;
  // Told when an epicentre starts (state 0 or 1) and when it has finished (3).
  void (*epicentreChanged)(const CorruptionEpicentre& epicentre) = nullptr;
};

struct CorruptionEffectSlot {
  uint32_t effect = 0;
  float centreX = 0.0f, centreY = 0.0f;
  float angle = 0.0f, radius = 0.0f;
  uint8_t moving = 0;
};

struct CorruptionEpicentre {
  static constexpr int32_t kFree = -1, kGrowing = 0, kFull = 1, kShrinking = 2, kFinished = 3;
  static constexpr int32_t kEffectSlots = 64;
  int32_t id = 0;
  float centreX = 0.0f, centreY = 0.0f;
  uint32_t lastLookUpdate = 0, lastUpdate = 0, created = 0, shrinkStart = 0;
  float radius = 0.0f;
  float innerStrength = 0.0f, maxRadius = 0.0f, outerStrength = 0.0f;
  float coverage = 0.0f;
  int32_t held = 0;
  ObjectHandle sourceBuilding = object_handle::kNone;
  ObjectHandle sourceObject = object_handle::kNone;
  CorruptionEffectSlot effects[kEffectSlots];
  int32_t state = kFree;
};

struct CorruptionCleanse {
  int32_t id = 0;
  float centreX = 0.0f, centreY = 0.0f;
  uint8_t active = 0, done = 0;
  uint32_t start = 0, lastUpdate = 0;
  float radius = 16.0f;
};

class CorruptionManager {
 public:
  static constexpr int32_t kPoolSize = 1000;
  static constexpr float kMaxRadius = 16.0f;
  static constexpr uint32_t kGrowMs = 10000, kShrinkMs = 2000;

  static CorruptionServices& Services();

  // Allocates the zeroed grid for the ground and both pools; false without a
  // ground or when the grid cannot be allocated (nothing is kept then).
  static bool Create(const CorruptionGround& ground);
  // Frees everything.
  static void Clear();
  // Returns every epicentre and wave to its pool and zeroes the grid.
  static void LevelReset();
  static bool IsCreated();
  // The battle's shared seed, for the circle effects' angle offsets.
  static void Seed(uint32_t seed);

  // Starts an epicentre at a world point; null when the pool is full, the
  // grid does not exist or the point is not finite.
  static CorruptionEpicentre* CreateEpicentre(float x, float y, bool full, uint32_t now);
  // An epicentre following a building or an object, centred on it.
  static CorruptionEpicentre* SetBuildingCorruption(const Building& building, bool full, uint32_t now);
  static CorruptionEpicentre* SetObjectCorruption(ObjectHandle object, float x, float y, bool full, uint32_t now);
  // Every growing or full epicentre of the source starts shrinking: its ground
  // stops counting at once (the source link is dropped).
  static void ShrinkEpicentresOfBuilding(ObjectHandle building, uint32_t now);
  static void ShrinkEpicentresOfObject(ObjectHandle object, uint32_t now);

  static bool IsCellCorrupted(uint32_t column, uint32_t row);
  static bool IsCellCorruptedByIndex(uint32_t index);
  // The local picture at a world point (its nearest vertex).
  static bool IsShownCorruptedAt(float x, float y);
  // Cells held by the player's sources (0 outside 0..9).
  static int32_t CountCorruptedCellsOfPlayer(int32_t player);

  // The simulation tick, and the look every frame.
  static void Update(uint32_t now);
  static void UpdateAll(uint32_t now);

  // ---- inspection (tests, digests, saved games) ----
  static uint32_t Columns();
  static uint32_t Rows();
  static uint32_t Word(uint32_t column, uint32_t row);
  // A hash of the grid's simulation bits and the active epicentres' states,
  // radii and held counts, in list order.
  static uint64_t SimulationHash();
  static CorruptionEpicentre* FindEpicentre(int32_t id);
  static int32_t ActiveEpicentreCount();
  static int32_t ActiveWaveCount();
  static const CorruptionCleanse* FindWave(int32_t id);

  // ---- saved games: the corruption record ----
  // The grid's words, the active epicentres (14 words, the two sources, the
  // ring effects, the state) and the active cleansing waves, in list order.
  // The ring effects are the epicentre's circle and sparkle effects: a type
  // id (-1 none), the effect's point, the circle's centre, angle and radius
  // and the moving byte.
  static constexpr int32_t kRingEffectType = 393;
  static constexpr uint32_t kEpicentreWords = 14;
  static constexpr uint64_t kSavedEpicentreBytes = 68, kSavedRingBytes = 29, kSavedWaveBytes = 26;
  struct SavedRing {
    int32_t type = -1;
    float x = 0, y = 0;
    CorruptionEffectSlot slot;  // its effect unused
  };
  struct SavedEpicentre {
    CorruptionEpicentre fields;  // its effect slots unused
    uint32_t spareWord = 0;
    std::vector<SavedRing> rings;  // at most kEffectSlots; the rest clear
  };
  struct Saved {
    std::vector<uint32_t> grid;
    std::vector<SavedEpicentre> epicentres;  // the unused ones (state -1) left out
    std::vector<CorruptionCleanse> waves;    // one per id; surplus records dropped
  };
  static void Save(Z_ByteWriter& out);
  // Reads the record with ringCapacity ring effects per epicentre. Fails on
  // a short read, a count beyond the bytes left, a value that is not finite,
  // an epicentre id outside 1..1000 or twice, a state outside -1..2 or a wave
  // id outside 1..1000; fail names the check when given.
  static bool Parse(Z_ByteReader& in, uint32_t ringCapacity, Saved& saved, void (*fail)(const char*) = nullptr);
  // The manager cleared for the world, then the record: epicentres and waves
  // take the records of their own ids (the grid's words name them), ring
  // effects are made again. False (nothing changed) when the grid is not the
  // size of the stored one.
  static bool Restore(const Saved& saved);
  // The pools' ids in list order, and the free lists put in a stored order
  // (false when the ids are not exactly the free ones).
  static uint32_t EpicentreIds(bool active, uint32_t* out, uint32_t capacity);
  static uint32_t WaveIds(bool active, uint32_t* out, uint32_t capacity);
  static bool OrderFreeEpicentres(const uint32_t* ids, uint32_t count);
  static bool OrderFreeWaves(const uint32_t* ids, uint32_t count);
  // The simulation generator of the circle effects' angle offsets.
  static Z_Random& OffsetRandom();
};
