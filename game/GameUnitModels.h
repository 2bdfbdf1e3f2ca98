#pragma once
#include <cstdint>

class Unit;
class Z_ModelInstance;
class Z_RenderContext;

// The units' models. Every unit has two copies of its type's model: the
// simulation's, kept here, which the tick advances to the game time with
// animation events on (the strikes and shots of the combat handlers come
// from it), and the drawing's view copy (game/GameUnitView), advanced to the
// render time with events off. What the tick reads of a model (the running
// animation, whether it ended, its root motion) comes from the simulation's
// copy only, so frame pacing never changes the battle.
//
// Without a render context (tools, headless tests) units are simulated
// without models, as map objects are.
class GameUnitModels {
 public:
  // Installs the unit's model builder and releaser and the tick's model
  // services (advance, animation ended or stopped).
  static void Install();
  // Battle unload and shutdown: every simulation model is released.
  static void ReleaseAll();
  // Builds a copy of the unit type's model. The simulation's copy draws from
  // the synchronised generator and fires its events for the unit; a view
  // copy draws from the local generator and fires none.
  static bool InitModel(Z_ModelInstance& model, const Unit& unit, Z_RenderContext& context, bool simulation);
  // Simulation models alive (tests, traces).
  static uint32_t LiveCount();
};
