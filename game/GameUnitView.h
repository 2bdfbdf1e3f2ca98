#pragma once
#include <cstdint>

class GroundDecal;
class Unit;

// The game's side of unit drawing and picking: the view services the units
// call (fog of war, the local selection, keys, the interface's bars, the
// commands), a view copy of each unit's model that is placed and animated at
// the render time, and the frame's unit passes. The view copies are the
// drawing's own: the simulation never reads them, so frame rates and
// machines without a display compute the same game.
class GameUnitView {
 public:
  // Start-up: installs the view services and the selection command sink.
  static void Install();
  // Battle load and unload: every view model is released.
  static void ReleaseModels();
  // Battle load, after the release: the move-queue marker models.
  static void InitMoveQueueModels(uint32_t now);
  // The frame's visual step (before any drawing), then the model passes and
  // the overlays (markers, bars, icons) where the frame draws them.
  static void UpdateFrame(uint32_t renderTime);
  static void DrawModels(uint32_t renderTime);
  static void DrawOverlays();
  // The occlusion-test switch: units of x-ray types hidden behind a
  // building or map object are drawn through it (on by default).
  static void SetOcclusionTest(bool on);
  // The unit's ground decal while its view model has one (tests).
  static GroundDecal* GroundDecalOf(const Unit& unit);
  // Units whose view model was drawn in the last frame (tests, traces).
  static uint32_t ModelsDrawn();
  // Move-queue markers drawn in the last frame (tests).
  static uint32_t MarkersDrawn();
  // The sub-models a unit's orders show or hide by their flags: the carried
  // load (0x1000) and what shows while nothing is carried (0x2000); other
  // flags are not switched. Kept per unit and applied to its view model.
  static void ShowSubModels(Unit& unit, uint32_t flags, bool show);
  // Whether the unit's view model shows sub-models of that flag (tests).
  static bool SubModelShown(const Unit& unit, uint32_t flags);
  // A dialogue portrait's actor: its view model brought to the render time
  // (made when the unit had none), then drawn in its owner's colour with the
  // alpha in the camera just applied.
  static void RefreshPortraitModel(Unit& unit, uint32_t renderTime);
  static void DrawPortraitModel(Unit& unit, float alpha);
};
