#pragma once
#include <cstdint>

#include "control/Z_Input.h"

// What the input contexts bind beside the key actions: the interface's
// handlers, the local player's side and the key configuration page's capture
// handler. They live above this library, so the shell installs them.
class InputContexts {
 public:
  // The in-game interface's handlers (the UI mouse and UI keys groups), all
  // with the interface's user data.
  struct InterfaceHandlers {
    Z_Input::KeyHandler key = nullptr;
    Z_Input::CharHandler character = nullptr;
    Z_Input::MouseMoveHandler mouseMove = nullptr;
    Z_Input::MouseButtonHandler mouseButton = nullptr;
    Z_Input::MouseWheelHandler mouseWheel = nullptr;
    void* data = nullptr;
  };
  static InterfaceHandlers interfaceHandlers;
  // The local player's side (1 or 2, or another value when it has neither
  // build group); false when the local player slot is not valid.
  static bool (*localPlayerSide)(int32_t& side);
  // The key configuration page's capture handler (context 27); unset, the
  // context takes the mouse only.
  static Z_Input::KeyHandler keyCapture;
  static void* keyCaptureData;

  // The building kinds' production hotkeys: the actions of context 4..21.
  static uint32_t ProductionActions(int32_t context, const uint16_t*& actions);
};

// Fills context 27 again from the capture handler now set (the others stay);
// when it is live its new bindings are installed at once.
void BuildKeyCaptureContext();

// Fills contexts 0..27 from the active key bindings (the contexts are
// cleared first; nothing becomes live).
void BuildInputContexts();
