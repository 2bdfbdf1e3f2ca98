#pragma once
#include <cstdint>
#include <deque>
#include <vector>

#include "effects/ProjectileChainRecord.h"
#include "effects/ProjectileRecord.h"
#include "foundation/Z_Vector.h"
#include "scene/ObjectHandle.h"

class ProjectileInstance;
class ProjectileVisuals;
class Z_ByteReader;
class Z_ByteWriter;
class SceneObject;
class Z_Random;
struct Z_Matrix;

// One launch as a launcher asked for it (whether or not a projectile flew):
// the weapon, where to and from, the player and the values handed on.
struct ProjectileLaunch {
  int32_t type = -1;  // weapon type
  Z_Vector target{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Vector source{0.0f, 0.0f, 0.0f, 1.0f};
  int32_t player = -1;
  float value1 = 0.0f, value2 = 0.0f;  // damage, splash damage
  uint32_t value3 = 0;                 // elapsed attack time
  int32_t value4 = 0, value5 = 0;      // alternate flag, keep-target flag
  ObjectHandle sourceObject = object_handle::kNone;
};

// The game side of projectiles: one record per projectile in flight (who
// fired it, with which weapon, for which player, for how much damage), the
// launches of units, buildings, scripts and animation events, and the
// removal of finished projectiles and the chained shots at each tick. The
// game's rules (heights, hit tests, damage, leading) are engine hooks that
// the game installs after Init; the manager installs the release hook itself.
class ProjectileManager {
 public:
  static constexpr uint32_t kRecordCount = 1000;
  // The latest launch requests kept for inspection.
  static constexpr uint32_t kMaxRecorded = 4096;

  // What the manager asks of the world above this library. A missing service
  // answers as its comment says.
  struct Services {
    // The game time launches start at (none: 0).
    uint32_t (*gameTime)() = nullptr;
    // A player's colour for tinting its shots (none: no tint).
    bool (*playerColour)(int32_t player, uint32_t& colour) = nullptr;
    // The point of a target nearest a point (none, or false: the point
    // itself).
    bool (*aimPoint)(ObjectHandle target, const Z_Vector& near, Z_Vector& out) = nullptr;
    // A source unit's ranges for a weapon; false when the source is not a
    // live unit (the weapon record's ranges are used).
    bool (*unitWeaponRanges)(ObjectHandle source, int32_t weapon, float& minRange, float& maxRange) = nullptr;
    // Whether a handle names an object that still exists (none: none does).
    bool (*isActive)(ObjectHandle handle) = nullptr;
    // The battle-gear projectile trigger (none: nothing is told).
    void (*notifyGear)(const ProjectileInstance& projectile, ObjectHandle struck, const Z_Vector* point) = nullptr;
  };

  // Starts the engine with the visual provider (null: unseen) and the
  // synchronised generator (null: nothing can launch), installs the release
  // hook and puts every record on the free list in index order.
  static bool Init(ProjectileVisuals* visuals = nullptr, Z_Random* synchronised = nullptr);
  static void Shutdown();
  static bool IsReady();
  static void SetServices(const Services& services);
  static const Services& GetServices();

  // Ends the engine's battle, frees every record (the next battle hands
  // them out in index order again) and drops the pending chained shots.
  static void EndBattle();

  // A projectile of the weapon's projectile (or its alternate) from `from`
  // towards `target`: the record, or null when no record is free, the weapon
  // has no record or the engine cannot launch it. Without keepTarget the
  // shot flies at the point only.
  static ProjectileRecord* LaunchProjectile(const SceneObject* source, int32_t weapon, const Z_Vector& target,
                                            const Z_Vector& from, int32_t player, float damage, float splashDamage,
                                            uint32_t elapsed, bool alternate, bool keepTarget);
  // The same at an object, aimed at its point nearest `from`; the engine's
  // launch hook may lead it.
  static ProjectileRecord* LaunchAtObject(int32_t weapon, ObjectHandle target, const Z_Vector& from, int32_t player,
                                          const SceneObject* source, float damage, float splashDamage,
                                          uint32_t elapsed, bool alternate);
  // By handle, for chained shots whose first shooter is known only by it.
  static ProjectileRecord* LaunchAtObjectFrom(int32_t weapon, ObjectHandle target, const Z_Vector& from,
                                              int32_t player, ObjectHandle source, float damage, float splashDamage,
                                              uint32_t elapsed, bool alternate);
  // Releases the engine projectile and frees the record; a free record or a
  // record from elsewhere is ignored.
  static void ReleaseProjectile(ProjectileRecord* record);
  // The live record of an index; null for a free record or an index outside
  // 0..999.
  static ProjectileRecord* FindLiveRecord(int32_t index);
  // Makes the free record of an index live (the saved-game loader); null
  // for an index outside 0..999 or a record already live.
  static ProjectileRecord* RestoreRecord(int32_t index);

  // The engine's tick, then every finished record freed (its engine
  // projectile released only while it still lives), then the chained shots.
  static void Tick(uint32_t gameTime);
  static void UpdatePresentation(uint32_t frameTime);
  static void Draw(uint32_t renderTime);

  // ---- used by the game's hooks ----
  // The record being launched (the launch hook reads it); null otherwise.
  static ProjectileRecord* CurrentRecord();
  // The launch context, valid only inside LaunchAtObject.
  static ObjectHandle ContextTarget();
  static int32_t ContextWeapon();
  static float ContextMinRange();
  static float ContextMaxRange();
  // The owner record of either copy of a projectile.
  static ProjectileRecord* OwnerOf(const ProjectileInstance& projectile);
  // The world matrix of a live record's projectile as it is shown (its
  // presentation copy); false for a free record or a bad index.
  static bool ProjectileMatrix(int32_t index, Z_Matrix& out);
  // Queues a chained shot for the end of the tick.
  static void QueueChain(ProjectileChainRecord&& chain);
  // The engine's release hook: the record is finished and no longer holds
  // the engine projectile.
  static void OnReleased(ProjectileInstance& projectile);

  // ---- saved games ----
  // The projectiles in flight and the pending chained shots (the engine's
  // projectiles, the live records, the launch state, the pending list).
  // Parse reads one stored form into scratch without touching the manager;
  // Restore puts the scratch in place (the battle's projectiles replaced).
  static void Save(Z_ByteWriter& out);
  static bool Parse(Z_ByteReader& in);
  static bool Restore();
  static void DiscardParsed();
  // What the records' stored form leaves out (the continuity record's
  // section): each live record's last struck object, then its flight's
  // homing radius and key states (a section without them restarts the keys).
  static void SaveRest(Z_ByteWriter& out);
  static bool ParseRest(Z_ByteReader& in);
  static bool RestoreRest();
  // The launch state a saved game puts back: the record being launched and
  // the launch's target.
  static void RestoreLaunchState(ProjectileRecord* current, ObjectHandle target);
  // Puts the free records in the given order (every free index once); false,
  // nothing changed, when the indices are not exactly the free records.
  static bool OrderFreeList(const uint32_t* indices, uint32_t count);
  // The live records in launch order; null past the end.
  static ProjectileRecord* LiveAt(uint32_t i);
  static const std::vector<ProjectileChainRecord>& PendingChains();
  static void ReplacePendingChains(std::vector<ProjectileChainRecord>&& chains);

  // ---- inspection ----
  static uint32_t LiveCount();
  static uint32_t FreeCount();
  // The free records' indices, first to be handed out first.
  static std::vector<uint32_t> FreeOrder();
  static uint32_t PendingChainCount();
  // Launch requests, including those that failed.
  static const std::deque<ProjectileLaunch>& Launches();
  static uint64_t LaunchCount();
};
