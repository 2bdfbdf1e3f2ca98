#pragma once
// The game camera for tests that draw a terrain without loading a battle.
#include "control/GameCamera.h"

// Enabled over a world of that size, with no height grid and no boundary.
inline void StartGameCamera(float width, float depth) {
  GameCameraLevel level;
  level.worldWidth = width;
  level.worldHeight = depth;
  level.hasTerrain = true;
  GameCamera& camera = GameCamera::Instance();
  camera.InitLevel(level);
  camera.Activate();
}

// The close, steep view the image tests were framed with: `distance` from
// the target, 35 degrees from the vertical (taken at the next update).
inline void SetCloseView(float distance) {
  GameCamera& camera = GameCamera::Instance();
  camera.distance = distance;
  camera.SetPendingTilt(35.0f);
}
