#pragma once

// What the key actions reach above the input layer: the pause, the profile's
// volumes, the camera's jump to a control group, the screen selection, the
// HUD's switches and the production and placement hotkeys' rules, each sent
// as a game command where the simulation changes.
class KeyActionHooks {
 public:
  static void Install();
};
