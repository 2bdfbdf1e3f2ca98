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

  // How a projectile's model moves its joints, fixed when it is handed out:
  // the skeletal animation, where its clock stood, how far it moves per
  // millisecond and whether it loops. The hit tests pose joints from this
  // alone, so a joint at a given age is the same on every machine whatever
  // the frames drew in between.
  struct FixedPose {
    uint32_t startTime = 0;
    int32_t animation = -1;
    float startPosition = 0.0f;
    float speed = 0.0f;  // the clock's speed (1 plays forward at its rate)
    float inverseDuration = 0.0f;
    uint8_t moving = 0;  // playing and not held
    uint8_t looping = 0;
  };
  static FixedPose FixPose(const Z_ModelInstance& model, uint32_t startTime);
  // The animation's position at time, as the model's clock would reach it in
  // one step from its start.
  static float PositionAt(const FixedPose& pose, uint32_t time);
  // The joint's world matrix at time under transform, from the fixed pose and
  // the skeleton's keys; the model itself is not touched. False without a
  // skeleton or such a joint.
  static bool PoseJoint(const Z_ModelInstance& model, const FixedPose& pose, uint32_t joint, uint32_t time,
                        const Z_Matrix& transform, Z_Matrix& out);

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
  // The shots' models queued on the main context draw now, in the frame
  // whose transforms they were given (the context is otherwise flushed only
  // by the next frame's building pass).
  void FlushModels() override;

  // The pool: instances made (whole blocks) and instances handed out.
  uint32_t ModelCapacity() const { return uint32_t(blocks_.size()) * kModelBlock; }
  uint32_t ModelsInUse() const { return ModelCapacity() - uint32_t(free_.size()); }
  // Every instance given back and the blocks freed (shutdown).
  void FreeModels();

 private:
  bool IsPoolModel(const Z_ModelInstance* model) const;
  // The instance's place in the pool (block by block), -1 for none.
  int32_t PoolIndex(const Z_ModelInstance* model) const;

  std::vector<std::unique_ptr<Z_ModelInstance[]>> blocks_;
  std::vector<Z_ModelInstance*> free_;
  std::vector<FixedPose> poses_;  // by pool index
};
