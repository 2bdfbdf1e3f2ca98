#pragma once

// Block 9 of a saved game, the powers: the battle gear's block with the range
// marker's own decal pool and the deferred world events, which the game
// keeps, put in its hooks.
class SavedPowersBlock {
 public:
  // The marker pool's hooks and the block in the saved-game registry.
  static void Register();
};
