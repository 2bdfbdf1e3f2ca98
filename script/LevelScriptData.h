#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Z_String.h"
#include "foundation/Z_Vector.h"

// One script object as the map gives it: its kind (1..5), its name (already
// looked up in the level's name table), its position and up to five
// {key, first value, second value} properties, of which the first
// propertyCount are used.
struct LevelScriptObject {
  struct Property {
    uint32_t key = 0, first = 0, second = 0;
  };
  uint32_t kind = 0;
  Z_String name;
  float position[4] = {};
  uint32_t propertyCount = 0;
  Property properties[5];
};

// A named camera waypoint of the level: where the camera stands and what it looks at.
struct LevelCameraWaypoint {
  Z_Vector position{0.0f, 0.0f, 0.0f, 1.0f}, target{0.0f, 0.0f, 0.0f, 1.0f};
  Z_String name;
};

// A named camera boundary of the level: the four edges handed to the world
// (low x, high y, high x, low y) and the 128 x 128 mask the minimap shows.
struct LevelCameraBoundary {
  static constexpr uint32_t kMaskWords = 128 * 128;
  float edges[4] = {};
  std::vector<uint16_t> mask;
  Z_String name;
};

// The level's script objects by kind: 1 start points, 2 pathing objects,
// 3 kept for the tools, 4 map waypoints, 5 splash points. Filled at battle
// load, emptied at unload.
class LevelScriptData {
 public:
  static constexpr uint32_t kKindCount = 5;
  static constexpr uint32_t kStartPoint = 1, kPathingObject = 2, kToolObject = 3, kMapWaypoint = 4,
                            kSplashPoint = 5;

  struct Entry {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
    Z_String name;
    // The values taken from the properties (which ones depends on the kind);
    // values not given stay 0.
    uint32_t values[3] = {};
  };

  static LevelScriptData& Instance();

  // Appends every object to the list of its kind in the given order; other
  // kinds are skipped, a property count above five reads five, a position
  // that is not finite keeps a point off the waypoints and splash points.
  void Fill(const std::vector<LevelScriptObject>& objects);
  void Clear();
  // The entry of kind 1..5 at a position; null past the list or for another kind.
  const Entry* EntryAt(uint32_t kind, uint32_t index) const;
  const Entry* MapWaypointAt(uint32_t index) const { return EntryAt(kMapWaypoint, index); }
  uint32_t Count(uint32_t kind) const;
  // Once per battle frame: every splash point asks the water for a splash
  // with its radius and strength (floats by their bits), not forced.
  void SplashEveryFrame() const;

 private:
  LevelScriptData();
  std::vector<Entry> lists_[kKindCount];
};
