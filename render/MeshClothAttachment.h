#pragma once
#include <cstdint>

#include "foundation/Z_List.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Vector.h"

class Z_Cloth;
class Z_Mesh;

// Links between a cloth simulation object, the model instance that owns it
// and the mesh it hangs on. The model instance creates a simulation object
// from the cloth pool, links it, moves the link with its bone and releases
// both when it goes.
class MeshClothAttachment {
 public:
  struct Link {
    Z_Cloth* cloth = nullptr;
    const void* instance = nullptr;
    const Z_Mesh* mesh = nullptr;
    float scale = 1.0f;
    Z_Vector position{0.0f, 0.0f, 0.0f, 1.0f};
    Z_Quaternion rotation;
    uint8_t hidden = 0;
    uint8_t enabled = 1;
    uint32_t changes = 0;  // how many set calls changed something
  };

  // A cloth from the pool (unloaded, on the active list); null when exhausted.
  static Z_Cloth* CreateSimulation();
  static void ReleaseSimulation(Z_Cloth* cloth);

  // Null without a cloth.
  static Link* CreateLink(Z_Cloth* cloth, const void* instance, const Z_Mesh* mesh);
  static void RemoveLink(Link* link);
  static uint32_t LinkCount() { return links_.Count(); }

  // Each stores its value only when it differs; the scale also rescales the
  // cloth's springs.
  static void SetScale(Link* link, float scale);
  static void SetPosition(Link* link, const Z_Vector& position);
  static void SetRotation(Link* link, const Z_Quaternion& rotation);

  // Removes every link (the cloth system's shutdown).
  static void RemoveAll();

 private:
  static Z_List<Link> links_;
};
