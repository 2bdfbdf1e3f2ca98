#pragma once
#include <cstdint>

class Effect;
class Z_ModelInstance;
struct Z_Matrix;
struct Z_Vector;

// The models, effects and sounds a projectile shows, as the game provides
// them. The engine takes and gives back every object through here; without
// an installed provider projectiles fly unseen and unheard.
class ProjectileVisuals {
 public:
  virtual ~ProjectileVisuals() = default;

  // A model instance whose animation starts at startTime; null for none.
  virtual Z_ModelInstance* TakeModel(int32_t modelId, uint32_t startTime) = 0;
  virtual void GiveBackModel(Z_ModelInstance* model) = 0;
  // A started effect; it culls itself by its position unless alwaysVisible.
  virtual Effect* CreateEffect(int32_t effectType, bool alwaysVisible, uint32_t startTime) = 0;
  virtual void DestroyEffect(Effect* effect) = 0;
  virtual bool IsEffectFinished(Effect* effect, uint32_t time) = 0;
  virtual void SetModelOpacity(Z_ModelInstance* model, float opacity) = 0;
  virtual void SetEffectOpacity(Effect* effect, float opacity) = 0;
  virtual void PlaceEffect(Effect* effect, const Z_Matrix& transform, float scale) = 0;
  // The world matrix of a joint of the model posed at time under transform,
  // computed without touching the pose the model last drew; false when the
  // model has no such joint.
  virtual bool JointMatrix(Z_ModelInstance* model, uint32_t joint, uint32_t time, const Z_Matrix& transform,
                           Z_Matrix& out) = 0;
  virtual void DrawModel(Z_ModelInstance* model, const Z_Matrix& transform, uint32_t time, bool tinted,
                         uint32_t tint) = 0;
  virtual void PlaySound(int32_t soundId, const Z_Vector& position, float minDistance, float maxDistance) = 0;
  // After every projectile of a frame was drawn.
  virtual void FlushModels() = 0;
};
