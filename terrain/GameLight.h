#pragma once
// A light the game hands the light manager: a Z_Light that also carries a
// scene object, so every light placed in the world takes part in view
// culling and only lights in view compete for the device's slots.
#include <cstdint>

#include "render/Z_Light.h"
#include "scene/SceneObject.h"

class GameLight : public Z_Light {
 public:
  // The culler's view of the light: its box follows the light's range.
  class Culled : public SceneObject {
   public:
    void SetScale(const Z_Vector&) override {}
    void SetScaleModifier(const Z_Vector&) override {}
    void UpdateCullerCell() override;
    void UpdateSpatialIndex() override {}
    GameLight* owner = nullptr;

   protected:
    void RemoveFromCuller() override;
    void RemoveFromSpatialIndex() override {}
  };

  GameLight() { sceneObject.owner = this; }
  bool SetType(uint32_t newType) override;
  void Reset() override;
  void SetPosition(const Z_Vector& v) override;
  void SetDirection(const Z_Vector& v) override;
  void SetRange(float r) override;

  void JoinVisibleLights();

  // The game-light record: the engine light's saved form, then the scene
  // object's record. Loading puts the light back into the culler (it comes
  // back in no cell) when its handle is in use.
  using Z_Light::Load;
  using Z_Light::Save;
  bool Save(Z_ByteWriter& out) const override;
  bool Load(Z_ByteReader& in) override;
  // The record read apart from any light (the saved game's parse).
  static bool CheckRecord(Z_ByteReader& in, uint32_t sceneVersion);

  Culled sceneObject;
};
