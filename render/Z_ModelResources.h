#pragma once
#include <cstdint>
#include <string>

struct Z_MeshColorOverride;

// What a model instance needs of the texture and material managers: loading
// a texture or material named by a model definition (by archive entry or by
// path) and giving it back, and a material for one mesh draw that carries an
// instance's colour override, textures and stage scrolls. The managers
// install one; without it instances hold ids only and draw with the meshes'
// own materials. Handles are pool handles, 0 = none.
class Z_Material;

class Z_ModelResources {
 public:
  virtual ~Z_ModelResources() = default;
  virtual uint32_t LoadTexture(bool byEntry, uint32_t entry, const std::u16string& path) = 0;
  virtual void ReleaseTexture(uint32_t texture) = 0;
  virtual uint32_t LoadMaterial(bool byEntry, uint32_t entry, const std::u16string& path) = 0;
  virtual void ReleaseMaterial(uint32_t material) = 0;
  // The shared scratch material for one mesh draw: a copy of `material` with
  // the 16 textures, texture parameters and 8 stage scrolls, and the colour
  // override written in. Valid until the next call.
  virtual uint32_t PrepareDrawMaterial(uint32_t material, const uint32_t* textures, const int32_t* textureParams,
                                       const float* scrollU, const float* scrollV,
                                       const Z_MeshColorOverride& colours) = 0;
  // The material object behind a handle this interface handed out (null for
  // none); what the draw queue copies for a mesh draw.
  virtual const Z_Material* ResolveMaterial(uint32_t material) = 0;

  static void Install(Z_ModelResources* resources);
  static Z_ModelResources* Get();
};
