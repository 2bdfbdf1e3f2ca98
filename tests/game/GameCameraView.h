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

// The steep view the image tests were framed with: 35 degrees from the
// vertical, showing the ground a `distance` seen through a 45-degree field of
// view showed (the camera's field of view is 60 degrees, so it stands nearer);
// taken at the next update.
inline void SetSteepView(float distance) {
  GameCamera& camera = GameCamera::Instance();
  camera.distance = distance * 0.41421356f / 0.57735027f;
  camera.SetPendingTilt(35.0f);
}
