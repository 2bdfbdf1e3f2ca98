#pragma once
#include <cstdint>
#include <vector>

#include "effects/ProjectileTypeRecords.h"
#include "foundation/Z_KeySet.h"

class Z_Archive;
class Z_ByteReader;

// One kind of projectile as its "PROJ" file describes it: lifetime, the
// motion, visual and transform tracks (the lifetime is their length), the
// collision block, the impact records by surface and the flight events.
class ProjectileType {
 public:
  static constexpr uint32_t kMaxEventBytes = 1024;
  static constexpr uint32_t kDefaultLifetime = 4000;

  ProjectileType();
  ProjectileType(const ProjectileType&) = delete;
  ProjectileType& operator=(const ProjectileType&) = delete;

  // Lifetime 4000, index -1, every track and record list empty.
  void Reset();
  // Reads archive entry index; on success the type takes that index.
  bool LoadFromArchive(int32_t index, Z_Archive* archive);
  // The whole file, header first; a failed read leaves the reset type.
  bool Read(Z_ByteReader& in);
  // The first record for the surface, else the collision block's default.
  const ProjectileImpactRecord& FindImpactRecord(int32_t surface) const;

  uint32_t lifetime = kDefaultLifetime;
  int32_t index = -1;
  Z_KeySet<ProjectileMotionKey> motion;
  Z_KeySet<ProjectileVisualKey> visual;
  Z_KeySet<ProjectileTransformKey> transform;
  ProjectileCollision collision;
  std::vector<ProjectileImpactRecord> impacts;
  std::vector<ProjectileEventRecord> events;

 private:
  bool ReadBody(Z_ByteReader& in);
};
