#pragma once
// The whole fixed-function look of a draw: the lighting material, the vertex
// colour sources, an optional pixel shader, 16 texture stages with their
// samplers and 8 texture-coordinate records. SetAsCurrentMaterial sends only
// what differs from the material sent before.
#include <cstdint>

#include "foundation/Z_ColorFloat.h"

class Z_Archive;
class Z_ByteReader;
class Z_File;
class Z_String;
using HZTEXTURE = uint32_t;

class Z_Material {
 public:
  struct Stage {
    uint32_t colorOp, alphaOp, colorArg1, colorArg2, colorArg0, alphaArg1, alphaArg2, alphaArg0, resultArg,
        texCoordIndex;
    float bumpScale, bumpOffset, bump00, bump01, bump10, bump11;
    uint32_t constant;
  };
  struct Sampler {
    HZTEXTURE texture;
    uint32_t addressU, addressV, addressW, borderColor, magFilter, minFilter, mipFilter;
    float lodBias;
    uint32_t maxMipLevel, maxAnisotropy;
    uint8_t srgb;
    uint32_t elementIndex, displacementOffset;
  };
  struct TexCoord {
    uint32_t wrap, generation, transformFlags;
    float panU, panV;
  };
  static constexpr int kStages = 16, kSamplers = 16, kTexCoords = 8;

  Z_Material();
  ~Z_Material();

  bool Load(Z_File& file);
  // The same from a byte source positioned at the file's header; the source is
  // left after the material.
  bool Load(Z_ByteReader& in);
  bool LoadFromArchive(Z_Archive* archive, int32_t entry);
  bool LoadByName(const Z_String& name, Z_Archive* archive);
  void Copy(const Z_Material& source);
  bool IsEqual(const Z_Material& other) const;
  void SetTexturePan(int record, float u, float v);
  void SetBumpEnvMat00(int stage, float value);
  void SetBumpEnvMat01(int stage, float value);
  void SetBumpEnvMat10(int stage, float value);
  void SetBumpEnvMat11(int stage, float value);
  void SetSingleTexture(HZTEXTURE texture);
  void SetTwoTextures(HZTEXTURE texture0, HZTEXTURE texture1);
  void SetDefault();
  void Reset();

  void SetAsCurrentMaterial() const;
  void SetAsCurrentMaterialTextureOnly(int stage) const;
  // The next SetAsCurrentMaterial sends everything.
  static void ForgetCurrent();
  // Samplers showing this texture show none from now on.
  static void ForgetTexture(HZTEXTURE texture);

  Z_ColorFloat diffuse, ambient, specular, emissive;
  float power;
  uint32_t diffuseSource, specularSource, ambientSource, emissiveSource;
  uint32_t pixelShader;
  Stage stages[kStages];
  Sampler samplers[kSamplers];
  TexCoord texCoords[kTexCoords];
};
