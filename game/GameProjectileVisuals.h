#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "effects/ProjectileVisuals.h"

// The projectiles' models, effects and sounds in the battle: models from the
// main render context, kept in a pool that grows in blocks of 512 instances
// and reuses what projectiles give back; effects in the effect manager's
// ordinary system; sounds through the game's positional sound.
class GameProjectileVisuals : public ProjectileVisuals {
 public:
  static constexpr uint32_t kModelBlock = 512;

  static GameProjectileVisuals& Instance();

  Z_ModelInstance* TakeModel(int32_t modelId, uint32_t startTime) override;
  void GiveBackModel(Z_ModelInstance* model) override;
  Effect* CreateEffect(int32_t effectType, bool alwaysVisible, uint32_t startTime) override;
  void DestroyEffect(Effect* effect) override;
  bool IsEffectFinished(Effect* effect, uint32_t time) override;
  void SetModelOpacity(Z_ModelInstance* model, float opacity) override;
  void SetEffectOpacity(Effect* effect, float opacity) override;
  void PlaceEffect(Effect* effect, const Z_Matrix& transform, float scale) override;
  bool JointMatrix(Z_ModelInstance* model, uint32_t joint, uint32_t time, const Z_Matrix& transform,
                   Z_Matrix& out) override;
  void DrawModel(Z_ModelInstance* model, const Z_Matrix& transform, uint32_t time, bool tinted,
                 uint32_t tint) override;
  void PlaySound(int32_t soundId, const Z_Vector& position, float minDistance, float maxDistance) override;
  void FlushModels() override {}

  // The pool: instances made (whole blocks) and instances handed out.
  uint32_t ModelCapacity() const { return uint32_t(blocks_.size()) * kModelBlock; }
  uint32_t ModelsInUse() const { return ModelCapacity() - uint32_t(free_.size()); }
  // Every instance given back and the blocks freed (shutdown).
  void FreeModels();

 private:
  bool IsPoolModel(const Z_ModelInstance* model) const;

  std::vector<std::unique_ptr<Z_ModelInstance[]>> blocks_;
  std::vector<Z_ModelInstance*> free_;
};
