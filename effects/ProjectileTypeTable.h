#pragma once
#include <cstdint>
#include <memory>
#include <vector>

class ProjectileType;
class Z_Archive;

// The projectile types of the running game, one slot per archive entry,
// loaded on first use and kept while a projectile of that type lives: every
// Acquire counts a use and the matching Release gives it back; the last
// release returns the type to the pool (blocks of 32).
class ProjectileTypeTable {
 public:
  static constexpr uint32_t kTypeCount = 37;
  static constexpr uint32_t kPoolBlock = 32;

  // Frees a previous table and sizes count empty slots over the archive.
  static void Init(uint32_t count, Z_Archive* archive);
  static void Shutdown();
  static bool IsReady();
  static uint32_t Count();

  // The loaded type of a slot, loading it first; null when the table is not
  // set up, the index is out of range, there is no archive or the load fails.
  static ProjectileType* Acquire(int32_t index);
  static void Release(ProjectileType* type);
  static uint32_t UseCount(int32_t index);
  // The slot's type without counting a use (null when not loaded).
  static ProjectileType* Get(int32_t index);
  // Types handed out of the pool blocks and not yet given back.
  static uint32_t TypesInUse();
};
