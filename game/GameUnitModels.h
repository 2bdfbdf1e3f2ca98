#pragma once
#include <cstddef>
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
  // Installs the unit's model builder and releaser, the test of the ids its
  // model holds with the animation records' fallback chain, and the tick's
  // model services (advance, animation ended or stopped).
  static void Install();
  // Battle unload and shutdown: every simulation model is released.
  static void ReleaseAll();
  // A saved game's units are back, with their stored handles and their
  // models' stored animation state, in models built for the fresh battle's
  // units: each simulation model fires its events for the unit's handle
  // again, and counts as already playing its unit's animation, so the next
  // tick goes on with it instead of starting it over (an animation the unit
  // asked for since its last advance still starts).
  static void AdoptRestoredUnits();
  // Builds a copy of the unit type's model. The simulation's copy draws from
  // the synchronised generator and fires its events for the unit; a view
  // copy draws from the local generator, fires none and is dressed as the
  // unit's own copy is (worn parts, team colour).
  static bool InitModel(Z_ModelInstance& model, const Unit& unit, Z_RenderContext& context, bool simulation);
  // The live units' models for the trace: how many, the optional parts worn
  // of those drawn for, the team-coloured parts in a colour, the units the
  // culler sees by a box.
  static void DescribeLooks(char* out, size_t size);
  // Simulation models alive (tests, traces).
  static uint32_t LiveCount();
};
