/*
 * Gives models their textures and materials by archive entry or by path, and builds the material
 * for a single draw. Loads and releases go to the texture and material managers.
 * PrepareDrawMaterial copies a managed material into one scratch material, applies the model's
 * overrides and returns kScratchHandle, which ResolveMaterial turns back into a pointer. As there
 * is one scratch, each successful call overwrites the last, so its result must be used or copied
 * before the next.
 */
#include "render/Z_EngineModelResources.h"

#include "foundation/Z_String.h"
#include "render/Z_MaterialManager.h"
#include "render/Z_MeshColorOverride.h"
#include "render/Z_TextureManager.h"

Z_EngineModelResources& Z_EngineModelResources::Instance() {
  static Z_EngineModelResources resources;
  return resources;
}

uint32_t Z_EngineModelResources::LoadTexture(bool byEntry, uint32_t entry, const std::u16string& path) {
  if (byEntry) return Z_TextureManager::GetIndexedTexture(int32_t(entry));
  // An empty path means no texture and gives 0 without asking the manager.
  return path.empty() ? 0 : Z_TextureManager::LoadTexture(Z_String(path.c_str()));
}

void Z_EngineModelResources::ReleaseTexture(uint32_t texture) { Z_TextureManager::ReleaseTexture(texture); }

uint32_t Z_EngineModelResources::LoadMaterial(bool byEntry, uint32_t entry, const std::u16string& path) {
  if (byEntry) return Z_MaterialManager::GetIndexedMaterial(entry);
  return path.empty() ? 0 : Z_MaterialManager::LoadMaterial(Z_String(path.c_str()));
}

void Z_EngineModelResources::ReleaseMaterial(uint32_t material) {
  // The scratch is a member here, not an entry of the manager, so there is nothing to release for
  // it.
  if (material != kScratchHandle) Z_MaterialManager::ReleaseIndexedMaterial(material);
}

namespace {
// A colour channel times a multiplier byte / 255.
Z_ColorFloat Scaled(const Z_ColorFloat& c, const Z_Color& m) {
  // A multiplier of 255 leaves the channel as it is; 51 scales it by 0.2, so 0.5 becomes 0.1.
  return Z_ColorFloat(c.r * (float(m.Red()) / 255.0f), c.g * (float(m.Green()) / 255.0f),
                      c.b * (float(m.Blue()) / 255.0f), c.a * (float(m.Alpha()) / 255.0f));
}
}  // namespace

uint32_t Z_EngineModelResources::PrepareDrawMaterial(uint32_t material, const uint32_t* textures,
                                                     const int32_t* textureParams, const float* scrollU,
                                                     const float* scrollV, const Z_MeshColorOverride& colours) {
  const Z_MaterialManager::IndexedMaterial* source = Z_MaterialManager::GetIndexedMaterialObject(material);
  // The scratch keeps its previous contents when the source material is not found.
  if (!source) return 0;
  // The scratch borrows every handle it holds: it takes no texture uses and gives none back.
  scratch_.Copy(source->material);
  // A given array must hold kSamplers entries, and each entry replaces the material's own, a 0
  // texture included. A null array leaves the material's values alone.
  for (int s = 0; s < Z_Material::kSamplers; ++s) {
    if (textures) scratch_.samplers[s].texture = textures[s];
    if (textureParams) scratch_.stages[s].constant = uint32_t(textureParams[s]);
  }
  // Texture panning needs both arrays, each with kTexCoords entries.
  if (scrollU && scrollV)
    for (int n = 0; n < Z_Material::kTexCoords; ++n) scratch_.SetTexturePan(n, scrollU[n], scrollV[n]);
  // Colours in the override's order: diffuse, ambient, specular, emissive.
  Z_ColorFloat* targets[4] = {&scratch_.diffuse, &scratch_.ambient, &scratch_.specular, &scratch_.emissive};
  uint32_t* sources[4] = {&scratch_.diffuseSource, &scratch_.ambientSource, &scratch_.specularSource,
                          &scratch_.emissiveSource};
  // The override replaces the material's colours and sources outright; the multipliers scale the
  // override's colours, not the material's.
  for (int k = 0; k < 4; ++k) {
    *sources[k] = uint32_t(colours.modes[k]);
    *targets[k] = Scaled(colours.colours[k], colours.multipliers[k]);
  }
  scratch_.power = colours.power * colours.powerMultiplier;
  return kScratchHandle;
}

const Z_Material* Z_EngineModelResources::ResolveMaterial(uint32_t material) {
  // The pointer is to the shared scratch, so what it shows changes with the next
  // PrepareDrawMaterial.
  if (material == kScratchHandle) return &scratch_;
  const Z_MaterialManager::IndexedMaterial* e = Z_MaterialManager::GetIndexedMaterialObject(material);
  return e ? &e->material : nullptr;
}
