#pragma once
#include <cstdint>

class Object;
class ObjectManager;
class Z_Archive;

// The battle load's bridge from map objects to walkable surfaces: every
// object whose model carries a walkable mesh (mesh flag Z_Mesh::kWalkable)
// gets a surface set over that mesh in world space, with the route tables
// stored beside its model definition in the model archive (the definition's
// entry name with ".wsrt" for its extension). An object whose tables are
// missing or damaged gets no surface.
class WalkableObjects {
 public:
  // Surface sets for the active objects in list order; answers how many.
  static uint32_t BuildSurfaces(ObjectManager& objects);
  // The set of one object; false (nothing kept) when it has no walkable mesh
  // or its surface fails to load. The archive holds its route tables.
  static bool BuildSurface(Object& object, Z_Archive* models);
  // After the region maps and the objects: the connection sets, traced.
  static void ConnectSurfaces();
  // The managers' level reset (before the region maps go).
  static void Reset();
};
