/*
 * Sits between the input object and the rest of the game. Install binds one key handler to every
 * key slot; that handler passes an event first to the UI manager through a table of interface
 * keys, then to the shell's action handler if a bound action matches. Mouse moves and the left
 * button reach the world cursor before the UI manager, and the wheel also zooms the camera where
 * no screen is under the pointer. The input object must be initialised before Install, while the
 * action handler is read at each event and may be set at any time.
 */
#include "control/InterfaceInput.h"

#include <initializer_list>

#include "control/GameCamera.h"
#include "control/GameMouse.h"
#include "control/KeyBindings.h"
#include "control/Z_Input.h"
#include "ui/UIManager.h"

namespace {

// Which modifiers an interface key takes.
enum : uint8_t { kPlain = 1, kControl = 2, kShift = 4, kAnyModifiers = 0x80 };

struct InterfaceKey {
  uint8_t key;
  uint8_t accepts;
  void (*route)(uint32_t modifiers);
};

// A key may have one row only, because the search stops at the first match; 0x1C and 0x9C are two
// keys with the same route.
const InterfaceKey kInterfaceKeys[] = {
    {0x0E, kPlain | kControl | kShift, UIManager::KeyBackspace},
    {0xD3, kPlain | kControl, UIManager::KeyDelete},
    {0xC7, kPlain | kShift, UIManager::KeyHome},
    {0xCF, kPlain | kShift, UIManager::KeyEnd},
    {0xD2, kControl | kShift, UIManager::KeyInsert},
    {0x1C, kPlain | kControl | kShift, UIManager::KeyEnter},
    {0x9C, kPlain | kControl | kShift, UIManager::KeyEnter},
    {0x01, kAnyModifiers, UIManager::KeyEscape},
    {0x0F, kAnyModifiers, UIManager::KeyTab},
    {0xCB, kAnyModifiers, UIManager::KeyLeft},
    {0xCD, kAnyModifiers, UIManager::KeyRight},
    {0xC8, kAnyModifiers, UIManager::KeyUp},
    {0xD0, kAnyModifiers, UIManager::KeyDown},
    {0x2D, kControl, [](uint32_t) { UIManager::Cut(); }},
    {0x2E, kControl, [](uint32_t) { UIManager::Copy(); }},
    {0x2F, kControl, [](uint32_t) { UIManager::Paste(); }},
    {0x1E, kControl, [](uint32_t) { UIManager::SelectAll(); }},
};

// The one modifier group a mask holds: plain, Control or Shift; 0 for Alt or
// for two groups at once.
uint8_t ModifierGroup(uint32_t mask) {
  bool control, alt, shift;
  Z_Input::DecodeModifierMask(mask, control, alt, shift);
  if (alt || (control && shift)) return 0;
  return control ? kControl : shift ? kShift : kPlain;
}

void RouteInterfaceKey(uint32_t key, bool pressed, uint32_t modifiers) {
  const bool enter = key == 0x1C || key == 0x9C;
  if (!pressed) {
    // Enter is the one key whose release matters here, and only without modifiers; other releases
    // end at the return below.
    if (enter && ModifierGroup(modifiers) == kPlain) UIManager::KeyEnterUp();
    return;
  }
  for (const InterfaceKey& k : kInterfaceKeys) {
    if (k.key != key) continue;
    // The kAnyModifiers bit is always in the test, so such a row passes even when the group is 0.
    // Home accepts 1 | 4 = 5: Shift gives 5 & 0x84 = 4 and is routed, Control gives 5 & 0x82 = 0
    // and is dropped.
    if (k.accepts & (kAnyModifiers | ModifierGroup(modifiers))) k.route(modifiers);
    return;
  }
}

InterfaceInput::ActionHandler g_actionHandler = nullptr;

// Compares decoded classes, not raw bits, so different masks that decode alike still match.
bool SameClasses(uint32_t a, uint32_t b) {
  bool ac, aa, as, bc, ba, bs;
  Z_Input::DecodeModifierMask(a, ac, aa, as);
  Z_Input::DecodeModifierMask(b, bc, ba, bs);
  return ac == bc && aa == ba && as == bs;
}

void FireBoundActions(uint32_t key, bool pressed, uint32_t modifiers) {
  if (!g_actionHandler) return;
  if (pressed && (key == InterfaceInput::kPrintScreenKey || key == InterfaceInput::kF12Key))
    g_actionHandler(InterfaceInput::kScreenshotAction);
  const KeyBindings& bindings = KeyBindings::Active();
  for (uint32_t action : {InterfaceInput::kQuickSaveAction, InterfaceInput::kQuickLoadAction}) {
    const KeyBindings::Entry* e = bindings.GetEntry(action);
    // Key 0 counts as unbound. An entry fires on one edge only: on the press when fireOnPress is
    // set, otherwise on the release.
    if (!e || e->key != key || key == 0 || (e->fireOnPress != 0) != pressed) continue;
    if (SameClasses(e->modifierMask, modifiers)) g_actionHandler(action);
  }
}

void OnKey(uint32_t key, bool pressed, uint32_t modifiers, void*) {
  RouteInterfaceKey(key, pressed, modifiers);
  FireBoundActions(key, pressed, modifiers);
}

void OnMouseMove(int32_t x, int32_t y, uint32_t modifiers, void*) {
  GameMouse::MouseMoved(x, y);
  UIManager::MouseMove(x, y, modifiers);
}

void OnMouseButton(int32_t button, int32_t action, int32_t x, int32_t y, uint32_t m, void*) {
  using Route = void (*)(int32_t, int32_t, uint32_t);
  // Indexed by button: 0 left, 1 middle, 2 right.
  static const Route kDown[3] = {UIManager::LButtonDown, UIManager::MButtonDown, UIManager::RButtonDown};
  static const Route kUp[3] = {UIManager::LButtonUp, UIManager::MButtonUp, UIManager::RButtonUp};
  static const Route kDouble[3] = {UIManager::LDoubleClick, UIManager::MDoubleClick, UIManager::RDoubleClick};
  // Actions are 0 release, 1 press and 2 double click, which the world cursor does not get. The
  // screen under the pointer is looked up before the UI manager handles the event, since its
  // handler could change the screens.
  if (button == 0 && action != 2) GameMouse::LeftButton(action == 1, x, y, m, UIManager::ScreenAtPixel(x, y) != nullptr);
  (action == 1 ? kDown : action == 0 ? kUp : kDouble)[button](x, y, m);
}

void OnMouseWheel(int32_t notches, int32_t x, int32_t y, uint32_t, void*) {
  UIManager::MouseWheel(notches);
  // Over the battle each notch zooms the game camera, positive ones in (ten
  // notches cover the whole zoom).
  if (UIManager::ScreenAtPixel(x, y) != nullptr) return;
  GameCamera& camera = GameCamera::Instance();
  // One event moves at most ten steps: 15 notches zoom in ten times, -3 zoom out three times.
  for (int32_t n = 0; n < notches && n < 10; ++n) camera.ZoomInStep();
  for (int32_t n = 0; n > notches && n > -10; --n) camera.ZoomOutStep();
}

void OnChar(char16_t c, void*) { UIManager::Char(c); }

}  // namespace

void InterfaceInput::SetActionHandler(ActionHandler handler) { g_actionHandler = handler; }

// Binds 256 keys, 8 modifier masks and both edges, 4096 slots in all; the masks are every
// combination of the bits 0x01, 0x04 and 0x10. On failure nothing has been bound.
bool InterfaceInput::Install() {
  if (!Z_Input::IsInitialized()) return false;
  // One handler in every slot: it sorts keys and modifiers out itself.
  for (uint32_t key = 0; key < 256; ++key)
    for (uint32_t mask : {0u, 0x01u, 0x04u, 0x10u, 0x05u, 0x11u, 0x14u, 0x15u})
      for (bool onPress : {true, false}) Z_Input::BindKey(key, &OnKey, nullptr, onPress, mask);
  Z_Input::SetMouseMoveHandler(&OnMouseMove, nullptr);
  for (int32_t button = 0; button < 3; ++button)
    for (int32_t action = 0; action < 3; ++action) Z_Input::SetMouseButtonHandler(button, &OnMouseButton, nullptr, action);
  Z_Input::SetMouseWheelHandler(&OnMouseWheel, nullptr);
  Z_Input::SetCharHandler(&OnChar, nullptr);
  return true;
}
