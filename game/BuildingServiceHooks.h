#pragma once

// Installs the calls buildings make of the game shell: the clock, the terrain,
// the fog of war, effects, the render context and the attack factors.
class BuildingServiceHooks {
 public:
  static void Install();
};
