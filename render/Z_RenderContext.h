#pragma once
#include <cstdint>

#include "foundation/Z_ValueList.h"
#include "render/Z_DrawQueueTarget.h"
#include "render/Z_MeshCache.h"
#include "render/Z_ModelDataCache.h"
#include "render/Z_SkeletonCache.h"
#include "render/Z_SkinWeightsCache.h"

class Effect;
class Z_EffectSystemBase;
class Z_MeshDrawTarget;
class Z_Random;

// What animated model instances share while they are drawn: two random
// generators, the sorted draw queue, the use-counted caches of model
// definitions, skeletons, meshes and skin weights with the archives they
// read from, the visual-effects manager and the effect instances handed out.
// The program keeps four: two for the battle, one for the effects and one
// for the interface's 3D views.
class Z_RenderContext {
 public:
  struct Settings {
    uint32_t fvf = 0;                // the draw queue's vertex format
    uint32_t meshCacheCapacity = 0;  // vertices of the largest mesh
    uint32_t queueCapacity = 0;      // draw-queue items
  };
  // Models, skeletons, meshes, weights, textures, effects, materials.
  struct Archives {
    uint32_t handles[7] = {};
  };
  enum Archive : int { kModels, kSkeletons, kMeshes, kWeights, kTextures, kEffects, kMaterials };

  static constexpr uint32_t kMaxEffects = 512;
  static constexpr uint32_t kSkeletonWorkCapacity = 200;

  Z_RenderContext();
  ~Z_RenderContext();
  Z_RenderContext(const Z_RenderContext&) = delete;
  Z_RenderContext& operator=(const Z_RenderContext&) = delete;

  // The context draws through its own sorted queue; another queue (a
  // recording one in tests) may stand in for it, attached before Init.
  void AttachDrawQueue(Z_MeshDrawTarget* queue) { drawQueue_ = queue ? queue : &ownQueue_; }
  Z_DrawQueue& OwnQueue() { return ownQueue_.Queue(); }

  bool Init(const Settings& settings, const Archives& archives, Z_Random* renderRandom, Z_Random* gameRandom,
            bool deferQueueAllocation);
  void Reset();
  // Between levels: flushes the draw queue and frees every cached model
  // definition, skeleton, mesh and skin weight set that no model still
  // holds. The archives, the generators, the queue's set-up, the working
  // arrays and the effects stay; a model kept across the levels keeps its
  // data. Meshes own device buffers: call it on the rendering thread.
  // Answers how many resources went.
  uint32_t ResetCaches();
  void FreeResources();
  // Draws what is queued with the material set in force.
  void Flush();

  // The material set the queue is drawn with. The standard set lights the
  // meshes without highlights; the alternate set, which the graphics options
  // allow and some object types ask for, adds the specular highlight of each
  // mesh's specular colour. Answers the set it replaces.
  enum MaterialSet : uint8_t { kStandardMaterials = 0, kAlternateMaterials = 1 };
  MaterialSet SetMaterialSet(MaterialSet set) {
    const MaterialSet previous = materialSet_;
    materialSet_ = set;
    return previous;
  }
  MaterialSet GetMaterialSet() const { return materialSet_; }

  bool DrawRenderRandom(int32_t& out, uint32_t n);
  bool DrawGameRandom(int32_t& out, uint32_t n);

  void SetEffectSystem(Z_EffectSystemBase* system) { effectSystem_ = system; }
  Z_EffectSystemBase* GetEffectSystem() const { return effectSystem_; }
  uint32_t CreateEffect(int32_t definition);
  void DestroyEffect(uint32_t handle);
  Effect* GetEffect(uint32_t handle);
  void AddEffect(uint32_t handle);
  void PurgeFinishedEffects();
  const Z_ValueList<uint32_t>& GetEffectList() const { return effectList_; }

  Z_Random* GetRenderRandom() const { return renderRandom_; }
  Z_Random* GetGameRandom() const { return gameRandom_; }
  Z_MeshDrawTarget* GetDrawQueue() const { return drawQueue_; }
  uint32_t GetArchive(Archive a) const { return archives_.handles[a]; }
  Z_ModelDataCache& ModelDataCache() { return modelDataCache_; }
  Z_SkeletonCache& SkeletonCache() { return skeletonCache_; }
  Z_MeshCache& MeshCache() { return meshCache_; }
  Z_SkinWeightsCache& WeightsCache() { return weightsCache_; }

 private:
  Z_Random* renderRandom_ = nullptr;
  Z_Random* gameRandom_ = nullptr;
  uint8_t deferQueueAllocation_ = 0;
  MaterialSet materialSet_ = kStandardMaterials;
  Z_DrawQueueTarget ownQueue_;
  Z_MeshDrawTarget* drawQueue_ = &ownQueue_;
  Z_ModelDataCache modelDataCache_;
  Z_SkeletonCache skeletonCache_;
  Z_MeshCache meshCache_;
  Z_SkinWeightsCache weightsCache_;
  Z_EffectSystemBase* effectSystem_ = nullptr;
  Z_ValueList<uint32_t> effectList_;
  Archives archives_;
};
