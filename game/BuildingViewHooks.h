#pragma once

// Installs what the building visuals and placement ghosts ask of the game:
// the local player's sight and fog shading, the camera eye, the ground decals
// (the visuals' shared material and the decal type's texture, panning with
// the ground layer when the type asks for it), the bars' screen rectangles
// and the production progress.
class BuildingViewHooks {
 public:
  static void Install();
  static void Uninstall();
};
