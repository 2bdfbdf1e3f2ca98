#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "render/Z_ModelData.h"

class Z_ByteWriter;

// Writers of the engine's model files: meshes ("0ZMS"), skeletons ("0ZSK"),
// skin weights ("0ZWT") and model definitions ("0ZMD"), from small
// descriptions, for every version branch the readers accept.
namespace kit {

struct Vec4 {
  float x = 0, y = 0, z = 0, w = 1;
};
struct Quat {
  float w = 1, x = 0, y = 0, z = 0;
};

void WriteEngineHeader(Z_ByteWriter& w, const char (&tag)[5], float version);
void WriteEngineString(Z_ByteWriter& w, const std::u16string& s);

// ---- meshes ----
struct MeshArrays {
  std::vector<Vec4> positions, normals;
  std::vector<uint32_t> diffuse, specular;
  std::vector<float> sets[8];
};

struct MeshAnimationDesc {
  std::u16string name = u"anim";
  uint32_t flags = 0;
  float duration = 1.0f;
  std::vector<float> times{0.0f};
  MeshArrays replacement;
  std::vector<MeshArrays> keys;  // keys 1 .. key count - 1 when animated per key
};

struct MeshDesc {
  float version = 2.0f;
  uint32_t flags = 0;
  std::u16string name = u"mesh";
  std::vector<uint32_t> setDims;  // one per texture set
  uint32_t vertexCount = 0;
  MeshArrays values;
  std::vector<uint16_t> indices;  // three per triangle
  // Value index of each vertex, per stream (positions, normals, diffuse,
  // specular, sets 0..7), for every stream that has values.
  std::vector<uint32_t> vertexIndex[12];
  // Scatter tables; computed from vertexIndex when left empty.
  std::vector<uint32_t> scatterCounts[12];
  std::vector<uint32_t> scatterList[12];
  std::vector<MeshAnimationDesc> animations;  // none: one still animation is written
  std::vector<uint32_t> triangleValues;       // from 1.1; empty writes flag 0
};

std::vector<uint8_t> WriteMesh(const MeshDesc& d);
// A box of 8 shared positions and 12 triangles, centred on `centre` with half
// extents `half`; one normal, one colour and a 2-float texture set.
MeshDesc MakeBoxMesh(Vec4 centre, Vec4 half, uint32_t colour);

// ---- skeletons ----
struct BoneDesc {
  std::u16string name = u"bone";
  uint32_t flags = 0;
  int32_t parent = -1;
  uint32_t reserved1 = 0, reserved2 = 0;
  Vec4 rest;
  Vec4 secondTranslation;
  Quat secondRotation;
};

struct BoneTrackDesc {
  std::vector<float> times;
  std::vector<Vec4> positions;  // empty: no positions
  std::vector<Quat> rotations;  // empty: no rotations
};

struct SkeletonAnimationDesc {
  std::u16string name = u"walk";
  float duration = 1.0f;
  std::vector<BoneTrackDesc> tracks;  // one per bone
};

struct SkeletonDesc {
  float version = 2.0f;
  std::vector<BoneDesc> bones;
  std::vector<SkeletonAnimationDesc> animations;
  std::vector<uint32_t> discarded;  // before 1.1: the array after the check word
  uint32_t checkWord = 0;
};

std::vector<uint8_t> WriteSkeleton(const SkeletonDesc& d);

// ---- skin weights ----
struct WeightsDesc {
  float version = 1.0f;
  std::vector<std::pair<int32_t, int32_t>> ranges;  // first pair, pair count
  std::vector<std::pair<int32_t, float>> pairs;     // bone, weight
  std::vector<Vec4> bindPositions;
};

std::vector<uint8_t> WriteWeights(const WeightsDesc& d);

// ---- model definitions ----
// The definition is described by the engine's own in-memory record; the
// options pick the record versions written.
struct ModelWriteOptions {
  float version = 1.7f;
  uint32_t animationVersion = 2;
  uint32_t headVersion = 106;
  uint32_t subModelVersion = 101;
  uint32_t textureVersion = 101;
  uint32_t clothVersion = 101;
  bool indexSetWrapper = false;  // the 2.0 wrapper around each index set
  float indexSetVersion = 1.1f;
  uint32_t extraDefaultTextures = 0;      // tail texture values beyond 16
};

std::vector<uint8_t> WriteModel(const Z_ModelData& d, const ModelWriteOptions& o = {});

}  // namespace kit
