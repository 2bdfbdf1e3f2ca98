#pragma once
#include <cstdint>

#include "scene/ObjectHandle.h"

class Building;
struct Z_Vector;

// What the building visuals and the placement ghosts ask of the subsystems
// above them: the local player's sight and fog shading, the camera, the ground
// decals, the place-of-power radii and the screen projection of health bars.
// The shell installs each call; an empty entry answers as a battle without
// that subsystem would (everything seen at full brightness, no decals, no
// places of power, no bars). Tests install recorders.
//
// View code only: nothing reached through here may change simulation state.
struct BuildingViewServices {
  // Whether the local player sees the point (fog of war); null sees all.
  bool (*seenAt)(float x, float y) = nullptr;
  // The fog-of-war shade at the point, 0..1; null is 1.
  float (*brightnessAt)(float x, float y) = nullptr;
  // The eye of the camera that draws the frame (the script camera's while a
  // cinematic runs).
  void (*cameraEye)(Z_Vector& out) = nullptr;

  // ---- ground decals, by the handle of the decal's scene object (0 none) ----
  // A decal of the type at the point, turned by heading (radians), with the
  // visuals' shared decal material and the type's texture (and a second
  // texture that pans with the ground layer when panning).
  ObjectHandle (*createDecal)(int32_t type, const Z_Vector& at, float heading, bool panning) = nullptr;
  // False once the pool took the decal back (it faded out or was reused).
  bool (*decalExists)(ObjectHandle decal) = nullptr;
  void (*releaseDecal)(ObjectHandle decal) = nullptr;
  void (*placeDecal)(ObjectHandle decal, const Z_Vector& at, float heading) = nullptr;
  void (*showDecal)(ObjectHandle decal, bool visible) = nullptr;
  void (*setDecalAlpha)(ObjectHandle decal, float alpha) = nullptr;
  // Start and end size in x and y.
  void (*setDecalSize)(ObjectHandle decal, float size) = nullptr;
  void (*setDecalColour)(ObjectHandle decal, float r, float g, float b, float a) = nullptr;
  // The timings of the decal type's record (seconds in the record,
  // milliseconds on the decal) with a lifetime without end.
  void (*applyDecalTimings)(ObjectHandle decal, int32_t type) = nullptr;

  // The largest place-of-power radius a building carries; null is 0.
  float (*placeOfPowerRadius)(const Building& building) = nullptr;
  // The screen rectangle of a world box (centre, half extents); false when
  // it is off screen. Null draws no bars.
  bool (*screenRect)(const Z_Vector& centre, const Z_Vector& halfExtents, float& left, float& top, float& right,
                     float& bottom) = nullptr;
  // The local player's running production progress of a building, 0..1;
  // false when nothing runs.
  bool (*productionProgress)(const Building& building, float& progress) = nullptr;

  static BuildingViewServices& Installed();
  static void Clear();
};
