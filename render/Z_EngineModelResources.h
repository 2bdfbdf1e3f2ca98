#pragma once
// The model instances' resources over the texture and material managers.
// Materials handed out are indexed entries (shared archive materials or
// materials loaded by path); the draw scratch material is one shared material
// of this object, under a handle no pool gives out.
#include <cstdint>
#include <string>

#include "render/Z_Material.h"
#include "render/Z_ModelResources.h"

class Z_EngineModelResources : public Z_ModelResources {
 public:
  static constexpr uint32_t kScratchHandle = 0xFFFFFFFFu;

  uint32_t LoadTexture(bool byEntry, uint32_t entry, const std::u16string& path) override;
  void ReleaseTexture(uint32_t texture) override;
  uint32_t LoadMaterial(bool byEntry, uint32_t entry, const std::u16string& path) override;
  void ReleaseMaterial(uint32_t material) override;
  uint32_t PrepareDrawMaterial(uint32_t material, const uint32_t* textures, const int32_t* textureParams,
                               const float* scrollU, const float* scrollV,
                               const Z_MeshColorOverride& colours) override;
  const Z_Material* ResolveMaterial(uint32_t material) override;

  // The one instance the engine installs.
  static Z_EngineModelResources& Instance();

 private:
  Z_Material scratch_;
};
