#include "control/Input.h"

#include <initializer_list>

#include "control/KeyBindings.h"

uint8_t Input::up = 0;
uint8_t Input::keys[256] = {};
uint8_t Input::screenshotRequested = 0;
uint8_t Input::paused = 0;

namespace {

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

bool Input::Init(void*, int32_t) {
  up = 1;
  for (uint8_t& k : keys) k = 0;
  return true;
}

void Input::Shutdown() { up = 0; }

bool Input::HandleKey(uint32_t key, bool down) {
  if (key > 255) return true;
  keys[key] = down ? 1 : 0;
  if (down && (key == 0xB7 || key == 0x58)) screenshotRequested = 1;
  FireBoundActions(key, down);
  return true;
}
