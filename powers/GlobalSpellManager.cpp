/*
 * Runs the global spells as simulation state. CastSpell moves a record from the free list to the
 * running list, binds its gear instance, does the type's start work and takes the power. Update
 * then ticks each running spell until its time, its gear or its type's own condition clears the
 * running flag, and the next Update ends it and frees the record. UpdateFrame moves only display
 * copies, so it may run at any rate. Per player, allowed, castable and free-to-cast flags decide
 * in CanCast what may be cast. Init must come first; without it casting, updating and the flag
 * setters do nothing.
 */
#include "powers/GlobalSpellManager.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "buildings/BuildingManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "buildings/PlayerStatistics.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/TimeUtil.h"
#include "foundation/Z_BitArray.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Random.h"
#include "foundation/Z_Vector.h"
#include "powers/BattleGearInstance.h"
#include "powers/BattleGearInstancePool.h"
#include "powers/GlobalSpell.h"
#include "powers/GlobalSpellWorld.h"
#include "scene/HandleLookups.h"
#include "scene/SynchronisedRandoms.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitServices.h"
#include "foundation/Fnv1a.h"

namespace {

using Manager = GlobalSpellManager;

// All mutable state of the manager. The records sit in one array and the two lists only point into
// it, so a record's address and index stay the same whichever list holds it.
struct SpellState {
  std::unique_ptr<GlobalSpell[]> spells;
  Z_List<GlobalSpell> running;
  Z_List<GlobalSpell> free;
  uint8_t enabled = 0;
  // Whether a player may use a type at all; casting and ending a spell leave these bits alone.
  Z_BitArray allowed[Manager::kPlayerCount];
  // Cleared by CastSpell when the type's record is not recastable, and set again by EndSpell.
  Z_BitArray castable[Manager::kPlayerCount];
  // One flag for the whole player: 0 from the cast of an exclusive spell until a spell of that
  // player ends.
  uint8_t freeToCast[Manager::kPlayerCount] = {};
  // Null means that costs apply, see CostsEnabled.
  bool (*costsEnabled)() = nullptr;
};

SpellState g_spells;

// Orders the free list by record index when Reset sorts it, which gives every new game the same
// order of records.
int ByIndex(const GlobalSpell* a, const GlobalSpell* b) {
  return a->index < b->index ? -1 : (a->index > b->index ? 1 : 0);
}

const GlobalSpellWorld& World() { return GlobalSpellWorld::Current(); }

bool TypeInRange(int32_t type) { return type >= 0 && type < Manager::kTypeCount; }
bool PlayerInRange(int32_t player) { return player >= 0 && player < Manager::kPlayerCount; }

bool CostsEnabled() { return !g_spells.costsEnabled || g_spells.costsEnabled(); }

// A zero or negative cost in the record counts as free; without this test a negative cost would
// turn into a huge unsigned one.
uint32_t PowerCost(const GlobalSpellTypeRecord& r) {
  const int32_t cost = r.castingCost.Int();
  return cost > 0 ? uint32_t(cost) : 0u;
}

void Trace(const char* text) {
  if (World().trace) World().trace("global spell", text);
}

void TraceSpell(const char* what, const GlobalSpell& s) {
  // Tested before formatting, so without a trace hook no text is built.
  if (!World().trace) return;
  char text[160];
  std::snprintf(text, sizeof text, "%s %d type %d player %d at (%.1f, %.1f)", what, s.index, s.type, s.caster,
                double(s.point.x), double(s.point.y));
  Trace(text);
}

// ---- the world's things, through the hooks (missing hooks: nothing there) ----

bool ObjectExists(ObjectHandle h) { return h != object_handle::kNone && World().objectExists && World().objectExists(h); }

ObjectHandle CreateObject(int32_t type, int32_t player, const Z_Vector& at, const Z_Quaternion& q) {
  return World().createObject ? World().createObject(type, player, at, q) : object_handle::kNone;
}

void DeleteObject(ObjectHandle h) {
  if (World().deleteObject && h != object_handle::kNone) World().deleteObject(h);
}

bool PlayAnimation(ObjectHandle h, int32_t set) { return World().playObjectAnimation && World().playObjectAnimation(h, set); }

// Without the hook the plain terrain height stands in, so rocks and scattered objects still get a
// height.
float WalkableHeight(float x, float y) {
  return World().walkableHeight ? World().walkableHeight(x, y) : UnitServices::TerrainHeight(x, y);
}

float GroundHeight(float x, float y) { return UnitServices::TerrainHeight(x, y); }

// Returns 0 when there is no hook, the same value that StopSound and the record read as no sound.
uint32_t PlaySound(int32_t id, const Z_Vector& at, bool loop) {
  return World().playSound ? World().playSound(id, at, loop) : 0u;
}

// Takes the handle by reference and clears it even when no hook is there, so a second call for the
// same sound does nothing.
void StopSound(uint32_t& sound, float fade) {
  if (sound != 0 && World().stopSound) World().stopSound(sound, fade);
  sound = 0;
}

// Guards the portrait calls, which concern only the player at this machine and must not steer the
// simulation.
bool IsLocal(int32_t player) { return player == PlayerManager::localPlayer; }

// A half extent from creating one object and deleting it at once; 0 when
// the object cannot be made (the size is then unknown, not a fault).
float ProbeHalfHeight(int32_t type, int32_t player, const Z_Vector& at) {
  const ObjectHandle probe = CreateObject(type, player, at, Z_Quaternion());
  if (probe == object_handle::kNone) return 0.0f;
  const float half = World().objectHalfHeight ? World().objectHalfHeight(probe) : 0.0f;
  DeleteObject(probe);
  return half;
}

// Inside the map: 0 up to just below its size.
float ClampToMap(float v, float size) {
  // The largest float below the size, so that a point on the far edge still lies inside. With size
  // 256, an input of 300 gives the float just under 256 and -3 gives 0; a size of 0 gives 0.
  const float top = size > 0.0f ? std::nextafter(size, 0.0f) : 0.0f;
  return v < 0.0f ? 0.0f : (v > top ? top : v);
}

Z_Quaternion Yaw(float degrees) {
  Z_Quaternion q;
  Z_Quaternion::FromAxisAngleDegrees(0.0f, 0.0f, 1.0f, q, degrees);
  return q;
}

// The direction (0, 1, 0) turned by the quaternion.
Z_Vector Direction(const Z_Quaternion& q) {
  Z_Vector v{0.0f, 1.0f, 0.0f, 0.0f};
  Z_Quaternion::RotateVector(q, v);
  v.w = 1.0f;
  return v;
}

// a then b: the rotation that turns by b first, then by a.
Z_Quaternion Product(const Z_Quaternion& a, const Z_Quaternion& b) {
  Z_Quaternion r;
  r.w = a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z;
  r.x = a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y;
  r.y = a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x;
  r.z = a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w;
  return r;
}

// The yaw, then up turned onto the ground's normal (no trigonometry: the
// half-way quaternion between the two unit vectors).
Z_Quaternion GroundAligned(float yawDegrees, float x, float y) {
  const Z_Quaternion yaw = Yaw(yawDegrees);
  if (!World().groundNormal) return yaw;
  Z_Vector n = World().groundNormal(x, y);
  const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  // Written as a negated comparison so that a NaN length fails it too; a zero or infinite normal
  // also falls back to the yaw alone.
  if (!(length > 0.0f) || !std::isfinite(length)) return yaw;
  n.x /= length;
  n.y /= length;
  n.z /= length;
  Z_Quaternion tilt;
  // The unnormalised turn from up (0, 0, 1) to n is one plus their dot product, with their cross
  // product as the vector part. For n = (0.6, 0, 0.8) this is w 1.8 and y 0.6, normalised about
  // 0.949 and 0.316, a tilt of about 36.9 degrees whose cosine is 0.8.
  tilt.w = 1.0f + n.z;
  tilt.x = -n.y;
  tilt.y = n.x;
  tilt.z = 0.0f;
  const float t = std::sqrt(tilt.w * tilt.w + tilt.x * tilt.x + tilt.y * tilt.y);
  // Straight down has no half-way turn: keep the yaw alone.
  if (!(t > 1e-6f)) return yaw;
  tilt.w /= t;
  tilt.x /= t;
  tilt.y /= t;
  return Product(tilt, yaw);
}

// Resolves a handle at each use. Gives null for no handle, for a handle of another kind, and for a
// unit that is gone, free, dead or dying, so callers need only one test.
Unit* LiveUnit(ObjectHandle h) {
  if (h == object_handle::kNone || object_handle::KindOf(h) != object_handle::kUnit) return nullptr;
  Unit* u = GetUnitByHandle(h);
  return u && !u->IsFree() && !u->IsDeadOrDying() ? u : nullptr;
}

// The spell's gear instance while it is still the use the spell stored.
BattleGearInstance* SpellGear(const GlobalSpell& s) {
  if (s.gearInstance < 0) return nullptr;
  BattleGearInstance* g = BattleGearInstancePool::GetInstance(s.gearInstance);
  return g && g->IsUse(s.gearUse) ? g : nullptr;
}

// Stores index and use number together, since SpellGear needs both to tell this use of a pooled
// instance from a later one. Null clears the pair to -1 and 0.
void HoldGear(GlobalSpell& s, BattleGearInstance* g) {
  s.gearInstance = g ? g->index : -1;
  s.gearUse = g ? g->useNumber : 0;
}

// Reset sets the type to -1, which is what IsFree reads, so the record is wiped before it joins
// the free list. Everything EndSpell needs from it must have been used by then.
void FreeRecord(GlobalSpell* s) {
  g_spells.running.RemoveValue(s);
  s->Reset();
  g_spells.free.Add(s);
}

// ---- the types' work ----

int32_t SummonType(int32_t type) { return type == 0 ? Manager::kSummonType0 : Manager::kSummonType1; }

bool StartSummon(GlobalSpell& s) {
  // Turned by pi about the vertical.
  Z_Quaternion turned;
  turned.w = 0.0f;
  turned.z = 1.0f;
  const int32_t unitType = SummonType(s.type);
  Unit* u = UnitManager::CreateUnit(Z_Matrix(s.point, turned), s.caster, unitType, 1.0f, UnitManager::kAnySlot,
                                    true, false);
  // Nothing has been changed yet at this point, so a plain false is enough for CastSpell to undo
  // the cast.
  if (!u) return false;
  u->orderController.BeginSummoning();
  s.created = u->GetHandle();
  if (IsLocal(s.caster) && World().addHeroPortrait) World().addHeroPortrait(unitType);
  return true;
}

bool StartMarkHero(GlobalSpell& s) {
  Unit* u = LiveUnit(s.targetUnit);
  // Both refusals come before any flag is changed. A hero type already disabled for the caster is
  // refused, so the same hero line cannot be marked twice while its flag is off.
  if (!u || !UnitManager::IsUnitTypeEnabled(s.caster, u->GetTypeId())) return false;
  const int32_t type = u->GetTypeId();
  UnitManager::SetUnitTypeEnabled(s.caster, type, false);
  // The two heroes of one line stand for each other.
  if (type == Manager::kHeroTypeA) UnitManager::SetUnitTypeEnabled(s.caster, Manager::kHeroTypeB, false);
  if (type == Manager::kHeroTypeB) UnitManager::SetUnitTypeEnabled(s.caster, Manager::kHeroTypeA, false);
  return true;
}

void StartRockCircle(GlobalSpell& s, const GlobalSpellTypeRecord& r) {
  Z_Random& random = SynchronisedRandoms::General();
  const float base = GroundHeight(s.point.x, s.point.y);
  // The band the rocks bob in. With ground at 10 it runs from 12 to 16, and at 0.1 a tick a rock
  // needs about 40 ticks from one end to the other.
  s.minimumHeight = base + 2.0f;
  s.maximumHeight = base + 6.0f;
  s.bobbing = 1;
  s.rocks.clear();
  ProbeHalfHeight(r.objectType, s.caster, s.point);
  const float width = UnitServices::MapWidth(), height = UnitServices::MapHeight();
  for (int32_t i = 0; i < Manager::kRockCount; ++i) {
    // Rocks up to index kLastInner land 2 to 6 units from the point, the others 6 to 10. The draws
    // come from the synchronised generator, so their number and order are part of the simulation:
    // adding, dropping or swapping one changes everything drawn after it.
    const float distance = i <= Manager::kLastInner ? random.RangeFloat(2.0f, 6.0f) : random.RangeFloat(6.0f, 10.0f);
    const float scale = random.RangeFloat(1.0f, 2.0f);
    const float lift = random.RangeFloat(2.0f, 6.0f);
    const float speed = random.RangeFloat(36.0f, 96.0f);
    const float yaw = random.RangeFloat(0.0f, 360.0f);
    const Z_Quaternion q = Yaw(yaw);
    const Z_Vector d = Direction(q);
    Z_Vector at{ClampToMap(s.point.x + d.x * distance, width), ClampToMap(s.point.y + d.y * distance, height), 0.0f,
                1.0f};
    at.z = WalkableHeight(at.x, at.y) + lift + base;
    const ObjectHandle rock = CreateObject(r.objectType, s.caster, at, q);
    // Every rock starts rising; the draw is made all the same.
    const bool rising = random.Below(1) == 0;
    // Left only after all draws for this rock are made, so a rock that cannot be created does not
    // shift the random values of the next ones.
    if (rock == object_handle::kNone) continue;
    if (World().scaleObject) World().scaleObject(rock, scale);
    PlayAnimation(rock, 7);
    GlobalSpell::Rock rec;
    rec.object = rock;
    // Simulation and display start from the same height, direction and rotation; from here
    // RockTick moves the first of each pair and RockFrame the copy.
    rec.height = rec.heightCopy = at.z;
    rec.rising = rec.risingCopy = rising ? 1 : 0;
    rec.orbit = rec.display = q;
    rec.speed = speed;
    s.rocks.push_back(rec);
  }
}

bool StartDecayingObject(GlobalSpell& s, const GlobalSpellTypeRecord& r) {
  // A record without an object type cannot start this spell, as the object is the spell: its
  // health decides when it ends.
  if (r.objectType == -1) return false;
  const ObjectHandle o = CreateObject(r.objectType, s.caster, s.point, Z_Quaternion());
  if (o == object_handle::kNone) return false;
  BattleGearInstance* g = BattleGearInstancePool::CreateInstance(Manager::kDecayGear);
  if (!g) {
    // A full pool: the object would stand without its gear.
    DeleteObject(o);
    return false;
  }
  s.created = o;
  PlayAnimation(o, 1);
  // Played once, so its handle is not kept; s.sound is reserved for the loop that DecayTick starts
  // when the object has risen.
  PlaySound(Manager::kRiseSound, s.point, false);
  g->ownerPlayer = s.caster;
  g->AttachToObject(o);
  g->Activate();
  // Nothing after this can fail, so the object and the instance need no undoing. An untimed spell
  // lives only while this instance is active, which TickSpell checks through the stored pair.
  HoldGear(s, g);
  if (World().addVisionSource) World().addVisionSource(s.caster, o);
  return true;
}

// The rock circle's lasting dust over its point (view state: the saved
// game keeps none, a load raises it again).
void StartRockDust(GlobalSpell& s) {
  // A nonzero effect is already showing, so calling this again, as RestoreAfterLoad may, does not
  // stack a second one.
  if (s.effect != 0 || !World().createEffect) return;
  s.effect = World().createEffect(Manager::kRockEffect,
                                  Z_Vector{s.point.x, s.point.y, GroundHeight(s.point.x, s.point.y) + 2.0f, 1.0f});
}

// Does the start work of the spell's type; false makes CastSpell take back the flags, its own gear
// instance and the record. It knows nothing of what a starter made, so a starter that fails must
// first remove that itself, as StartDecayingObject does. Types without a case need no start work
// and succeed.
bool StartType(GlobalSpell& s, const GlobalSpellTypeRecord& r) {
  switch (s.type) {
    case 0:
    case 1: return StartSummon(s);
    case 3:
      if (World().playEffect) World().playEffect(r.effectType, Z_Vector{s.point.x - 7.0f, s.point.y, s.point.z, 1.0f});
      return true;
    case 5: return StartMarkHero(s);
    case 8: {
      StartRockCircle(s, r);
      s.sound = PlaySound(Manager::kRockSound, s.point, true);
      StartRockDust(s);
      return true;
    }
    case 9: return StartDecayingObject(s, r);
    default: return true;
  }
}

void Scatter(GlobalSpell& s, const GlobalSpellTypeRecord& r) {
  Z_Random& random = SynchronisedRandoms::General();
  const float radius = r.scatterRadius;
  // The half height lets each object be raised by its own scaled size below: a half of 1.5 at
  // scale 0.8 puts it 1.2 above the walkable height.
  const float half = ProbeHalfHeight(r.objectType, s.caster, s.point);
  const float width = UnitServices::MapWidth(), height = UnitServices::MapHeight();
  for (int32_t i = 0; i < Manager::kScatterCount; ++i) {
    const float directionYaw = random.RangeFloat(0.0f, 360.0f);
    const float orientationYaw = random.RangeFloat(0.0f, 360.0f);
    const float scale = random.RangeFloat(0.7f, 1.0f);
    // The first objects, up to index kLastInner, fall in the inner half of the radius and the rest
    // in the outer half: with radius 20 that is 0 to 10 and 10 to 20. All four draws are made
    // before the object is created, so a failed creation leaves the random sequence as it was.
    const float distance = i <= Manager::kLastInner ? random.RangeFloat(0.0f, radius * 0.5f)
                                                    : random.RangeFloat(radius * 0.5f, radius);
    const Z_Vector d = Direction(Yaw(directionYaw));
    Z_Vector at{ClampToMap(s.point.x + d.x * distance, width), ClampToMap(s.point.y + d.y * distance, height), 0.0f,
                1.0f};
    at.z = WalkableHeight(at.x, at.y) + half * scale;
    const ObjectHandle o = CreateObject(r.objectType, s.caster, at, GroundAligned(orientationYaw, at.x, at.y));
    if (o != object_handle::kNone && World().scaleObject) World().scaleObject(o, scale);
  }
}

float PlanarDistance(const Z_Vector& a, const Z_Vector& b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return std::sqrt(dx * dx + dy * dy);
}

// Advances the simulated rocks by one tick, so its pace depends on how often Update is called and
// not on the time passed. Rocks whose object is gone are skipped and stay in the list.
void RockTick(GlobalSpell& s) {
  for (GlobalSpell::Rock& rock : s.rocks) {
    Z_Vector at;
    if (!ObjectExists(rock.object) || !World().objectPosition || !World().objectPosition(rock.object, at)) continue;
    // The orbit radius is not stored but read back from where the rock stands now, so moving a
    // rock by other means changes its circle.
    const float d = PlanarDistance(at, s.point);
    rock.orbit = Product(Yaw(rock.speed), rock.orbit);
    const Z_Vector dir = Direction(rock.orbit);
    if (s.bobbing) {
      // Each end of the band is clamped and turns the rock round, with one animation set for
      // rising and another for sinking. A rock created above the band is brought to its top on the
      // first tick.
      if (rock.rising) {
        rock.height += 0.1f;
        if (rock.height >= s.maximumHeight) {
          rock.height = s.maximumHeight;
          rock.rising = 0;
          PlayAnimation(rock.object, 0);
        }
      } else {
        rock.height -= 0.1f;
        if (rock.height <= s.minimumHeight) {
          rock.height = s.minimumHeight;
          rock.rising = 1;
          PlayAnimation(rock.object, 7);
        }
      }
    }
    const Z_Vector to{s.point.x + dir.x * d, s.point.y + dir.y * d, rock.height, 1.0f};
    if (World().placeObject) World().placeObject(rock.object, to, rock.orbit);
  }
}

// Moves only the display copies, by real frame time, and reads the simulated position without
// changing it. StateHash covers height, rising and orbit, so writing those here would make
// machines with different frame rates disagree.
void RockFrame(GlobalSpell& s, uint32_t dt) {
  if (!World().placeObjectVisual || !World().objectPosition) return;
  // Milliseconds to seconds. A frame of 20 ms gives 0.02, so a rock with speed 50 turns 1 degree
  // and moves 0.02 up or down.
  const float step = float(dt) * 0.001f;
  const int32_t local = PlayerManager::localPlayer;
  for (GlobalSpell::Rock& rock : s.rocks) {
    Z_Vector at;
    if (!ObjectExists(rock.object) || !World().objectPosition(rock.object, at)) continue;
    const float d = PlanarDistance(at, s.point);
    rock.display = Product(Yaw(rock.speed * step), rock.display);
    if (s.bobbing) {
      if (rock.risingCopy) {
        rock.heightCopy += step;
        if (rock.heightCopy >= s.maximumHeight) {
          rock.heightCopy = s.maximumHeight;
          rock.risingCopy = 0;
        }
      } else {
        rock.heightCopy -= step;
        if (rock.heightCopy <= s.minimumHeight) {
          rock.heightCopy = s.minimumHeight;
          rock.risingCopy = 1;
        }
      }
    }
    const Z_Vector dir = Direction(rock.display);
    const Z_Vector shown{s.point.x + dir.x * d, s.point.y + dir.y * d, rock.heightCopy, 1.0f};
    // Only a local player within range has a fog to ask; otherwise, or without the hook, the rock
    // is shown.
    const bool hidden = PlayerInRange(local) && World().playerSees && !World().playerSees(local, shown);
    World().placeObjectVisual(rock.object, shown, rock.display, hidden);
  }
}

// Drives the decaying object by the animation set it is playing: rising (1) goes over to standing
// (0), where health drains, and standing goes over to dying (5) at zero health. The object itself
// thus holds the state, and a loaded game continues from it. If the object is gone the spell just
// stops.
void DecayTick(GlobalSpell& s, const GlobalSpellTypeRecord& r, uint32_t elapsed) {
  const ObjectHandle o = s.created;
  if (!ObjectExists(o)) {
    s.running = 0;
    return;
  }
  int32_t set = -1;
  bool ended = false;
  if (!World().objectAnimation || !World().objectAnimation(o, set, ended)) return;
  switch (set) {
    case 1:  // rising
      if (ended) {
        PlayAnimation(o, 0);
        // Drops any sound still held before its handle is overwritten, as a lost handle could no
        // longer be stopped.
        StopSound(s.sound, 0.0f);
        s.sound = PlaySound(Manager::kDecaySound, s.point, true);
      }
      break;
    case 0: {  // standing
      float health = 0.0f, maximum = 0.0f;
      if (!World().objectHealth || !World().objectHealth(o, health, maximum)) break;
      // The rate is a percentage of maximum health per second. With rate 2, 500 ms elapsed and a
      // maximum of 400, the object loses 2 * 0.5 / 100 * 400 = 4 health.
      health -= r.decayRate * (float(elapsed) * 0.001f) / 100.0f * maximum;
      if (World().setObjectHealth) World().setObjectHealth(o, health);
      if (health <= 0.0f) {
        PlayAnimation(o, 5);
        StopSound(s.sound, 2.0f);
      }
      break;
    }
    case 5:  // dying
      if (World().deselectObject) World().deselectObject(o);
      if (ended) {
        // Vision is taken away while the handle still names the object; after the deletion the
        // record forgets it, and the next Update ends the spell.
        if (World().removeVisionSource) World().removeVisionSource(s.caster, o);
        DeleteObject(o);
        s.created = object_handle::kNone;
        s.running = 0;
      }
      break;
    default: break;
  }
}

// Undoes what the running spell holds: gear, casting flags, sound, effect and, for a summon, the
// unit. It leaves the record on the running list with caster and type intact; Update calls
// FreeRecord right after.
void EndSpell(GlobalSpell& s) {
  // SpellGear returns null when the pool has given the instance to another use, so a stale index
  // never releases an instance that belongs to someone else.
  if (BattleGearInstance* g = SpellGear(s)) BattleGearInstancePool::ReleaseInstance(g);
  HoldGear(s, nullptr);
  if (PlayerInRange(s.caster)) {
    g_spells.freeToCast[s.caster] = 1;
    if (TypeInRange(s.type)) g_spells.castable[s.caster].Set(uint32_t(s.type), true);
  }
  s.running = 0;
  s.recastableNow = 1;
  switch (s.type) {
    case 0:
    case 1: {
      // A summon that died took its portrait with it on its tick (created thing cleared).
      if (s.created == object_handle::kNone) break;
      if (Unit* u = LiveUnit(s.created)) {
        // Twice armour and health together, so the blow exceeds what the unit has left: armour 50
        // and health 200 give 500.
        const float damage = (u->GetArmor() + u->GetHealth()) * 2.0f;
        u->TakeDamage(nullptr, damage, 1000, -1, true, true, false);
      }
      if (IsLocal(s.caster) && World().removeHeroPortrait) World().removeHeroPortrait(SummonType(s.type));
      break;
    }
    case 8:
      s.rocks.clear();
      StopSound(s.sound, 1.0f);
      if (s.effect != 0 && World().releaseEffect) World().releaseEffect(s.effect);
      s.effect = 0;
      break;
    case 9:
      // A decaying object taken away by something else leaves its loop behind otherwise.
      StopSound(s.sound, 2.0f);
      break;
    default: break;
  }
  TraceSpell("ended", s);
}

// One simulation step. It first decides whether the spell goes on, then does the type's work.
// Ending here only clears the running flag; the clean-up waits for the next Update, so the record
// stays on the running list until then.
void TickSpell(GlobalSpell& s, uint32_t now) {
  const GlobalSpellTypeRecord* r = Manager::Record(s.type);
  const uint32_t elapsed = ElapsedGameTime(now, s.lastTick);
  if (s.timed) {
    // Compared before subtracting, as both are unsigned: with 50 ms left and 60 elapsed, the
    // subtraction would wrap to a huge remaining time.
    if (elapsed >= s.remaining) {
      s.running = 0;
      s.timed = 0;
      return;
    }
    s.remaining -= elapsed;
  } else {
    // An untimed spell lasts as long as its gear instance is active. One without any gear
    // therefore stops on its first tick. Timed spells do not look at their gear here.
    const BattleGearInstance* g = SpellGear(s);
    if (!g || !g->active) {
      s.running = 0;
      return;
    }
  }
  // A type without a record still runs out its time above but does no work.
  if (s.tickWork && r) {
    switch (s.type) {
      case 0:
      case 1:
        if (!LiveUnit(s.created)) {
          // Clearing the handle tells EndSpell that the portrait is already gone, so it is not
          // removed twice.
          s.running = 0;
          s.created = object_handle::kNone;
          if (IsLocal(s.caster) && World().removeHeroPortrait) World().removeHeroPortrait(SummonType(s.type));
        }
        break;
      case 5:
        if (!LiveUnit(s.targetUnit)) s.running = 0;
        break;
      case 6:
        // The objects appear on the first tick more than 100 ms after the cast, and clearing
        // tickWork makes that happen once. A spell that ends sooner scatters nothing.
        if (ElapsedGameTime(now, s.startTime) > 100) {
          Scatter(s, *r);
          s.tickWork = 0;
        }
        break;
      case 8: RockTick(s); break;
      case 9: DecayTick(s, *r, elapsed); break;
      default: break;
    }
  }
  s.lastTick = now;
}

void Mix(uint64_t& h, uint64_t v) { Fnv1aMix64(h, v); }

// Copies the bit pattern, so StateHash notices even the smallest difference between two floats;
// 0.0 and -0.0 count as different.
uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// Bit i of the result stands for type i, so types 0 and 3 give 9. Types from 64 on are left out.
uint64_t Mask(const Z_BitArray& bits) {
  uint64_t m = 0;
  for (uint32_t i = 0; i < bits.BitCount() && i < 64; ++i)
    if (bits.Test(i)) m |= uint64_t(1) << i;
  return m;
}

}  // namespace

void GlobalSpellManager::Init() {
  // The array and the lists are allocated only the first time; a later call reuses them. Room for
  // all rocks is reserved here, so casting a rock circle need not allocate.
  if (!g_spells.spells) {
    g_spells.spells.reset(new GlobalSpell[kSpellCount]);
    g_spells.running.Init(kSpellCount, kSpellCount);
    g_spells.free.Init(kSpellCount, kSpellCount);
    g_spells.free.SetCompare(&ByIndex);
    for (int32_t i = 0; i < kSpellCount; ++i) g_spells.spells[i].rocks.reserve(kRockCount);
  }
  g_spells.running.Clear();
  g_spells.free.Clear();
  for (int32_t i = 0; i < kSpellCount; ++i) {
    GlobalSpell& s = g_spells.spells[i];
    s.index = i;
    s.Reset();
    g_spells.free.Add(&s);
  }
  for (int32_t p = 0; p < kPlayerCount; ++p) {
    g_spells.allowed[p].Resize(kTypeCount, false);
    g_spells.castable[p].Resize(kTypeCount, true);
    g_spells.freeToCast[p] = 1;
  }
  g_spells.enabled = 1;
}

// Back to the state of a new game without giving up memory. Records are freed without EndSpell, so
// gear instances, sounds, effects and summoned units are not touched here.
void GlobalSpellManager::Reset() {
  if (!g_spells.spells) return;
  while (!g_spells.running.IsEmpty()) FreeRecord(g_spells.running.Head()->value);
  // Records come back in the order their spells were freed; sorting makes the next casts take the
  // same indices whatever happened in the last game.
  g_spells.free.Sort(true);
  for (int32_t p = 0; p < kPlayerCount; ++p) {
    g_spells.allowed[p].Resize(kTypeCount, true);
    g_spells.allowed[p].SetAll();
    g_spells.castable[p].Resize(kTypeCount, true);
    g_spells.castable[p].SetAll();
    g_spells.freeToCast[p] = 1;
  }
  g_spells.enabled = 1;
}

// The lists point into the array, so they are emptied first. Afterwards IsInitialised is false,
// and Init may build everything again.
void GlobalSpellManager::Shutdown() {
  g_spells.running.FreeAll();
  g_spells.free.FreeAll();
  g_spells.spells.reset();
  for (int32_t p = 0; p < kPlayerCount; ++p) {
    g_spells.allowed[p].Release();
    g_spells.castable[p].Release();
    g_spells.freeToCast[p] = 0;
  }
  g_spells.enabled = 0;
}

bool GlobalSpellManager::IsInitialised() { return g_spells.spells != nullptr; }

// Stops new casts through CanCast and IsValidTargetPoint; spells already running go on, since
// Update does not ask for it.
void GlobalSpellManager::SetEnabled(bool on) { g_spells.enabled = on ? 1 : 0; }
bool GlobalSpellManager::IsEnabled() { return g_spells.enabled != 0; }

void GlobalSpellManager::SetTypeAllowed(int32_t type, int32_t player, bool allowed) {
  if (!IsInitialised() || !TypeInRange(type) || !PlayerInRange(player)) return;
  g_spells.allowed[player].Set(uint32_t(type), allowed);
}

bool GlobalSpellManager::IsTypeAllowed(int32_t type, int32_t player) {
  return IsInitialised() && TypeInRange(type) && PlayerInRange(player) && g_spells.allowed[player].Test(uint32_t(type));
}

bool GlobalSpellManager::IsTypeCastable(int32_t type, int32_t player) {
  return IsInitialised() && TypeInRange(type) && PlayerInRange(player) &&
         g_spells.castable[player].Test(uint32_t(type));
}

bool GlobalSpellManager::IsFreeToCast(int32_t player) {
  return PlayerInRange(player) && g_spells.freeToCast[player] != 0;
}

void GlobalSpellManager::SetCostSwitch(bool (*costsEnabled)()) { g_spells.costsEnabled = costsEnabled; }

// Gives null for a type out of range as well as for one the database marks as not present, so
// callers need a single test.
const GlobalSpellTypeRecord* GlobalSpellManager::Record(int32_t type) {
  if (!TypeInRange(type)) return nullptr;
  const GlobalSpellTypeRecord* r = GetGlobalSpellTypeRecord(type);
  return r && r->present ? r : nullptr;
}

bool GlobalSpellManager::CanCast(int32_t type, int32_t player) {
  const GlobalSpellTypeRecord* r = Record(type);
  if (!r || !PlayerInRange(player) || !IsInitialised()) return false;
  if (!g_spells.enabled || !IsTypeAllowed(type, player)) return false;
  // With costs switched off, the power, the free-to-cast flag and the castable bit are all
  // skipped; only the enabled switch and the allowed bit still count.
  if (!CostsEnabled()) return true;
  const Player* p = PlayerManager::GetPlayer(player);
  if (!p) return false;
  return p->powerUnits >= PowerCost(*r) && g_spells.freeToCast[player] && IsTypeCastable(type, player);
}

// Tests the place, not the price: power and cast flags are CanCast's part. A missing sight or
// ground hook passes its test, while a missing unit hook fails a type that needs a target.
bool GlobalSpellManager::IsValidTargetPoint(const Z_Vector& point, int32_t type, int32_t player) {
  const GlobalSpellTypeRecord* r = Record(type);
  if (!r || !PlayerInRange(player) || !IsInitialised()) return false;
  if (!g_spells.enabled || !IsTypeAllowed(type, player)) return false;
  if (!r->outsideSight && World().playerSees && !World().playerSees(player, point)) return false;
  if (!r->onBuildings && BuildingManager::BuildingAtPoint(point.x, point.y)) return false;
  if (r->targetsUnit) {
    // The target is the unit under the cursor, not one looked up at the point. It must be a hero
    // whose type is still enabled for the player, matching the test in StartMarkHero.
    const ObjectHandle h = World().unitUnderCursor ? World().unitUnderCursor() : object_handle::kNone;
    const Unit* u = h != object_handle::kNone && object_handle::KindOf(h) == object_handle::kUnit ? GetUnitByHandle(h)
                                                                                                  : nullptr;
    if (!u || u->IsFree() || !u->IsHero() || !UnitManager::IsUnitTypeEnabled(player, u->GetTypeId())) return false;
  }
  return r->noGroundNeeded || !World().cursorOnGround || World().cursorOnGround();
}

// Casts at once or leaves things as they were, returning null. It calls neither CanCast nor
// IsValidTargetPoint, so permission, power and place are for the caller to test first. The order
// matters: take a record, bind the gear, save and change the flags, start the type, and only then
// activate the gear and take the power.
GlobalSpell* GlobalSpellManager::CastSpell(int32_t type, int32_t player, const Z_Vector& point, ObjectHandle target) {
  const GlobalSpellTypeRecord* r = Record(type);
  Player* caster = PlayerManager::GetPlayer(player);
  char text[160];
  auto refuse = [&](const char* why) -> GlobalSpell* {
    if (World().trace) {
      std::snprintf(text, sizeof text, "cast type %d player %d at (%.1f, %.1f) refused: %s", type, player,
                    double(point.x), double(point.y), why);
      Trace(text);
    }
    return nullptr;
  };
  if (!IsInitialised()) return nullptr;
  if (!r || !PlayerInRange(player) || !caster) return refuse("no such type or player");
  // A NaN or infinite coordinate is refused before a record is taken, as it would spread into
  // every position derived from the point.
  if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z)) return refuse("bad point");
  // The record comes from the head of the free list, so the order of that list decides which index
  // a spell gets. That is why FreeOrder and OrderFree exist.
  GlobalSpell* s = g_spells.free.RemoveHead();
  if (!s) return refuse("all spells running");
  g_spells.running.Add(s);
  const uint32_t now = UnitServices::Now();
  s->caster = player;
  s->type = type;
  // The record holds seconds: 30 becomes 30000 ms. Zero or less makes the spell untimed, and its
  // gear then decides how long it lasts.
  s->remaining = r->duration > 0 ? uint32_t(r->duration) * 1000u : 0u;
  s->timed = s->remaining != 0 ? 1 : 0;
  s->point = point;
  s->point.w = 1.0f;
  s->targetUnit = target;

  bool ok = true;
  BattleGearInstance* g = nullptr;
  if (r->gearDefinition >= 0) {
    g = BattleGearInstancePool::CreateInstance(r->gearDefinition);
    if (!g) {
      ok = false;
    } else if (r->targetsUnit) {
      // The caster owns the instance at the point while the target is
      // tested, so the range and sight tests measure from there for the caster.
      g->AttachToLocation(s->point, player);
      if (LiveUnit(target) && g->IsValidUnitTarget(target, true))
        g->AttachToUnit(target);
      else
        ok = false;
    } else {
      g->AttachToLocation(s->point, player);
    }
  }

  // The common start, undone when the cast fails.
  const uint8_t wasFree = g_spells.freeToCast[player];
  const bool wasCastable = g_spells.castable[player].Test(uint32_t(type));
  if (ok) {
    g_spells.freeToCast[player] = r->exclusive ? 0 : 1;
    s->running = 1;
    s->recastableNow = r->recastable ? 1 : 0;
    g_spells.castable[player].Set(uint32_t(type), s->recastableNow != 0);
    s->startTime = s->lastTick = s->lastFrame = now;
    ok = StartType(*s, *r);
  }
  if (!ok) {
    // The instance was not activated yet, and the record does not hold it, so it is released
    // directly here.
    if (g) BattleGearInstancePool::ReleaseInstance(g);
    g_spells.freeToCast[player] = wasFree;
    g_spells.castable[player].Set(uint32_t(type), wasCastable);
    FreeRecord(s);
    return refuse("start failed");
  }
  // Skipped when the record names no gear, so the instance that StartDecayingObject stored in the
  // record stays held.
  if (g) {
    g->Activate();
    HoldGear(*s, g);
  }
  // Reached only after a successful start, so a refused cast costs nothing and is not counted.
  caster->SpendPower(PowerCost(*r));
  caster->statistics.Add(PlayerStatistics::kSpellsCast);
  TraceSpell("cast", *s);
  if (World().announceCast) World().announceCast(player, type);
  return s;
}

void GlobalSpellManager::Update(uint32_t now) {
  if (!IsInitialised()) return;
  Z_ListNode<GlobalSpell*>* n = g_spells.running.Head();
  while (n) {
    // Taken before the work, because FreeRecord removes the current node from the list.
    Z_ListNode<GlobalSpell*>* next = n->next;
    GlobalSpell& s = *n->value;
    if (!s.running) {
      // EndSpell reads caster, type and handles that FreeRecord wipes, so it has to come first.
      EndSpell(s);
      FreeRecord(&s);
    } else {
      TickSpell(s, now);
    }
    n = next;
  }
}

void GlobalSpellManager::UpdateFrame(uint32_t now) {
  if (!IsInitialised()) return;
  for (auto* n = g_spells.running.Head(); n; n = n->next) {
    GlobalSpell& s = *n->value;
    if (!s.running) continue;
    if (s.type == 8 && s.tickWork) RockFrame(s, ElapsedGameTime(now, s.lastFrame));
    // Advanced for spells of every type, so the rock circle's next frame step covers only the time
    // since this frame.
    s.lastFrame = now;
  }
}

// The first match in list order. It may be a spell whose running flag is already cleared but which
// the next Update has yet to end.
GlobalSpell* GlobalSpellManager::FindRunning(int32_t type, int32_t player) {
  if (!Record(type) || !PlayerInRange(player) || !IsInitialised()) return nullptr;
  for (auto* n = g_spells.running.Head(); n; n = n->next)
    if (n->value->type == type && n->value->caster == player) return n->value;
  return nullptr;
}

// Claims one particular record, as a saved game needs it, instead of the head of the free list.
// Null for a bad index or a record not on the free list. The record comes back wiped with type -1,
// so the caller must fill it in.
GlobalSpell* GlobalSpellManager::TakeSpellAtIndex(int32_t index) {
  GlobalSpell* s = GetSpell(index);
  if (!s || !g_spells.free.FindNode(s)) return nullptr;
  g_spells.free.RemoveValue(s);
  s->Reset();
  g_spells.running.Add(s);
  return s;
}

// Call after records, gear instances, units and objects are loaded: it binds each spell to its
// instance and raises again the sounds and effects that a saved game leaves out.
void GlobalSpellManager::RestoreAfterLoad() {
  if (!IsInitialised()) return;
  for (auto* n = g_spells.running.Head(); n; n = n->next) {
    GlobalSpell& s = *n->value;
    // A loaded spell knows its instance by index alone: it holds the instance
    // the load put there.
    if (s.gearInstance >= 0) HoldGear(s, BattleGearInstancePool::GetInstance(s.gearInstance));
    switch (s.type) {
      case 5:
        // A mark the saved game brought back active on its hero stands as
        // saved (its effects are in the hero's record, its times go on);
        // only one that is not there is put on again.
        if (BattleGearInstance* g = SpellGear(s); g && !(g->active && g->ownerUnit == s.targetUnit)) {
          // Switched off first, so that the instance is put on the hero from an inactive state.
          g->Deactivate();
          g->ActivateOnUnit(s.targetUnit);
        }
        break;
      case 8:
        s.sound = PlaySound(kRockSound, s.point, true);
        StartRockDust(s);
        break;
      case 9: {
        int32_t set = -1;
        bool ended = false;
        if (ObjectExists(s.created) && World().objectAnimation && World().objectAnimation(s.created, set, ended) &&
            set == 0)
          s.sound = PlaySound(kDecaySound, s.point, true);
        break;
      }
      default: break;
    }
  }
}

uint32_t GlobalSpellManager::AllowedMask(int32_t player) {
  return IsInitialised() && PlayerInRange(player) ? uint32_t(Mask(g_spells.allowed[player])) : 0u;
}

uint32_t GlobalSpellManager::CastableMask(int32_t player) {
  return IsInitialised() && PlayerInRange(player) ? uint32_t(Mask(g_spells.castable[player])) : 0u;
}

uint8_t GlobalSpellManager::FreeToCastByte(int32_t player) {
  return PlayerInRange(player) ? g_spells.freeToCast[player] : 0;
}

// Puts back one player's flags, reading bit t of each mask as type t, the layout that AllowedMask
// and CastableMask write. The shift needs kTypeCount to stay within 32.
void GlobalSpellManager::RestorePlayer(int32_t player, uint8_t freeToCast, uint32_t allowedMask,
                                       uint32_t castableMask) {
  if (!IsInitialised() || !PlayerInRange(player)) return;
  g_spells.freeToCast[player] = freeToCast;
  for (uint32_t t = 0; t < uint32_t(kTypeCount); ++t) {
    g_spells.allowed[player].Set(t, (allowedMask >> t) & 1u);
    g_spells.castable[player].Set(t, (castableMask >> t) & 1u);
  }
}

// The same binding by index for a single spell; it takes the instance's present use number, so the
// instance must already be loaded.
void GlobalSpellManager::HoldLoadedGear(GlobalSpell& spell) {
  HoldGear(spell, spell.gearInstance >= 0 ? BattleGearInstancePool::GetInstance(spell.gearInstance) : nullptr);
}

uint32_t GlobalSpellManager::FreeOrder(uint32_t* out, uint32_t capacity) {
  uint32_t n = 0;
  for (auto* node = g_spells.free.Head(); node && n < capacity; node = node->next) out[n++] = uint32_t(node->value->index);
  return n;
}

// Gives the free list the saved order, so later casts take the same records as in the game that
// was saved. The whole input is checked before the list is touched; false means nothing changed.
bool GlobalSpellManager::OrderFree(const uint32_t* order, uint32_t count) {
  if (!IsInitialised() || count != g_spells.free.Count()) return false;
  bool seen[kSpellCount] = {};
  for (uint32_t k = 0; k < count; ++k) {
    // With the count equal and every entry in range, distinct and free, the input must be a
    // reordering of the list. For free records 3, 5 and 7, the order 7, 3, 5 passes and 3, 3, 5
    // does not.
    if (order[k] >= uint32_t(kSpellCount) || seen[order[k]] || !g_spells.spells[order[k]].IsFree()) return false;
    seen[order[k]] = true;
  }
  g_spells.free.RemoveAll();
  for (uint32_t k = 0; k < count; ++k) g_spells.free.Add(&g_spells.spells[order[k]]);
  return true;
}

// Gives free records as well as running ones; ask IsFree to tell them apart.
GlobalSpell* GlobalSpellManager::GetSpell(int32_t index) {
  if (!g_spells.spells || index < 0 || index >= kSpellCount) return nullptr;
  return &g_spells.spells[index];
}

uint32_t GlobalSpellManager::RunningCount() { return g_spells.running.Count(); }
const Z_List<GlobalSpell>& GlobalSpellManager::RunningList() { return g_spells.running; }

// Condenses the simulated state into one number for comparing games. View state such as sounds,
// effects, lastFrame and the rocks' display copies must stay out, as it differs between machines.
// The running list is mixed in list order, so the same spells in another order give another hash.
uint64_t GlobalSpellManager::StateHash() {
  uint64_t h = 1469598103934665603ull;
  if (!IsInitialised()) return h;
  for (auto* n = g_spells.running.Head(); n; n = n->next) {
    const GlobalSpell& s = *n->value;
    Mix(h, uint64_t(uint32_t(s.index)) << 32 | uint32_t(s.type));
    Mix(h, uint64_t(uint32_t(s.caster)) << 32 | s.startTime);
    Mix(h, uint64_t(s.remaining) << 32 | s.lastTick);
    Mix(h, uint64_t(s.running) | uint64_t(s.timed) << 8 | uint64_t(s.tickWork) << 16 | uint64_t(s.recastableNow) << 24);
    Mix(h, uint64_t(uint32_t(s.gearInstance)) << 32 | s.targetUnit);
    Mix(h, s.created);
    Mix(h, uint64_t(Bits(s.point.x)) << 32 | Bits(s.point.y));
    Mix(h, Bits(s.point.z));
    for (const GlobalSpell::Rock& rock : s.rocks) {
      Mix(h, uint64_t(rock.object) << 32 | Bits(rock.height));
      Mix(h, uint64_t(rock.rising) << 32 | Bits(rock.speed));
      Mix(h, uint64_t(Bits(rock.orbit.z)) << 32 | Bits(rock.orbit.w));
    }
  }
  // Allowed bits start at bit 0, castable bits at 16 and the free-to-cast flag at 32, so the
  // fields stay apart only while there are at most 16 types.
  for (int32_t p = 0; p < kPlayerCount; ++p)
    Mix(h, Mask(g_spells.allowed[p]) | Mask(g_spells.castable[p]) << 16 | uint64_t(g_spells.freeToCast[p]) << 32);
  Mix(h, g_spells.enabled);
  return h;
}
