/*
 * Spreads corruption over the map's vertices and withdraws it again, with one 32-bit word per
 * vertex holding the owning epicentre, the cleansing wave and the shown look. Update is the
 * simulation step: it ages the epicentres and claims or releases their vertices. UpdateAll is the
 * display step: it eases the terrain's alpha toward the shown strength, places effects and runs
 * the waves. An epicentre that finishes shrinking gives up its vertices and starts a wave, which
 * fades them back to clear ground. Create must succeed first, and Save, Parse and Restore carry
 * the state through a saved game.
 */
#include "buildings/CorruptionManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "buildings/Building.h"
#include "foundation/Z_AxisBox.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/SineTable.h"
#include "scene/HandleLookups.h"

namespace {

namespace cell = corruption_cell;

constexpr float kCorruptionPi = 3.14159265358979323846f;
// A vertex's alpha aims at 1 minus its strength, so 0.8 leads to an alpha of 0.2 and 0.4 to 0.6.
constexpr float kInnerStrength = 0.8f, kOuterStrength = 0.4f;
// At these rates growth takes 10,000 ms, a full change of look 1,000 ms and a full cleansing 5,000
// ms.
constexpr float kGrowRate = 0.0001f;    // growth fraction per ms
constexpr float kLookRate = 0.001f;     // alpha per ms while an epicentre shows
constexpr float kCleanseRate = 0.0002f; // alpha per ms of a cleansing wave
constexpr uint32_t kMaxSparkles = 8;
// The largest grid we allocate: far beyond any map, small enough to fail
// cleanly on a bad size.
constexpr uint64_t kMaxWords = uint64_t(1) << 26;

// The grid is stored row by row: the word of a vertex is at row * columns + column. Ids start at 1
// and a record sits at index id - 1, which leaves 0 in a word to mean that no epicentre or wave
// holds the vertex.
struct State {
  CorruptionGround ground;
  std::unique_ptr<uint32_t[]> grid;
  CorruptionEpicentre epicentres[CorruptionManager::kPoolSize];
  CorruptionCleanse waves[CorruptionManager::kPoolSize];
  // Ids in list order (the active lists) and the ids still free (taken from
  // the back, so id 1 is handed out first).
  std::vector<int32_t> activeEpicentres, freeEpicentres, activeWaves, freeWaves;
  Z_Random offsets;  // the circle effects' angle offsets, drawn by the simulation
  bool created = false;
  // Records taken since the pools were last reset (the others still hold
  // their reset state), and whether every record has been reset once.
  bool epicentreTaken[CorruptionManager::kPoolSize] = {};
  bool waveTaken[CorruptionManager::kPoolSize] = {};
  bool recordsReset = false;
};

State& S() {
  // Made on first use and not deleted, so it stays valid while other static objects are torn down.
  static State* s = new State();
  return *s;
}

CorruptionServices g_corruptionServices;

// Puts every id back on the free lists. Effect handles in the records are overwritten, not
// released, so callers release the effects first. Clear leaves the taken flags set, which is how
// the reset in the next Create still finds the records used before.
void ResetPools(State& s) {
  s.activeEpicentres.clear();
  s.activeWaves.clear();
  s.freeEpicentres.clear();
  s.freeWaves.clear();
  // Only the records taken since the last reset: the rest are as it left them.
  for (int32_t id = CorruptionManager::kPoolSize; id >= 1; --id) {
    s.freeEpicentres.push_back(id);
    s.freeWaves.push_back(id);
    if (!s.recordsReset || s.epicentreTaken[id - 1]) {
      CorruptionEpicentre& e = s.epicentres[id - 1];
      e = CorruptionEpicentre();
      // The fresh record has lost its id, and the id is what marks its vertices in the grid.
      e.id = id;
    }
    if (!s.recordsReset || s.waveTaken[id - 1]) {
      CorruptionCleanse& w = s.waves[id - 1];
      w = CorruptionCleanse();
      w.id = id;
    }
  }
  std::memset(s.epicentreTaken, 0, sizeof s.epicentreTaken);
  std::memset(s.waveTaken, 0, sizeof s.waveTaken);
  s.recordsReset = true;
}

// The vertex range of the square centre ± half, clamped to the grid; false
// when nothing of it lies on the grid.
bool VertexRange(const State& s, float cx, float cy, float half, uint32_t& c0, uint32_t& c1, uint32_t& r0,
                 uint32_t& r1) {
  const CorruptionGround& g = s.ground;
  // Written as a negated comparison so that a NaN cell size is refused too.
  if (!(g.cellSize > 0.0f) || g.columns == 0 || g.rows == 0) return false;
  auto range = [&](float centre, uint32_t count, uint32_t& lo, uint32_t& hi) {
    // Rounds inward to the vertices inside the span, both ends included: with cell size 2, centre
    // 10 and half 5, ceil(2.5) to floor(7.5) gives vertices 3 to 7.
    float a = std::ceil((centre - half) / g.cellSize);
    float b = std::floor((centre + half) / g.cellSize);
    const float last = static_cast<float>(count - 1);
    // Spans wholly off the grid are refused before clamping, so the casts below only see values
    // from 0 to the last vertex.
    if (!(a <= b) || b < 0.0f || a > last) return false;  // also NaN
    if (a < 0.0f) a = 0.0f;
    if (b > last) b = last;
    lo = static_cast<uint32_t>(a);
    hi = static_cast<uint32_t>(b);
    return true;
  };
  // The four bounds are meaningful only when this is true; if the columns fail, the rows aren't
  // worked out at all.
  return range(cx, g.columns, c0, c1) && range(cy, g.rows, r0, r1);
}

float DistanceSquared(const State& s, uint32_t c, uint32_t r, float cx, float cy) {
  const float dx = static_cast<float>(c) * s.ground.cellSize - cx;
  const float dy = static_cast<float>(r) * s.ground.cellSize - cy;
  return dx * dx + dy * dy;
}

// With no hook nothing counts as seen: vertices still change owner, but no new shown strength is
// written by WalkCells.
bool Seen(uint32_t c, uint32_t r) { return g_corruptionServices.isVertexSeen && g_corruptionServices.isVertexSeen(c, r); }

uint32_t StrengthByte(float v) {
  // Catches NaN as well as zero and negative values; the cast below truncates, so 0.5 becomes 127.
  if (!(v > 0.0f)) return 0;
  if (v >= 1.0f) return 255;
  return static_cast<uint32_t>(v * 255.0f);
}

void ReleaseEffect(CorruptionEffectSlot& slot) {
  if (slot.effect && g_corruptionServices.releaseEffect) g_corruptionServices.releaseEffect(slot.effect);
  // The whole slot is reset, even when it held no effect, so its moving flag goes as well.
  slot = CorruptionEffectSlot();
}

void ReleaseEffects(CorruptionEpicentre& e) {
  for (CorruptionEffectSlot& slot : e.effects) ReleaseEffect(slot);
}

void ClampToMap(const State& s, float& x, float& y) {
  // The last vertex lies at (columns - 1) * cellSize: 5 columns of size 2 reach from 0 to 8.
  // Create refuses zero columns or rows, for which the subtraction would wrap.
  const float w = static_cast<float>(s.ground.columns - 1) * s.ground.cellSize;
  const float h = static_cast<float>(s.ground.rows - 1) * s.ground.cellSize;
  x = x < 0.0f ? 0.0f : (x > w ? w : x);
  y = y < 0.0f ? 0.0f : (y > h ? h : y);
}

void SlotPoint(const State& s, const CorruptionEffectSlot& slot, float& x, float& y) {
  x = slot.centreX + CosNearest(slot.angle) * slot.radius;
  y = slot.centreY + SinNearest(slot.angle) * slot.radius;
  ClampToMap(s, x, y);
}

// Releases the cells an epicentre holds (the shown look stays as it is).
void ReleaseCells(State& s, CorruptionEpicentre& e) {
  uint32_t c0, c1, r0, r1;
  // Searches the largest square an epicentre starts with, whatever its present radius, because
  // WalkCells claims the full circle from the first tick.
  if (s.grid && VertexRange(s, e.centreX, e.centreY, CorruptionManager::kMaxRadius, c0, c1, r0, r1)) {
    const uint32_t id = static_cast<uint32_t>(e.id);
    for (uint32_t r = r0; r <= r1; ++r)
      for (uint32_t c = c0; c <= c1; ++c) {
        uint32_t& w = s.grid[size_t(r) * s.ground.columns + c];
        if (cell::Epicentre(w) != id) continue;
        // Id 0 lets another epicentre or a wave claim the vertex from now on.
        w = cell::WithWave(cell::WithEpicentre(w, 0), 0) & ~cell::kCorrupted;
      }
  }
  e.held = 0;
  e.coverage = 0.0f;
}

// Starts a record anew, also one already in use, keeping only its id. The sources are wiped with
// the rest, so the caller sets them afterwards. No vertex is claimed here; the next Update does
// that.
void StartEpicentre(State& s, CorruptionEpicentre& e, float x, float y, bool full, uint32_t now) {
  // Must come before the record is wiped, since finding the old vertices needs the old centre.
  ReleaseCells(s, e);
  ReleaseEffects(e);
  const int32_t id = e.id;
  e = CorruptionEpicentre();
  e.id = id;
  e.centreX = x;
  e.centreY = y;
  e.created = e.lastLookUpdate = e.lastUpdate = now;
  e.innerStrength = kInnerStrength;
  e.outerStrength = kOuterStrength;
  e.maxRadius = CorruptionManager::kMaxRadius;
  // A full epicentre skips the growth and its ring of effects.
  if (full) {
    e.radius = CorruptionManager::kMaxRadius;
    e.state = CorruptionEpicentre::kFull;
    return;
  }
  e.state = CorruptionEpicentre::kGrowing;
  // The circle runs outward from 64 points around the centre, each a little
  // off its even spacing (drawn on every machine alike).
  for (int32_t i = 0; i < CorruptionEpicentre::kEffectSlots; ++i) {
    CorruptionEffectSlot& slot = e.effects[i];
    slot.centreX = x;
    slot.centreY = y;
    // The spacing is 360 / 64 = 5.625 degrees and the offset at most 1.41 either way, so
    // neighbours can't change places; slot 16 lands within 1.41 degrees of 90. The offset is drawn
    // even when no effect can be made, which keeps the generator in step between machines.
    slot.angle = static_cast<float>(i) * (2.0f * kCorruptionPi / 64.0f) + s.offsets.RangeFloat(-kCorruptionPi / 128.0f, kCorruptionPi / 128.0f);
    slot.radius = 0.0f;
    slot.moving = 1;
    if (g_corruptionServices.createEffect) {
      float px, py;
      SlotPoint(s, slot, px, py);
      slot.effect = g_corruptionServices.createEffect(px, py);
    }
  }
}

// The caller has already taken the id off the active list. It goes to the back of the free list,
// so it is the next one handed out.
void FreeEpicentre(State& s, CorruptionEpicentre& e) {
  ReleaseCells(s, e);
  ReleaseEffects(e);
  const int32_t id = e.id;
  e = CorruptionEpicentre();
  e.id = id;
  s.freeEpicentres.push_back(id);
}

// Moves the id to the active list but leaves the record's contents to StartEpicentre. Null when
// there is no grid or the pool is used up.
CorruptionEpicentre* TakeEpicentre(State& s) {
  if (!s.created || s.freeEpicentres.empty()) return nullptr;
  const int32_t id = s.freeEpicentres.back();
  s.freeEpicentres.pop_back();
  s.activeEpicentres.push_back(id);
  s.epicentreTaken[id - 1] = true;
  return &s.epicentres[id - 1];
}

// Changes only the record. Its vertices lose their corrupted flag in the next WalkCells and keep
// its id until the epicentre finishes.
void BeginShrinking(CorruptionEpicentre& e, uint32_t now) {
  // The ground stops counting for the old owner at once, and a reused slot
  // of the source is never followed.
  e.sourceBuilding = object_handle::kNone;
  e.sourceObject = object_handle::kNone;
  e.state = CorruptionEpicentre::kShrinking;
  e.shrinkStart = now;
  ReleaseEffects(e);
}

// An epicentre without any source is never gone and so doesn't shrink by itself. One that follows
// an object counts as gone when the objectSource hook is missing.
bool SourceGone(const CorruptionEpicentre& e) {
  if (e.sourceBuilding != object_handle::kNone) {
    const Building* b = GetBuildingByHandle(e.sourceBuilding);
    return !b || b->IsDeadOrRemoved();
  }
  if (e.sourceObject != object_handle::kNone) {
    int32_t owner = -1;
    return !g_corruptionServices.objectSource || !g_corruptionServices.objectSource(e.sourceObject, owner);
  }
  return false;
}

// Answers -1 when there is no living source, which matches no player in
// CountCorruptedCellsOfPlayer.
int32_t SourceOwner(const CorruptionEpicentre& e) {
  if (e.sourceBuilding != object_handle::kNone) {
    const Building* b = GetBuildingByHandle(e.sourceBuilding);
    return b && !b->IsDeadOrRemoved() ? b->GetOwner() : -1;
  }
  if (e.sourceObject != object_handle::kNone) {
    int32_t owner = -1;
    if (g_corruptionServices.objectSource && g_corruptionServices.objectSource(e.sourceObject, owner)) return owner;
  }
  return -1;
}

void StartWave(State& s, float x, float y, uint32_t now) {
  if (s.freeWaves.empty()) return;  // the ground keeps its look
  const int32_t id = s.freeWaves.back();
  s.freeWaves.pop_back();
  s.activeWaves.push_back(id);
  s.waveTaken[id - 1] = true;
  CorruptionCleanse& w = s.waves[id - 1];
  w = CorruptionCleanse();
  w.id = id;
  w.centreX = x;
  w.centreY = y;
  w.active = 1;
  w.start = w.lastUpdate = now;
}

// Claims or releases the vertices for the epicentre's present state. The whole circle of maxRadius
// is claimed and corrupted on the first walk; the growing radius only decides which strength is
// shown, inner within it and outer beyond it.
void WalkCells(State& s, CorruptionEpicentre& e) {
  uint32_t c0, c1, r0, r1;
  if (!VertexRange(s, e.centreX, e.centreY, e.maxRadius, c0, c1, r0, r1)) {
    e.held = 0;
    return;
  }
  const uint32_t id = static_cast<uint32_t>(e.id);
  const float max2 = e.maxRadius * e.maxRadius, r2 = e.radius * e.radius;
  const uint32_t inner = StrengthByte(e.innerStrength), outer = StrengthByte(e.outerStrength);
  const bool spreading = e.state == CorruptionEpicentre::kGrowing || e.state == CorruptionEpicentre::kFull;
  int32_t held = 0;
  for (uint32_t r = r0; r <= r1; ++r)
    for (uint32_t c = c0; c <= c1; ++c) {
      uint32_t& w = s.grid[size_t(r) * s.ground.columns + c];
      const uint32_t holder = cell::Epicentre(w);
      // The first to hold a vertex keeps it, so where circles overlap the epicentre earlier in the
      // active list wins a free vertex.
      if (holder != 0 && holder != id) continue;
      const float d2 = DistanceSquared(s, c, r, e.centreX, e.centreY);
      if (holder == 0 && d2 > max2) continue;
      if (spreading) {
        // Claiming also takes the vertex away from any cleansing wave that was fading it.
        if (holder == 0) w = cell::WithWave(cell::WithEpicentre(w, id), 0);
        ++held;
        w |= cell::kCorrupted;
        // The look changes only where the vertex is seen; elsewhere the last shown state stays
        // while the corrupted flag is already new.
        if (Seen(c, r)) w = cell::WithStrength(w, d2 <= r2 ? inner : outer) | cell::kShown;
      } else {
        // Giving up the id here is what lets the wave started in the same tick take the vertex.
        if (e.state == CorruptionEpicentre::kFinished) w = cell::WithEpicentre(w, 0);
        w &= ~cell::kCorrupted;
        if (Seen(c, r)) w = cell::WithStrength(w, d2 <= r2 ? inner : outer) & ~cell::kShown;
      }
    }
  if (spreading) {
    // Only a spreading walk sets the count. A shrinking epicentre keeps its old one, which no
    // player is credited with because its source is cleared.
    e.held = held;
    const float n = static_cast<float>(c1 - c0 + 1);
    const float half = n * 0.5f;
    // Compares the held vertices with a circle as wide as the column range: 10 columns give 78.5,
    // cut to 78, so 39 held is a coverage of 0.5. A single column gives 0, hence the test before
    // dividing.
    const int64_t circle = static_cast<int64_t>(kCorruptionPi * half * half);
    if (circle != 0) e.coverage = static_cast<float>(held) / static_cast<float>(circle);
  }
}

void UpdateEpicentre(State& s, CorruptionEpicentre& e, uint32_t now) {
  const bool spreading = e.state == CorruptionEpicentre::kGrowing || e.state == CorruptionEpicentre::kFull;
  // Checked before the switch, so an epicentre whose source has gone begins to shrink in this same
  // tick.
  if (spreading && SourceGone(e)) BeginShrinking(e, now);
  switch (e.state) {
    case CorruptionEpicentre::kGrowing: {
      // Unsigned subtraction stays right when the clock wraps round.
      const uint32_t t = now - e.created;
      if (t <= CorruptionManager::kGrowMs) {
        float c = static_cast<float>(t) * kGrowRate;
        c = c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c);
        const float rest = 1.0f - c;
        // Growth starts fast and slows toward the end: at c = 0.5 the radius is 1 - 0.25 = 0.75 of
        // the maximum.
        e.radius = (1.0f - rest * rest) * CorruptionManager::kMaxRadius;
      } else {
        e.state = CorruptionEpicentre::kFull;
        e.radius = CorruptionManager::kMaxRadius;
        ReleaseEffects(e);
      }
      break;
    }
    case CorruptionEpicentre::kFull:
      e.radius = CorruptionManager::kMaxRadius;
      break;
    case CorruptionEpicentre::kShrinking:
      // While the time runs, the radius stays at its maximum and the inner strength is untouched,
      // so the ground looks the same; it fades only with the wave at the end.
      if (now - e.shrinkStart <= CorruptionManager::kShrinkMs) {
        e.radius = CorruptionManager::kMaxRadius;
        e.outerStrength = 0.0f;
      } else {
        StartWave(s, e.centreX, e.centreY, now);
        if (g_corruptionServices.setObjectsCorrupted) g_corruptionServices.setObjectsCorrupted(e.centreX, e.centreY, e.maxRadius, false);
        e.radius = 0.0f;
        // Zero strengths make the walk below write a clear look on the vertices that are seen.
        e.innerStrength = e.outerStrength = 0.0f;
        e.state = CorruptionEpicentre::kFinished;
      }
      break;
    default:
      e.radius = 0.0f;
      e.innerStrength = e.outerStrength = 0.0f;
      break;
  }
  // Repeated every tick with the present radius, so objects are reached as the circle grows over
  // them.
  if ((e.state == CorruptionEpicentre::kGrowing || e.state == CorruptionEpicentre::kFull) &&
      g_corruptionServices.setObjectsCorrupted)
    g_corruptionServices.setObjectsCorrupted(e.centreX, e.centreY, e.radius, true);
  // Must follow the switch: an epicentre that has just finished gives up its vertices in this
  // walk, before Update frees the record.
  WalkCells(s, e);
  e.lastUpdate = now;
}

// Moves a vertex's alpha toward 1 − its shown strength by at most step; the
// alpha reached, and whether it is the target.
float StepAlpha(State& s, uint32_t index, uint32_t word, float step, bool& reached) {
  const CorruptionGround& g = s.ground;
  // A strength of 204 gives a target of 0.2.
  const float target = 1.0f - static_cast<float>(cell::Strength(word)) / 255.0f;
  reached = true;
  // Without terrain access the target counts as reached, so the vertices can settle and aren't
  // tried again each frame.
  if (!g.getAlpha || !g.setAlpha) return target;
  const float a = g.getAlpha(g.terrain, index);
  float next = a;
  if (a < target) next = a + step > target ? target : a + step;
  else if (a > target) next = a - step < target ? target : a - step;
  if (next != a) g.setAlpha(g.terrain, index, next);
  // Exact comparison works because a step that would pass the target is replaced by the target
  // itself.
  reached = next == target;
  return next;
}

// Runs once per displayed frame. It moves the terrain's alpha on the epicentre's unsettled
// vertices, then keeps its effects going: the outward ring while growing, sparkles once full.
void LookOfEpicentre(State& s, CorruptionEpicentre& e, uint32_t now) {
  // A frame of 16 ms moves the alpha by at most 0.016.
  const float step = static_cast<float>(now - e.lastLookUpdate) * kLookRate;
  uint32_t c0, c1, r0, r1;
  if (VertexRange(s, e.centreX, e.centreY, e.maxRadius, c0, c1, r0, r1)) {
    // Ids fit the word's ten bits: an unsettled vertex of this epicentre is
    // one whose id and settled bits read exactly `key`. Once the look has
    // caught up nearly every vertex is settled, so runs of eight are tested
    // two words at a time (a lane of (word & mask) ^ key is zero for such a
    // vertex; bit 31 is in neither) and skipped whole when none needs a step.
    const uint32_t mask = (0x3FFu << 2) | cell::kSettled, key = static_cast<uint32_t>(e.id) << 2;
    // The mask and key are doubled, so each half of a 64-bit value tests one vertex.
    const uint64_t mask2 = uint64_t{mask} << 32 | mask, key2 = uint64_t{key} << 32 | key;
    constexpr uint64_t kLaneOnes = 0x0000000100000001ull, kLaneTops = 0x8000000080000000ull;
    constexpr uint32_t kRun = 8;
    for (uint32_t r = r0; r <= r1; ++r) {
      uint32_t* row = &s.grid[size_t(r) * s.ground.columns];
      for (uint32_t c = c0; c <= c1;) {
        // Fewer than eight left at the end of a row are tested one by one: from 16 to a last
        // column of 20, end is 21.
        const uint32_t end = c1 + 1 - c >= kRun ? c + kRun : c1 + 1;
        if (end - c == kRun) {
          uint64_t zeroLane = 0;
          for (uint32_t k = 0; k < kRun; k += 2) {
            uint64_t pair;
            // Copied with memcpy because a row needn't be aligned for 64-bit reads.
            std::memcpy(&pair, &row[c + k], sizeof pair);
            const uint64_t t = (pair & mask2) ^ key2;
            // Subtracting 1 from a zero lane borrows and sets its top bit, while a nonzero lane,
            // whose top bit is clear, stays below it. A borrow into the upper lane can at worst
            // flag a run needlessly, and the loop below tests every word again.
            zeroLane |= (t - kLaneOnes) & ~t & kLaneTops;
          }
          if (!zeroLane) {
            c = end;
            continue;
          }
        }
        for (; c < end; ++c) {
          uint32_t& w = row[c];
          if ((w & mask) != key) continue;
          bool reached = false;
          StepAlpha(s, r * s.ground.columns + c, w, step, reached);
          // Marks the vertex so that later frames pass over it.
          if (reached) w |= cell::kSettled;
        }
      }
    }
  }
  e.lastLookUpdate = now;
  if (e.state == CorruptionEpicentre::kGrowing) {
    for (CorruptionEffectSlot& slot : e.effects) {
      if (!slot.effect && !slot.moving) continue;
      // The ring follows the radius the simulation worked out, so it sits on the edge of the inner
      // strength.
      slot.radius = e.radius;
      // A moving slot without an effect (none was made) has nothing to place.
      if (!slot.effect) continue;
      float x, y;
      SlotPoint(s, slot, x, y);
      if (slot.effect && g_corruptionServices.effectEnded && g_corruptionServices.effectEnded(slot.effect)) {
        if (g_corruptionServices.releaseEffect) g_corruptionServices.releaseEffect(slot.effect);
        // An effect that has run out is replaced at the same point, so the ring keeps its gaps
        // even.
        slot.effect = g_corruptionServices.createEffect ? g_corruptionServices.createEffect(x, y) : 0;
      } else if (slot.effect && g_corruptionServices.moveEffect) {
        g_corruptionServices.moveEffect(slot.effect, x, y);
      }
    }
  } else if (e.state == CorruptionEpicentre::kFull && g_corruptionServices.displayRandom && g_corruptionServices.createEffect) {
    // Sparkles stand on finished corruption, more as more of the circle is held.
    uint32_t count = static_cast<uint32_t>(e.coverage * 8.0f + 0.5f);
    // The count is rounded, so a coverage of 0.5 gives 4 sparkles; the cap keeps a coverage above
    // 1 within 8.
    if (count > kMaxSparkles) count = kMaxSparkles;
    for (uint32_t i = 0; i < count; ++i) {
      CorruptionEffectSlot& slot = e.effects[i];
      // A sparkle still running is left alone, and without the effectEnded hook each one counts as
      // running.
      if (slot.effect && !(g_corruptionServices.effectEnded && g_corruptionServices.effectEnded(slot.effect))) continue;
      ReleaseEffect(slot);
      // Four tries to find a point on this epicentre's own corrupted ground; if all miss, the slot
      // stays empty until the next frame tries again.
      for (int attempt = 0; attempt < 4; ++attempt) {
        // Drawn from the display's generator, because a draw from the simulation's offsets here
        // would put machines out of step.
        const float angle = g_corruptionServices.displayRandom() * 2.0f * kCorruptionPi;
        const float distance = g_corruptionServices.displayRandom() * e.maxRadius;
        float x = e.centreX + CosNearest(angle) * distance, y = e.centreY + SinNearest(angle) * distance;
        ClampToMap(s, x, y);
        // Adding a half and truncating picks the nearest vertex: 6.8 at cell size 2 is 3.4 + 0.5,
        // so vertex 3.
        const uint32_t c = static_cast<uint32_t>(x / s.ground.cellSize + 0.5f);
        const uint32_t r = static_cast<uint32_t>(y / s.ground.cellSize + 0.5f);
        if (c >= s.ground.columns || r >= s.ground.rows) continue;
        const uint32_t w = s.grid[size_t(r) * s.ground.columns + c];
        if (!(w & cell::kCorrupted) || cell::Epicentre(w) != static_cast<uint32_t>(e.id)) continue;
        slot.centreX = x;
        slot.centreY = y;
        slot.effect = g_corruptionServices.createEffect(x, y);
        break;
      }
    }
  }
}

// One frame of a cleansing wave; false once it has finished.
bool StepWave(State& s, CorruptionCleanse& w, uint32_t now) {
  float step = static_cast<float>(now - w.lastUpdate) * kCleanseRate;
  // At least one step of 1/255, so the wave moves on even when no time has passed: 16 ms would
  // give only 0.0032, less than 0.0039.
  if (step < 1.0f / 255.0f) step = 1.0f / 255.0f;
  uint32_t c0, c1, r0, r1;
  const bool onMap = VertexRange(s, w.centreX, w.centreY, w.radius, c0, c1, r0, r1);
  const uint32_t id = static_cast<uint32_t>(w.id);
  const float r2 = w.radius * w.radius;
  uint32_t fading = 0;
  if (onMap)
    for (uint32_t r = r0; r <= r1; ++r)
      for (uint32_t c = c0; c <= c1; ++c) {
        const uint32_t index = r * s.ground.columns + c;
        uint32_t& word = s.grid[index];
        // Ground held by an epicentre is left out, so new corruption overrides a wave that is
        // still fading.
        if (cell::Epicentre(word) != 0) continue;
        const uint32_t holder = cell::Wave(word);
        // Overlapping waves don't share a vertex, otherwise it would be stepped twice in a frame.
        if (holder != 0 && holder != id) continue;
        if (holder == 0) {
          if (DistanceSquared(s, c, r, w.centreX, w.centreY) > r2) continue;
          word = cell::WithWave(word, id);
        }
        // An unseen vertex keeps its shown strength, so its alpha stays below 1 and is counted as
        // fading. The wave therefore lasts until such ground has been seen.
        if (Seen(c, r)) word = cell::WithStrength(word, 0) & ~cell::kShown;
        bool reached = false;
        if (StepAlpha(s, index, word, step, reached) < 1.0f) ++fading;
      }
  w.lastUpdate = now;
  if (fading != 0) return true;
  // Once nothing fades, the wave lets go of its vertices and sets their alpha to exactly 1.
  if (onMap)
    for (uint32_t r = r0; r <= r1; ++r)
      for (uint32_t c = c0; c <= c1; ++c) {
        const uint32_t index = r * s.ground.columns + c;
        uint32_t& word = s.grid[index];
        if (cell::Wave(word) != id || cell::Epicentre(word) != 0) continue;
        word = cell::WithStrength(cell::WithWave(word, 0), 0) & ~cell::kShown;
        if (s.ground.setAlpha) s.ground.setAlpha(s.ground.terrain, index, 1.0f);
      }
  w.done = 1;
  // The caller moves the id back to the free list after this returns false.
  w.active = 0;
  return false;
}

}  // namespace

CorruptionServices& CorruptionManager::Services() { return g_corruptionServices; }

// Sets up an empty grid and fresh pools for the given ground. The old state is dropped before the
// checks, so a refusal leaves nothing created.
bool CorruptionManager::Create(const CorruptionGround& ground) {
  State& s = S();
  Clear();
  if (ground.columns == 0 || ground.rows == 0 || !(ground.cellSize > 0.0f)) return false;
  // Multiplied in 64 bits, since 65536 × 65536 would wrap to 0 in 32 bits and pass the limit.
  const uint64_t words = uint64_t(ground.columns) * uint64_t(ground.rows);
  if (words > kMaxWords) return false;
  // The nothrow form gives null instead of an exception, and the trailing parentheses zero the
  // words, which leaves each vertex unheld.
  s.grid.reset(new (std::nothrow) uint32_t[size_t(words)]());
  if (!s.grid) return false;
  s.ground = ground;
  ResetPools(s);
  s.created = true;
  return true;
}

// Releases the effects while the active list still names their epicentres; waves hold none. The
// random generator keeps its state.
void CorruptionManager::Clear() {
  State& s = S();
  if (s.created)
    for (int32_t id : s.activeEpicentres) ReleaseEffects(s.epicentres[id - 1]);
  s.grid.reset();
  s.ground = CorruptionGround();
  s.activeEpicentres.clear();
  s.activeWaves.clear();
  s.freeEpicentres.clear();
  s.freeWaves.clear();
  s.created = false;
}

// Empties the grid and the pools but keeps the ground and its size, so Create isn't needed again.
// The terrain's alpha isn't touched.
void CorruptionManager::LevelReset() {
  State& s = S();
  if (!s.created) return;
  for (int32_t id : s.activeEpicentres) ReleaseEffects(s.epicentres[id - 1]);
  ResetPools(s);
  std::memset(s.grid.get(), 0, sizeof(uint32_t) * size_t(s.ground.columns) * s.ground.rows);
}

bool CorruptionManager::IsCreated() { return S().created; }

// The ring offsets are drawn by the simulation, so every machine must pass the same seed.
void CorruptionManager::Seed(uint32_t seed) { S().offsets.Seed(seed); }

CorruptionEpicentre* CorruptionManager::CreateEpicentre(float x, float y, bool full, uint32_t now) {
  // Tested before a record is taken, so a bad position doesn't use up an id.
  if (!std::isfinite(x) || !std::isfinite(y)) return nullptr;
  State& s = S();
  CorruptionEpicentre* e = TakeEpicentre(s);
  if (!e) return nullptr;
  StartEpicentre(s, *e, x, y, full, now);
  if (g_corruptionServices.epicentreChanged) g_corruptionServices.epicentreChanged(*e);
  return e;
}

CorruptionEpicentre* CorruptionManager::SetBuildingCorruption(const Building& building, bool full, uint32_t now) {
  // A building spreads one corruption: a type that spreads it registers at
  // creation, and a caller asking again (the battle set-up wants its ground
  // corrupted at once) gets that epicentre, made full when asked, not a second
  // one over the same ground.
  State& s = S();
  const ObjectHandle source = building.GetHandle();
  if (s.created && source != object_handle::kNone)
    for (int32_t id : s.activeEpicentres) {
      CorruptionEpicentre& held = s.epicentres[id - 1];
      if (held.sourceBuilding != source) continue;
      // A shrinking epicentre isn't reused; the building gets a new one beside it.
      if (held.state != CorruptionEpicentre::kGrowing && held.state != CorruptionEpicentre::kFull) continue;
      if (full && held.state != CorruptionEpicentre::kFull) {
        // Restarts the record in place, so its id, its place in the active list and the caller's
        // pointers stay as they are.
        StartEpicentre(s, held, building.position.x, building.position.y, true, now);
        // StartEpicentre wiped the source. Without it the epicentre would have no owner and
        // wouldn't shrink when the building goes.
        held.sourceBuilding = source;
        if (g_corruptionServices.epicentreChanged) g_corruptionServices.epicentreChanged(held);
      }
      return &held;
    }
  CorruptionEpicentre* e = CreateEpicentre(building.position.x, building.position.y, full, now);
  if (e) e->sourceBuilding = building.GetHandle();
  return e;
}

CorruptionEpicentre* CorruptionManager::SetObjectCorruption(ObjectHandle object, float x, float y, bool full,
                                                            uint32_t now) {
  // There is no search for an existing epicentre here, so each call makes another one.
  CorruptionEpicentre* e = CreateEpicentre(x, y, full, now);
  if (e) e->sourceObject = object;
  return e;
}

void CorruptionManager::ShrinkEpicentresOfBuilding(ObjectHandle building, uint32_t now) {
  State& s = S();
  // Epicentres without a building carry kNone, so asking for kNone would shrink those instead.
  if (!s.created || building == object_handle::kNone) return;
  // BeginShrinking leaves the active list alone, so the loop can go on; the entries are removed
  // later by Update.
  for (int32_t id : s.activeEpicentres) {
    CorruptionEpicentre& e = s.epicentres[id - 1];
    if (e.sourceBuilding == building && (e.state == CorruptionEpicentre::kGrowing || e.state == CorruptionEpicentre::kFull))
      BeginShrinking(e, now);
  }
}

void CorruptionManager::ShrinkEpicentresOfObject(ObjectHandle object, uint32_t now) {
  State& s = S();
  // As above, kNone would match each epicentre that follows no object.
  if (!s.created || object == object_handle::kNone) return;
  for (int32_t id : s.activeEpicentres) {
    CorruptionEpicentre& e = s.epicentres[id - 1];
    if (e.sourceObject == object && (e.state == CorruptionEpicentre::kGrowing || e.state == CorruptionEpicentre::kFull))
      BeginShrinking(e, now);
  }
}

// Answers from the simulation's flag, whatever the player has seen; IsShownCorruptedAt answers for
// the look.
bool CorruptionManager::IsCellCorrupted(uint32_t column, uint32_t row) {
  const State& s = S();
  if (!s.created || column >= s.ground.columns || row >= s.ground.rows) return false;
  return (s.grid[size_t(row) * s.ground.columns + column] & cell::kCorrupted) != 0;
}

bool CorruptionManager::IsCellCorruptedByIndex(uint32_t index) {
  const State& s = S();
  if (!s.created || uint64_t(index) >= uint64_t(s.ground.columns) * s.ground.rows) return false;
  return (s.grid[index] & cell::kCorrupted) != 0;
}

// Can differ from IsCellCorrupted, because the shown flag changes only while a vertex is seen.
bool CorruptionManager::IsShownCorruptedAt(float x, float y) {
  const State& s = S();
  if (!s.created || !std::isfinite(x) || !std::isfinite(y)) return false;
  // Rounds to the nearest vertex: at cell size 2, x = 6.9 gives 3.95 and vertex 3, while x = 7
  // gives vertex 4. Points up to half a cell outside the map still count for the edge vertex.
  const float fc = x / s.ground.cellSize + 0.5f, fr = y / s.ground.cellSize + 0.5f;
  // The range is tested on the floats, before the casts that a negative or huge value would break.
  if (!(fc >= 0.0f) || !(fr >= 0.0f) || fc >= static_cast<float>(s.ground.columns) ||
      fr >= static_cast<float>(s.ground.rows))
    return false;
  return (s.grid[size_t(uint32_t(fr)) * s.ground.columns + uint32_t(fc)] & cell::kShown) != 0;
}

// Adds up the counts of the last Update without walking the grid. Epicentres that are shrinking or
// without a source have owner -1 and are left out.
int32_t CorruptionManager::CountCorruptedCellsOfPlayer(int32_t player) {
  const State& s = S();
  if (!s.created || player < 0 || player > 9) return 0;
  int32_t n = 0;
  for (int32_t id : s.activeEpicentres) {
    const CorruptionEpicentre& e = s.epicentres[id - 1];
    if (e.state != CorruptionEpicentre::kFinished && SourceOwner(e) == player) n += e.held;
  }
  return n;
}

void CorruptionManager::Update(uint32_t now) {
  State& s = S();
  if (!s.created) return;
  // All epicentres are stepped before any is removed, so the list doesn't shift under this loop.
  for (size_t i = 0; i < s.activeEpicentres.size(); ++i) UpdateEpicentre(s, s.epicentres[s.activeEpicentres[i] - 1], now);
  for (size_t i = 0; i < s.activeEpicentres.size();) {
    CorruptionEpicentre& e = s.epicentres[s.activeEpicentres[i] - 1];
    if (e.state != CorruptionEpicentre::kFinished) {
      ++i;
      continue;
    }
    // Erasing keeps the order of the others, which decides who claims free ground first. The index
    // isn't advanced, since the next entry has moved into this place.
    s.activeEpicentres.erase(s.activeEpicentres.begin() + static_cast<std::ptrdiff_t>(i));
    // Called before the record is wiped, so the listener still sees the finished epicentre's id
    // and centre.
    if (g_corruptionServices.epicentreChanged) g_corruptionServices.epicentreChanged(e);
    FreeEpicentre(s, e);
  }
}

void CorruptionManager::UpdateAll(uint32_t now) {
  State& s = S();
  if (!s.created) return;
  // Looks are stepped from each epicentre's own last time, so a late frame catches up with one
  // larger step.
  for (int32_t id : s.activeEpicentres) LookOfEpicentre(s, s.epicentres[id - 1], now);
  for (size_t i = 0; i < s.activeWaves.size();) {
    CorruptionCleanse& w = s.waves[s.activeWaves[i] - 1];
    if (StepWave(s, w, now)) {
      ++i;
      continue;
    }
    s.activeWaves.erase(s.activeWaves.begin() + static_cast<std::ptrdiff_t>(i));
    // The reference is still good after the erase, because the record lives in the fixed array and
    // only its id left the list.
    s.freeWaves.push_back(w.id);
  }
}

uint32_t CorruptionManager::Columns() { return S().ground.columns; }
uint32_t CorruptionManager::Rows() { return S().ground.rows; }

uint32_t CorruptionManager::Word(uint32_t column, uint32_t row) {
  const State& s = S();
  // A vertex off the grid reads as 0, the same as untouched ground.
  if (!s.created || column >= s.ground.columns || row >= s.ground.rows) return 0;
  return s.grid[size_t(row) * s.ground.columns + column];
}

// Hashes the grid and the active epicentres in list order, so machines must agree on the order as
// well as the values. Only the bits in kSimulationMask count. Without a grid it answers the
// starting value.
uint64_t CorruptionManager::SimulationHash() {
  const State& s = S();
  uint64_t h = 1469598103934665603ull;
  auto mix = [&](uint32_t v) {
    for (int b = 0; b < 4; ++b) {
      h ^= (v >> (b * 8)) & 0xFFu;
      h *= 1099511628211ull;
    }
  };
  if (!s.created) return h;
  const size_t n = size_t(s.ground.columns) * s.ground.rows;
  for (size_t i = 0; i < n; ++i) mix(s.grid[i] & cell::kSimulationMask);
  for (int32_t id : s.activeEpicentres) {
    const CorruptionEpicentre& e = s.epicentres[id - 1];
    uint32_t radius;
    std::memcpy(&radius, &e.radius, sizeof radius);
    mix(uint32_t(id));
    mix(uint32_t(e.state));
    mix(radius);
    mix(uint32_t(e.held));
  }
  return h;
}

CorruptionEpicentre* CorruptionManager::FindEpicentre(int32_t id) {
  State& s = S();
  if (!s.created || id < 1 || id > kPoolSize) return nullptr;
  CorruptionEpicentre& e = s.epicentres[id - 1];
  // A free record still exists in the array, so its state, not its address, tells whether the id
  // is in use.
  return e.state == CorruptionEpicentre::kFree ? nullptr : &e;
}

int32_t CorruptionManager::ActiveEpicentreCount() { return static_cast<int32_t>(S().activeEpicentres.size()); }
int32_t CorruptionManager::ActiveWaveCount() { return static_cast<int32_t>(S().activeWaves.size()); }

const CorruptionCleanse* CorruptionManager::FindWave(int32_t id) {
  const State& s = S();
  if (!s.created || id < 1 || id > kPoolSize) return nullptr;
  const CorruptionCleanse& w = s.waves[id - 1];
  return w.active ? &w : nullptr;
}

// ---- saved games ----

namespace {

uint32_t FloatBits(float f) {
  uint32_t u = 0;
  std::memcpy(&u, &f, 4);
  return u;
}

float BitsFloat(uint32_t u) {
  float f = 0;
  std::memcpy(&f, &u, 4);
  return f;
}

// Reports the failed check, if anyone listens, and answers false so that Parse can return it
// directly.
bool ParseFailed(void (*fail)(const char*), const char* check) {
  if (fail) fail(check);
  return false;
}

uint32_t Ids(const std::vector<int32_t>& list, uint32_t* out, uint32_t capacity) {
  uint32_t n = 0;
  for (int32_t id : list) {
    if (n == capacity) break;
    out[n++] = static_cast<uint32_t>(id);
  }
  return n;
}

// The free list in the given order; false when the ids are not exactly its own.
bool OrderFree(std::vector<int32_t>& list, const uint32_t* ids, uint32_t count) {
  // Equal length, membership and no repeats make the ids a permutation of the list. Nothing is
  // written before all of them have passed.
  if (count != list.size()) return false;
  // One longer than the pool, because ids start at 1 and index the vectors directly.
  std::vector<uint8_t> free(CorruptionManager::kPoolSize + 1, 0), seen(CorruptionManager::kPoolSize + 1, 0);
  for (int32_t id : list) free[size_t(id)] = 1;
  for (uint32_t i = 0; i < count; ++i) {
    if (ids[i] < 1 || ids[i] > uint32_t(CorruptionManager::kPoolSize) || !free[ids[i]] || seen[ids[i]]) return false;
    seen[ids[i]] = 1;
  }
  for (uint32_t i = 0; i < count; ++i) list[i] = static_cast<int32_t>(ids[i]);
  return true;
}

// Takes a record of its own id off a free list onto the active one.
bool TakeId(std::vector<int32_t>& free, std::vector<int32_t>& active, int32_t id) {
  // The remaining free ids keep their order, since it decides which is handed out next.
  for (size_t i = 0; i < free.size(); ++i)
    if (free[i] == id) {
      free.erase(free.begin() + static_cast<std::ptrdiff_t>(i));
      active.push_back(id);
      return true;
    }
  return false;
}

}  // namespace

// Writes the grid, the active epicentres and the active waves, each behind its count, in the order
// Parse reads them. Without a grid that is just three zero counts.
void CorruptionManager::Save(Z_ByteWriter& out) {
  const State& s = S();
  const uint32_t cells = s.created ? s.ground.columns * s.ground.rows : 0;
  out.WriteU32(cells);
  for (uint32_t i = 0; i < cells; ++i) out.WriteU32(s.grid[i]);
  out.WriteU32(s.created ? uint32_t(s.activeEpicentres.size()) : 0);
  if (s.created)
    for (int32_t id : s.activeEpicentres) {
      const CorruptionEpicentre& e = s.epicentres[id - 1];
      // Parse reads these words back by position, so a change of order must be made in both; the
      // last one is spare.
      const uint32_t words[kEpicentreWords] = {
          uint32_t(e.id),          FloatBits(e.centreX),       FloatBits(e.centreY),     e.lastLookUpdate,
          e.lastUpdate,            e.created,                  e.shrinkStart,            FloatBits(e.radius),
          FloatBits(e.innerStrength), FloatBits(e.maxRadius),  FloatBits(e.outerStrength), FloatBits(e.coverage),
          uint32_t(e.held),        0};
      for (uint32_t w : words) out.WriteU32(w);
      // No source is stored as 0, and Parse turns 0 back into kNone.
      out.WriteU32(e.sourceBuilding == object_handle::kNone ? 0 : e.sourceBuilding);
      out.WriteU32(e.sourceObject == object_handle::kNone ? 0 : e.sourceObject);
      for (const CorruptionEffectSlot& slot : e.effects) {
        float x = slot.centreX, y = slot.centreY;
        // A ring slot's own centre is the epicentre's, so its present point is worked out from
        // angle and radius.
        if (slot.moving) SlotPoint(s, slot, x, y);
        // The handle means nothing in a later session, so only the effect's type is kept, or -1
        // for none.
        out.WriteI32(slot.effect ? kRingEffectType : -1);
        for (float f : {x, y, slot.centreX, slot.centreY, slot.angle, slot.radius}) out.WriteF32(f);
        out.WriteU8(slot.moving);
      }
      out.WriteI32(e.state);
    }
  out.WriteU32(s.created ? uint32_t(s.activeWaves.size()) : 0);
  if (s.created)
    for (int32_t id : s.activeWaves) {
      const CorruptionCleanse& w = s.waves[id - 1];
      out.WriteU32(uint32_t(w.id));
      out.WriteF32(w.centreX);
      out.WriteF32(w.centreY);
      out.WriteU8(w.active);
      out.WriteU8(w.done);
      out.WriteU32(w.start);
      out.WriteU32(w.lastUpdate);
      out.WriteF32(w.radius);
    }
}

bool CorruptionManager::Parse(Z_ByteReader& in, uint32_t ringCapacity, Saved& saved, void (*fail)(const char*)) {
  // Everything is read into a local record and handed over at the end, so a failed parse leaves
  // the caller's untouched.
  Saved r;
  uint32_t cells = 0;
  if (!in.ReadU32(cells)) return false;
  // The count is checked against the bytes left before the vector is sized by it; it also covers
  // the unchecked reads below.
  if (!in.CanRead(cells, 4)) return ParseFailed(fail, "the corruption grid is beyond the bytes left");
  r.grid.resize(cells);
  for (uint32_t& w : r.grid) in.ReadU32(w);
  uint32_t count = 0;
  if (!in.ReadU32(count)) return false;
  // The size of one epicentre depends on how many rings the save holds for each.
  const uint64_t epicentreBytes = kSavedEpicentreBytes + uint64_t(ringCapacity) * kSavedRingBytes;
  if (!in.CanRead(count, epicentreBytes)) return ParseFailed(fail, "the epicentre count is beyond the bytes left");
  std::vector<uint8_t> seen(kPoolSize + 1, 0);
  for (uint32_t i = 0; i < count; ++i) {
    SavedEpicentre e;
    CorruptionEpicentre& f = e.fields;
    uint32_t words[kEpicentreWords] = {};
    for (uint32_t& w : words) in.ReadU32(w);
    uint32_t building = 0, object = 0;
    in.ReadU32(building);
    in.ReadU32(object);
    f.id = static_cast<int32_t>(words[0]);
    f.centreX = BitsFloat(words[1]);
    f.centreY = BitsFloat(words[2]);
    f.lastLookUpdate = words[3];
    f.lastUpdate = words[4];
    f.created = words[5];
    f.shrinkStart = words[6];
    f.radius = BitsFloat(words[7]);
    f.innerStrength = BitsFloat(words[8]);
    f.maxRadius = BitsFloat(words[9]);
    f.outerStrength = BitsFloat(words[10]);
    f.coverage = BitsFloat(words[11]);
    f.held = static_cast<int32_t>(words[12]);
    e.spareWord = words[13];
    f.sourceBuilding = building == 0 ? object_handle::kNone : building;
    f.sourceObject = object == 0 ? object_handle::kNone : object;
    for (float v : {f.centreX, f.centreY, f.radius, f.innerStrength, f.maxRadius, f.outerStrength, f.coverage})
      if (!std::isfinite(v)) return ParseFailed(fail, "an epicentre's value is not finite");
    if (f.id < 1 || f.id > kPoolSize) return ParseFailed(fail, "an epicentre's id is outside 1..1000");
    if (seen[size_t(f.id)]) return ParseFailed(fail, "an epicentre's id is stored twice");
    seen[size_t(f.id)] = 1;
    for (uint32_t k = 0; k < ringCapacity; ++k) {
      SavedRing ring;
      CorruptionEffectSlot& slot = ring.slot;
      const bool ok = in.ReadI32(ring.type) && ReadFiniteF32(in, ring.x) && ReadFiniteF32(in, ring.y) &&
                      ReadFiniteF32(in, slot.centreX) && ReadFiniteF32(in, slot.centreY) && ReadFiniteF32(in, slot.angle) &&
                      ReadFiniteF32(in, slot.radius) && in.ReadU8(slot.moving);
      // If the reader is still good, the bytes were there and a value was not finite; otherwise
      // the data ran out.
      if (!ok) return in.Ok() ? ParseFailed(fail, "a ring effect's value is not finite") : false;
      // Rings past the epicentre's own are read and dropped.
      if (k < uint32_t(CorruptionEpicentre::kEffectSlots)) e.rings.push_back(ring);
    }
    int32_t state = 0;
    if (!in.ReadI32(state)) return false;
    if (state < CorruptionEpicentre::kFree || state > CorruptionEpicentre::kShrinking)
      return ParseFailed(fail, "an epicentre's state is outside -1..2");
    f.state = state;
    // Free records are read to get past their bytes and then dropped.
    if (state != CorruptionEpicentre::kFree) r.epicentres.push_back(std::move(e));
  }
  if (!in.ReadU32(count)) return false;
  if (!in.CanRead(count, kSavedWaveBytes)) return ParseFailed(fail, "the wave count is beyond the bytes left");
  // Waves number their ids separately, so an epicentre and a wave may share one.
  std::fill(seen.begin(), seen.end(), 0);
  for (uint32_t i = 0; i < count; ++i) {
    CorruptionCleanse w;
    uint32_t id = 0;
    const bool ok = in.ReadU32(id) && ReadFiniteF32(in, w.centreX) && ReadFiniteF32(in, w.centreY) && in.ReadU8(w.active) &&
                    in.ReadU8(w.done) && in.ReadU32(w.start) && in.ReadU32(w.lastUpdate) && ReadFiniteF32(in, w.radius);
    if (!ok) return in.Ok() ? ParseFailed(fail, "a wave's value is not finite") : false;
    if (id < 1 || id > uint32_t(kPoolSize)) return ParseFailed(fail, "a wave's id is outside 1..1000");
    // The pool holds one wave per id: a further record of it is surplus.
    if (seen[id]) continue;
    seen[id] = 1;
    w.id = static_cast<int32_t>(id);
    r.waves.push_back(w);
  }
  saved = std::move(r);
  return true;
}

// Puts a parsed record into the grid made by Create. The active lists take the saved order,
// because it decides who claims ground first; the free lists are put in order separately with
// OrderFreeEpicentres and OrderFreeWaves.
bool CorruptionManager::Restore(const Saved& saved) {
  State& s = S();
  // A battle without a grid takes only a record without one.
  if (!s.created) return saved.grid.empty() && saved.epicentres.empty() && saved.waves.empty();
  if (uint64_t(s.ground.columns) * s.ground.rows != saved.grid.size()) return false;
  // Frees every id and releases the old effects, so that TakeId below finds the saved ids.
  LevelReset();
  std::memcpy(s.grid.get(), saved.grid.data(), saved.grid.size() * sizeof(uint32_t));
  // The ground's look is not stored: a settled vertex is never stepped again,
  // so it takes its look here; the others step on from the fresh map's.
  if (s.ground.setAlpha)
    for (size_t index = 0; index < saved.grid.size(); ++index)
      if (s.grid[index] & cell::kSettled)
        s.ground.setAlpha(s.ground.terrain, uint32_t(index),
                          1.0f - static_cast<float>(cell::Strength(s.grid[index])) / 255.0f);
  for (const SavedEpicentre& stored : saved.epicentres) {
    const int32_t id = stored.fields.id;
    if (!TakeId(s.freeEpicentres, s.activeEpicentres, id)) continue;
    // Marks the record as used, or the next reset would leave the restored values in it.
    s.epicentreTaken[id - 1] = true;
    CorruptionEpicentre& e = s.epicentres[id - 1];
    e = stored.fields;
    for (CorruptionEffectSlot& slot : e.effects) slot = CorruptionEffectSlot();
    for (size_t k = 0; k < stored.rings.size(); ++k) {
      const SavedRing& ring = stored.rings[k];
      CorruptionEffectSlot& slot = e.effects[k];
      slot = ring.slot;
      // The handle is cleared first, so a slot whose effect isn't made again holds none.
      slot.effect = 0;
      // Only the circle effect's type is made again (the effect table's others are not this manager's).
      if (ring.type != kRingEffectType || !g_corruptionServices.createEffect) continue;
      float x = ring.x, y = ring.y;
      if (slot.moving)
        SlotPoint(s, slot, x, y);
      else
        ClampToMap(s, x, y);
      slot.effect = g_corruptionServices.createEffect(x, y);
    }
  }
  for (const CorruptionCleanse& w : saved.waves) {
    if (!TakeId(s.freeWaves, s.activeWaves, w.id)) continue;
    s.waveTaken[w.id - 1] = true;
    s.waves[w.id - 1] = w;
  }
  return true;
}

// Copies at most capacity ids in list order; the last free id is the next one handed out.
uint32_t CorruptionManager::EpicentreIds(bool active, uint32_t* out, uint32_t capacity) {
  const State& s = S();
  return Ids(active ? s.activeEpicentres : s.freeEpicentres, out, capacity);
}

uint32_t CorruptionManager::WaveIds(bool active, uint32_t* out, uint32_t capacity) {
  const State& s = S();
  return Ids(active ? s.activeWaves : s.freeWaves, out, capacity);
}

// Works on the present free list, so after a load it has to follow Restore.
bool CorruptionManager::OrderFreeEpicentres(const uint32_t* ids, uint32_t count) {
  return OrderFree(S().freeEpicentres, ids, count);
}

bool CorruptionManager::OrderFreeWaves(const uint32_t* ids, uint32_t count) { return OrderFree(S().freeWaves, ids, count); }

// Gives the generator itself, not a copy: a draw from it shifts the ring offsets of later
// epicentres.
Z_Random& CorruptionManager::OffsetRandom() { return S().offsets; }
