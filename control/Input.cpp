#include "control/Input.h"

#include <cstring>
#include <initializer_list>

#include "control/GameMouse.h"
#include "control/KeyBindings.h"
#include "foundation/Z_Utf8.h"
#include "platform/AppWindow.h"
#include "ui/UIManager.h"

uint8_t Input::up = 0;
uint8_t Input::keys[256] = {};
uint8_t Input::screenshotRequested = 0;
uint8_t Input::paused = 0;

namespace {

// Which modifiers a binding of the interface takes.
enum : uint8_t { kPlain = 1, kControl = 2, kShift = 4, kAnyModifiers = 0x80 };

struct InterfaceKey {
  uint8_t key;
  uint8_t accepts;
  void (*route)(uint32_t modifiers);
};

constexpr uint32_t kControlBits = 0x3, kShiftBits = 0xC, kAltBits = 0x30;

// The interface's key bindings: keys held down, with the modifiers each takes.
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
  const bool control = mask & kControlBits, shift = mask & kShiftBits, alt = mask & kAltBits;
  if (alt || (control && shift)) return 0;
  return control ? kControl : shift ? kShift : kPlain;
}

void RouteInterfaceKey(uint32_t key, bool down, uint32_t modifiers) {
  const bool enter = key == 0x1C || key == 0x9C;
  if (!down) {
    if (enter && ModifierGroup(modifiers) == kPlain) UIManager::KeyEnterUp();
    return;
  }
  for (const InterfaceKey& k : kInterfaceKeys) {
    if (k.key != key) continue;
    if (k.accepts & (kAnyModifiers | ModifierGroup(modifiers))) k.route(modifiers);
    return;
  }
}

Input::ActionHandler g_actionHandler = nullptr;

// The key codes of the modifier pairs and the mask bits of each pair.
struct ModifierPair {
  uint32_t left, right, mask;
};
constexpr ModifierPair kModifiers[] = {{0x1D, 0x9D, 0x03}, {0x2A, 0x36, 0x0C}, {0x38, 0xB8, 0x30}};

// The bound actions a key change fires: on press or on release, as bound.
void FireBoundActions(uint32_t key, bool down) {
  if (!g_actionHandler) return;
  const KeyBindings& bindings = KeyBindings::Active();
  for (uint32_t action : {Input::kQuickSaveAction, Input::kQuickLoadAction}) {
    const KeyBindings::Entry* e = bindings.GetEntry(action);
    if (!e || e->key != key || key == 0 || (e->fireOnPress != 0) != down) continue;
    if (Input::ModifiersMatch(e->modifierMask)) g_actionHandler(action);
  }
}

}  // namespace

void Input::SetActionHandler(ActionHandler handler) { g_actionHandler = handler; }

bool Input::ModifiersMatch(uint32_t mask) {
  for (const ModifierPair& m : kModifiers) {
    const bool held = keys[m.left] || keys[m.right];
    if (held != ((mask & m.mask) != 0)) return false;
  }
  return true;
}

bool Input::ReadKeyboardState(uint32_t key, uint32_t& modifiers) {
  modifiers = 0;
  if (!up) return false;
  for (const ModifierPair& m : kModifiers) {
    // The pair's mask holds the left key's bit below the right key's.
    const uint32_t leftBit = m.mask & (0u - m.mask);
    if (keys[m.left]) modifiers |= leftBit;
    if (keys[m.right]) modifiers |= leftBit << 1;
  }
  return key < 256 && keys[key] != 0;
}

bool Input::Init(void*, int32_t) {
  up = 1;
  for (uint8_t& k : keys) k = 0;
  return true;
}

void Input::Shutdown() { up = 0; }

bool Input::HandleKey(uint32_t key, bool down, uint32_t modifiers) {
  if (key > 255) return true;
  keys[key] = down ? 1 : 0;
  if (down && (key == 0xB7 || key == 0x58)) screenshotRequested = 1;
  RouteInterfaceKey(key, down, modifiers);
  FireBoundActions(key, down);
  return true;
}

void Input::HandleMouseButton(uint32_t button, bool down, int32_t x, int32_t y, uint32_t clicks, uint32_t m) {
  using Route = void (*)(int32_t, int32_t, uint32_t);
  static const Route kDown[3] = {UIManager::LButtonDown, UIManager::RButtonDown, UIManager::MButtonDown};
  static const Route kUp[3] = {UIManager::LButtonUp, UIManager::RButtonUp, UIManager::MButtonUp};
  static const Route kDouble[3] = {UIManager::LDoubleClick, UIManager::RDoubleClick, UIManager::MDoubleClick};
  if (button > 2) return;
  if (button == 0) GameMouse::LeftButton(down, x, y, m, UIManager::ScreenAtPixel(x, y) != nullptr);
  if (down) {
    kDown[button](x, y, m);
    return;
  }
  kUp[button](x, y, m);
  if (clicks >= 2) kDouble[button](x, y, m);
}

void Input::HandleMouseMove(int32_t x, int32_t y, uint32_t modifiers) {
  GameMouse::MouseMoved(x, y);
  UIManager::MouseMove(x, y, modifiers);
}

void Input::HandleMouseWheel(int32_t delta) { UIManager::MouseWheel(delta); }

void Input::HandleText(const char* utf8) {
  if (!utf8) return;
  // Committed text ends any composition that led to it.
  UIManager::SetImeComposing(false);
  // A text message is short; a longer one is cut at a character's end.
  char16_t units[64];
  const uint64_t n = Z_Utf8::ToUtf16(units, 64, utf8, std::strlen(utf8));
  for (uint64_t i = 0; i < n; ++i) UIManager::Char(units[i]);
}

void Input::HandleTextEditing(const char* utf8) { UIManager::SetImeComposing(utf8 && utf8[0] != 0); }

void Input::HandleMessage(const platform::AppMessage& m) {
  using Kind = platform::AppMessageKind;
  switch (m.kind) {
    case Kind::KeyDown: HandleKey(m.key, true, m.modifiers); break;
    case Kind::KeyUp: HandleKey(m.key, false, m.modifiers); break;
    case Kind::MouseDown:
    case Kind::MouseUp:
      HandleMouseButton(uint32_t(m.button), m.kind == Kind::MouseDown, m.x, m.y, m.clicks, m.modifiers);
      break;
    case Kind::MouseMove: HandleMouseMove(m.x, m.y, m.modifiers); break;
    // The window reports 120 per notch; the interface steps by whole notches
    // (a partial turn from a fine-grained wheel counts as none).
    case Kind::MouseWheel: HandleMouseWheel(m.wheel / 120); break;
    case Kind::Text: HandleText(m.text); break;
    case Kind::TextEditing: HandleTextEditing(m.text); break;
    default: break;
  }
}
