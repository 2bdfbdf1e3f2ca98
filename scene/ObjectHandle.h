#pragma once
#include <cstdint>

// A 32-bit reference to a pooled scene object, kept in place of a pointer by
// everything that refers to another object (and by saved games):
//   bits 0-15 slot in the owner's pool, 16-19 generation (0..14, then 0 again),
//   bit 20 inactive (slot free or its object being removed), 21-27 kind, 28-31 zero.
// All bits set is no object.
using ObjectHandle = uint32_t;

namespace object_handle {

constexpr ObjectHandle kNone = 0xFFFFFFFFu;
constexpr uint32_t kSlotMask = 0x0000FFFFu;
constexpr uint32_t kGenerationShift = 16;
constexpr uint32_t kGenerationMask = 0x000F0000u;
constexpr uint32_t kGenerationCount = 15;  // 15 never occurs
constexpr uint32_t kInactiveBit = 0x00100000u;
constexpr uint32_t kKindShift = 21;
constexpr uint32_t kKindMask = 0x7Fu;  // after the shift

// The kinds and their owners.
enum Kind : uint32_t {
  kUnit = 0,            // UnitManager
  kBuilding = 1,        // BuildingManager
  kMapObject = 2,       // ObjectManager
  kEffectInstance = 3,  // EffectManager
  kVisualBuilding = 4,  // VisualBuildingManager
  kVisualObject = 5,    // VisualObjectManager
  kGroundDecal = 6,     // only tells the culler what it holds; no lookup
  kGhostBuilding = 7,   // GhostBuildingManager
  kGameLight = 8,       // only tells the culler what it holds; no lookup
  kKindCount = 9
};

inline uint32_t SlotOf(ObjectHandle h) { return h & kSlotMask; }
inline uint32_t GenerationOf(ObjectHandle h) { return (h & kGenerationMask) >> kGenerationShift; }
inline uint32_t KindOf(ObjectHandle h) { return (h >> kKindShift) & kKindMask; }
inline bool IsInactive(ObjectHandle h) { return (h & kInactiveBit) != 0; }

// The slot a pool's handles must stay below: 0 for the kinds without a lookup
// by handle and for unknown kinds.
uint32_t PoolLimit(uint32_t kind);

}  // namespace object_handle
