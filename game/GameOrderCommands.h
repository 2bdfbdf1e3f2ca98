#pragma once

// Hooks the order-giving game commands and the selection cheer to the world:
// the executor's handlers, the object queries of the object target, and the
// cheer's selection, values, deferred events, sounds and camera. Run once at
// start-up.
class GameOrderCommands {
 public:
  static void Install();
};
