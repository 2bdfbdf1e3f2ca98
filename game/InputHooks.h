#pragma once

// The shell's part of the input contexts: the interface's handlers, the key
// actions' hooks (the screenshot, the paused game), the local player's side
// and the trace of the context stack.
class InputHooks {
 public:
  // Start-up, once the input object is up: the hooks, the default key
  // bindings and the contexts built from them. The front end makes its
  // context live.
  static void Install();
  // A battle has loaded and the profile's bindings are active: the contexts
  // are built again (the local side's build keys with them) and the battle's
  // base context goes live.
  static void EnterBattle();
};
