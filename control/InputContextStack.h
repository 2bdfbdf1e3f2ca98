#pragma once
#include <cstdint>
#include <vector>

#include "control/Z_Input.h"

// One key binding of an input context: the key (0..255), the modifier mask
// whose classes must be held, the edge, and the handler with its user data.
struct ContextKeyBinding {
  uint32_t key = 0;
  uint32_t modifierMask = 0;
  bool onPress = true;
  Z_Input::KeyHandler handler = nullptr;
  void* data = nullptr;
};

// One mouse-button binding: button 0 left, 1 middle, 2 right; action 0 up,
// 1 down, 2 double click.
struct ContextMouseBinding {
  int32_t button = 0;
  int32_t action = 0;
  Z_Input::MouseButtonHandler handler = nullptr;
  void* data = nullptr;
};

// The input contexts, one per thing the player can be doing (a menu, the
// battle, a selected building, spell mode, a cinematic, a key capture), and
// the stack of context ids whose top is live: whenever the top changes, the
// new top's bindings replace everything installed in Z_Input, so exactly one
// context is live and the ones below it are not consulted. A push or a pop
// made by a handler inside Z_Input::Poll takes effect for the rest of that
// poll. Main thread only.
class InputContextStack {
 public:
  static constexpr int32_t kStackSize = 32;
  // Contexts are made with room for 4 and grown 4 at a time.
  static constexpr uint32_t kContextGrowth = 4;

  // The ids the game uses.
  static constexpr int32_t kBattle = 0, kBuilders = 1, kUnits = 2, kBuilding = 3, kFirstBuildingKind = 4,
                           kLastBuildingKind = 21, kSpellSide1 = 22, kSpellSide2 = 23, kWindow = 24,
                           kCinematic = 25, kMenus = 26, kKeyCapture = 27;

  // Removes every handler installed in Z_Input and empties every context.
  static void Clear();
  // Empties one context, leaving what is installed in Z_Input alone.
  static void ClearContext(int32_t context);
  // Each is ignored for an empty handler or a negative context id; a key of
  // 256 or more is ignored too. An id beyond the contexts grows them.
  static void AddKeyBinding(int32_t context, uint32_t key, bool onPress, uint32_t modifierMask,
                            Z_Input::KeyHandler handler, void* data);
  static void AddMouseButtonBinding(int32_t context, int32_t button, int32_t action,
                                    Z_Input::MouseButtonHandler handler, void* data);
  static void SetCharHandler(int32_t context, Z_Input::CharHandler handler, void* data);
  static void SetMouseMoveHandler(int32_t context, Z_Input::MouseMoveHandler handler, void* data);
  static void SetMouseWheelHandler(int32_t context, Z_Input::MouseWheelHandler handler, void* data);

  // Clears all of Z_Input's handlers, then installs the context's: its key
  // bindings in order (a later one of the same key, modifier classes and
  // edge replaces an earlier), the character and mouse-move handlers, the
  // mouse buttons in order and the wheel. An id without a context leaves
  // nothing installed.
  static void Activate(int32_t context);
  // The stack holds only this context, which goes live.
  static void Reset(int32_t context);
  // False, traced and nothing changed when the stack is full (32 entries
  // with the base) or, for Pop, when only the base is left.
  static bool Push(int32_t context);
  static bool Pop();
  // The live context's id; -1 before the first Reset.
  static int32_t Top();
  static int32_t Depth() { return Top() < 0 ? 0 : TopIndex() + 1; }

  // What a context holds (for its builders' checks): the key bindings in
  // list order, the mouse bindings, and which single handlers are set.
  // Nothing for an id without a context.
  static bool HasContext(int32_t context);
  static std::vector<ContextKeyBinding> KeyBindings(int32_t context);
  static std::vector<ContextMouseBinding> MouseBindings(int32_t context);
  static bool HasCharHandler(int32_t context);
  static bool HasMouseMoveHandler(int32_t context);
  static bool HasMouseWheelHandler(int32_t context);
  // One past the highest id used.
  static uint32_t ContextCount();

  // Told of every change of the stack and every refusal (the shell traces them).
  static void (*traceHook)(const char* what);

  // The context n entries under the top (0 the top); -1 below the base.
  static int32_t Below(int32_t n);

 private:
  static int32_t TopIndex();
};
