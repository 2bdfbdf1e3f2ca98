#pragma once
// The game's side of the grass: the game camera's eye, right axis and focus
// point, the render clock, and the fog of war's brightness. Installed at
// start-up.
#include "terrain/GroundCoverHooks.h"

class World;

class GameGroundCoverHooks : public GroundCoverHooks {
 public:
  static GameGroundCoverHooks& Instance();

  bool Camera(Z_Vector& eye, Z_Vector& right, float& focusX, float& focusY) override;
  bool FogBrightnessAt(float x, float y, float& brightness) override;
  uint32_t GameTime() override;

  // The level's grass: the world's settings and the "Grass" option.
  static void SetUpForLevel(World& world);
  // Until the effects loader brings the grass atlas, a UV-animation archive
  // without it gets a 2 x 2 atlas over the first texture (the cache keeps it
  // to the end).
  static void RegisterGrassAtlas();
};
