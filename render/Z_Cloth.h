#pragma once
#include <cstdint>
#include <memory>

#include "render/UVAnimationPlayer.h"
#include "foundation/Z_ColorFloat.h"
#include "foundation/Z_List.h"
#include "foundation/Z_OrientedBox.h"
#include "foundation/Z_ValueList.h"
#include "render/ClothNode.h"
#include "render/ClothParameters.h"
#include "render/ClothParticle.h"
#include "render/ClothPinned.h"
#include "render/ClothSpring.h"
#include "render/Z_ClothBuffers.h"

class Z_Archive;
class Z_ByteReader;
class Z_ClothCollider;
class Z_Material;
class Z_String;
class Z_VertexFormat;
struct Z_Matrix;

// A rectangular grid of particles joined by springs, moved by gravity, wind,
// damping and colliders, drawn as a double-sided strip. Pooled by
// Z_ClothSystem. Particles and nodes are stored row by row (array position
// row × W + column); a particle's grid number is column-major (column × H +
// row), which is also the front-face vertex order.
class Z_Cloth {
 public:
  static constexpr int kStages = 8;
  // 16-bit indices address both faces, so a cloth has at most 32768 particles.
  static constexpr uint32_t kMaxParticles = 32768;

  Z_Cloth();
  ~Z_Cloth();
  Z_Cloth(const Z_Cloth&) = delete;
  Z_Cloth& operator=(const Z_Cloth&) = delete;

  // Back to a free cloth: data freed, counts -1, scale 1, parameters at their
  // defaults, pinned and collider lists empty, stages unbound, buffers freed.
  void Reset();

  // Loading keeps the materials archive and the vertex description. Files of
  // versions 100 to 103 are read; anything else, and any count, index or grid
  // size that does not fit the particles, fails the load.
  bool LoadFromFile(const Z_String& path, Z_Archive* materials, const Z_VertexFormat* description);
  bool LoadFromArchive(Z_Archive* cloths, int32_t entry, Z_Archive* materials, const Z_VertexFormat* description);
  bool LoadFromBytes(const uint8_t* data, uint64_t size, Z_Archive* materials, const Z_VertexFormat* description);

  // Steps the simulation; answers the number of sub-steps in which a force
  // had to be clamped.
  uint16_t Step(uint32_t elapsedMs, bool subSteps);
  // Length of each sub-step: with subSteps, the time split into the fewest
  // equal steps of at most maxStepMs (the last one takes the rest); else whole.
  static uint32_t SubStepLength(uint32_t elapsedMs, uint32_t maxStepMs, bool subSteps);
  void ApplyForces(int level, const Z_Vector& wind);
  void ApplyExternalForces(const Z_Vector& wind);
  void ApplySprings(int level);
  void ApplySelfCollision();
  // Integrates particles (a copy of this cloth's) over t milliseconds; adds t
  // to this cloth's clock; false when a force component was clamped.
  bool Integrate(uint32_t t, float k, ClothParticle* particles);
  bool CollideParticle(const Z_Vector& position, const Z_Vector& velocity, Z_Vector& push, Z_Vector& newVelocity);
  bool CollectColliders();
  void UpdateNormals();
  void UpdateBounds(bool force);

  void TransformParticles(const Z_Matrix& m);
  void SetScale(float s);
  void AddCollider(Z_ClothCollider* collider);
  void RemoveCollider(Z_ClothCollider* collider);

  // Drawing: writes changed colours into the material, fills the buffers from
  // the particles (and the indices when they need rebuilding) and queues the
  // strip into the cloth system's draw queue.
  void Draw();
  void SetStageAnimation(int32_t index, int stage);
  void SetUpMaterial(bool coloursFromMaterial);
  void RefreshTexCoords();
  void FillIndices();
  void MarkIndicesForRebuild() { indicesNeedRebuild_ = true; }

  // Colours for the material, set by the model instance.
  void SetDiffuse(const Z_ColorFloat& c, uint32_t mode);
  void SetAmbient(const Z_ColorFloat& c, uint32_t mode);
  void SetSpecular(const Z_ColorFloat& c, uint32_t mode);
  void SetAlpha(float alpha);
  void SetTint(const Z_ColorFloat& tint);
  // Only the tint's alpha, taken as given.
  void SetTintAlpha(float alpha);
  const Z_ColorFloat& Tint() const { return tint_; }
  // The owning instance's fade, taken as given (not clamped).
  void SetFade(float fade) { fade_ = fade; }
  float Fade() const { return fade_; }

  // Grid number g (column-major) to array position (row-major).
  uint32_t ArrayPosition(uint32_t g) const;

  bool IsLoaded() const { return ownsData_; }
  int32_t ParticleCount() const { return particleCount_; }
  int32_t SpringCount() const { return springCount_; }
  uint32_t VertexCount() const { return vertexCount_; }
  uint32_t IndexCount() const { return indexCount_; }
  uint32_t PrimitiveCount() const { return primitiveCount_; }
  uint32_t ClothNumber() const { return clothNumber_; }
  uint32_t Clock() const { return clock_; }
  float Scale() const { return scale_; }
  uint32_t StagesInUse() const { return stagesInUse_; }
  int32_t StageAnimation(int stage) const { return stageAnimation_[stage]; }
  int32_t MaterialIndex() const { return materialIndex_; }
  // The cloth's own material, null while it has none.
  const Z_Material* Material() const { return material_.get(); }
  bool IndicesNeedRebuild() const { return indicesNeedRebuild_; }
  bool ColoursChanged() const { return coloursChanged_; }

  ClothParticle* Particles() { return particles_; }
  ClothNode* Nodes() { return nodes_; }
  ClothSpring* Springs() { return springs_; }
  ClothParameters& Parameters() { return parameters_; }
  const Z_OrientedBox& Bounds() const { return bounds_; }
  Z_ValueList<ClothPinned>& Pinned() { return pinned_; }
  Z_List<Z_ClothCollider>& Colliders() { return colliders_; }
  const Z_ClothBuffers& Buffers() const { return buffers_; }

 private:
  bool Load(Z_ByteReader& in);
  bool ReadHeader(Z_ByteReader& in);
  bool ReadParticles(Z_ByteReader& in, bool fromGrid);
  bool ReadSprings(Z_ByteReader& in, bool gridNumbers);
  bool ReadParametersA(Z_ByteReader& in);
  bool ReadParametersB(Z_ByteReader& in);
  bool ReadPinned(Z_ByteReader& in, bool convert);
  bool ReadMaterialA(Z_ByteReader& in);
  bool ReadMaterialB(Z_ByteReader& in);
  bool ReadMaterialC(Z_ByteReader& in);
  bool GridFits() const;
  bool FinishLoading(bool convertPinned);
  void CreateBuffers();
  Z_Material& CreateMaterial();
  void FreeData();

  Z_ClothBuffers buffers_;
  Z_Archive* materialsArchive_ = nullptr;
  uint32_t indexCount_ = 0;
  uint32_t vertexCount_ = 0;
  uint32_t primitiveCount_ = 0;

  bool indicesNeedRebuild_ = false;
  bool ownsData_ = false;
  bool coloursChanged_ = false;

  ClothSpring* springs_ = nullptr;
  int32_t springCount_ = -1;
  ClothNode* nodes_ = nullptr;
  ClothParticle* particles_ = nullptr;
  int32_t particleCount_ = -1;
  uint32_t clothNumber_ = 0;

  const Z_VertexFormat* description_ = nullptr;
  float scale_ = 1.0f;
  Z_ValueList<ClothPinned> pinned_;
  Z_List<Z_ClothCollider> colliders_;
  ClothParameters parameters_;

  // Material colours: diffuse, ambient, specular, emissive; power and alpha.
  Z_ColorFloat colours_[4];
  uint32_t colourModes_[4] = {};
  float power_ = 0.0f;
  float alpha_ = 1.0f;
  float colourScale_ = 1.0f;
  Z_ColorFloat tint_{1.0f, 1.0f, 1.0f, 1.0f};
  float fade_ = 0.0f;
  uint32_t clock_ = 0;

  Z_OrientedBox bounds_;
  int32_t stageAnimation_[kStages];
  UVAnimationPlayer stagePlayers_[kStages];
  uint32_t stagesInUse_ = 0;
  int32_t materialIndex_ = 0;
  // Owned by the cloth: made in code or loaded from the materials archive.
  std::unique_ptr<Z_Material> material_;
  uint32_t stageTextures_[kStages] = {};
};
