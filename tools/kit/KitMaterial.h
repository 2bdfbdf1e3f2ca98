#pragma once
#include <cstdint>

class Z_ByteWriter;

namespace kit {

// A material as the MATL file carries it. Texture indexes name entries of the
// textures archive (-1 for none). Versions 1 and 2 write stages, samplers and
// coordinate records 0..3 (wrap values 0..6); version 3 writes all 16 stages,
// 16 samplers and 8 coordinate records. Version 1 packs colours as ARGB.
struct MaterialDesc {
  struct Stage {
    uint32_t colorOp = 1, alphaOp = 2, colorArg1 = 0, colorArg2 = 0, colorArg0 = 0, alphaArg1 = 0, alphaArg2 = 0,
             alphaArg0 = 0, resultArg = 1, texCoordIndex = 0;
    float bumpScale = 0, bumpOffset = 0, bump[4] = {1, 0, 0, 1};
    uint32_t constant = 0;
  };
  struct Sampler {
    int32_t texture = -1;
    uint32_t addressU = 1, addressV = 1, addressW = 1, borderColor = 0xFF000000u, magFilter = 2, minFilter = 2,
             mipFilter = 2;
    float lodBias = 0;
    uint32_t maxMipLevel = 0, maxAnisotropy = 1, srgb = 0, elementIndex = 0, displacementOffset = 0;
  };
  struct TexCoord {
    uint32_t wrap = 0, generation = 0, transformFlags = 0;
    float panU = 0, panV = 0;
  };

  float diffuse[4] = {1, 1, 1, 1}, ambient[4] = {0, 0, 0, 0}, specular[4] = {1, 1, 1, 1}, emissive[4] = {0, 0, 0, 0};
  float power = 0;
  uint32_t diffuseSource = 1, specularSource = 2, ambientSource = 0, emissiveSource = 0, pixelShader = 0;
  Stage stages[16];
  Sampler samplers[16];
  TexCoord texCoords[8];

  MaterialDesc();
};

// Writes a MATL file (header and body) of version 1, 2 or 3 (any other
// version writes the header and the version 3 body).
void WriteMaterial(Z_ByteWriter& out, const MaterialDesc& m, float version);

}  // namespace kit
