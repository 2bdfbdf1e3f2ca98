#pragma once

// The water of the world, as creatures ask it: the world sits above the
// units, so the shell installs these at start-up. Until then, and in tests
// that need no water, there is none: no point is water and every depth is 0.
struct CreatureServices {
  bool (*isWaterAt)(float x, float y) = nullptr;
  // The height of the water surface and the depth of the water at a point.
  float (*waterHeightAt)(float x, float y) = nullptr;
  float (*waterDepthAt)(float x, float y) = nullptr;

  static CreatureServices& Get();
  static void Reset();

  static bool IsWaterAt(float x, float y);
  static float WaterHeightAt(float x, float y);
  static float WaterDepthAt(float x, float y);
};
