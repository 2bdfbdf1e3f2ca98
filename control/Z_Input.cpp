/*
 * Collects keyboard, mouse and text input and hands it to installed handlers once a frame. Window
 * messages enter through FilterMessage, which only queues them; Poll then steps the key records,
 * fires key handlers and empties the queues. Both work on the one InputState behind Input(), whose
 * modifier mask is stamped on each mouse event as it is queued. Init must succeed before handlers
 * are installed, since it starts by wiping the state. After that, losing activation stops Poll and
 * the queuing but keeps bindings and key records.
 */
#include "control/Z_Input.h"

#include <cstring>

#include "foundation/Z_BitArray.h"
#include "foundation/Z_Utf8.h"
#include "foundation/Z_ValueList.h"
#include "platform/AppWindow.h"
#include "platform/Clock.h"
#include "platform/GameControllers.h"
#include "platform/Keyboard.h"
#include "platform/TextInput.h"

namespace {

constexpr uint32_t kMaxControllers = 4;
constexpr uint32_t kReadBatch = 64;

// kReleased lasts for a single step: the release handler fires on it, and the next step without a
// press moves the key to kUp, so a release is reported once.
enum KeyPhase : uint32_t { kUp = 0, kReleased = 1, kDown = 2, kRepeating = 3 };

struct KeyState {
  uint32_t pressTime = 0, lastFireTime = 0, state = kUp;
};

// A null handler means nothing is installed. The data pointer is kept raw and passed back on each
// call, so what it points to must outlive the binding.
template <typename H>
struct Slot {
  H handler = nullptr;
  void* data = nullptr;
};

struct MouseMoveEvent {
  int32_t x, y;
  uint32_t modifierFlags;
};
// button and action index buttonHandlers directly in Poll, so both must be within 0..2 when
// queued.
struct MouseButtonEvent {
  int32_t button, action, x, y;
  uint32_t modifierFlags;
};
struct MouseWheelEvent {
  int32_t notches, x, y;
  uint32_t modifierFlags;
};

// The modifier keys' codes, in the order of their mask bits.
constexpr uint8_t kModifierKeys[6] = {0x1D, 0x9D, 0x2A, 0x36, 0x38, 0xB8};

struct InputState {
  bool initialised = false, active = false, keyboardReady = false, acquired = false;
  void* window = nullptr;
  uint32_t modifierFlags = 0;
  uint32_t codePage = 0;
  KeyState keys[256];
  // Keys that had a buffered record in the current poll. UpdateHeldKeys skips them, so one poll
  // does not step them a second time from the state snapshot.
  Z_BitArray seen;
  // [key][control][alt][shift][pressed]
  Slot<Z_Input::KeyHandler> keyHandlers[256][2][2][2][2];
  Slot<Z_Input::CharHandler> charHandler;
  Slot<Z_Input::MouseMoveHandler> moveHandler;
  Slot<Z_Input::MouseButtonHandler> buttonHandlers[3][3];
  Slot<Z_Input::MouseWheelHandler> wheelHandler;
  Z_ValueList<MouseMoveEvent> moves;
  Z_ValueList<MouseButtonEvent> buttons;
  Z_ValueList<MouseWheelEvent> wheels;
  Z_ValueList<char16_t> characters;
  // Meaningful only while cursorKnown is set; ResetState clears that flag and leaves the numbers.
  int32_t cursorX = 0, cursorY = 0;
  bool cursorKnown = false;
  uint32_t controllers = 0;
};

// Built on first use, so the lists are initialised once, before any caller can reach them;
// ResetState later only clears them.
InputState& Input() {
  static InputState* state = [] {
    InputState* s = new InputState;
    s->moves.Init(16, 16);
    s->buttons.Init(16, 16);
    s->wheels.Init(16, 16);
    s->characters.Init(16, 16);
    return s;
  }();
  return *state;
}

Z_Input::Clock g_clock = nullptr;

uint32_t InputNow() { return g_clock ? g_clock() : platform::TickCountMs(); }

// Differences of 32-bit tick counts, across a wrap of the counter.
uint32_t Elapsed(uint32_t now, uint32_t start) { return now >= start ? now - start : now - start - 1; }

// Drops handlers and queued events as well as flags. The clock lies outside InputState and
// survives.
void ResetState() {
  InputState& s = Input();
  s.initialised = s.active = s.keyboardReady = s.acquired = false;
  s.window = nullptr;
  s.modifierFlags = 0;
  s.codePage = 0;
  for (KeyState& k : s.keys) k = KeyState{};
  std::memset(static_cast<void*>(s.keyHandlers), 0, sizeof s.keyHandlers);
  s.charHandler = {};
  s.moveHandler = {};
  for (auto& row : s.buttonHandlers)
    for (auto& h : row) h = {};
  s.wheelHandler = {};
  s.moves.Clear();
  s.buttons.Clear();
  s.wheels.Clear();
  s.characters.Clear();
  s.cursorKnown = false;
  s.controllers = 0;
}

// The bit number is the index in kModifierKeys: 0x2A stands at index 2, so holding it alone gives
// 0x04.
uint32_t FlagsFromKeyState() {
  uint32_t flags = 0;
  for (uint32_t bit = 0; bit < 6; ++bit)
    if (platform::Keyboard::IsDown(kModifierKeys[bit])) flags |= 1u << bit;
  return flags;
}

// The slot is picked by the modifiers held now, not those at the press. A key pressed with Control
// and let go after Control came up fires its release in the slot without Control.
void FireKeyHandler(uint32_t key, bool pressed) {
  InputState& s = Input();
  bool control, alt, shift;
  Z_Input::DecodeModifierMask(s.modifierFlags, control, alt, shift);
  const auto& slot = s.keyHandlers[key][control][alt][shift][pressed];
  if (slot.handler) slot.handler(key, pressed, s.modifierFlags, slot.data);
}

// One step of a key's record; true when a new press began.
bool UpdateKeyState(uint32_t key, bool down, uint32_t now) {
  KeyState& k = Input().keys[key];
  switch (k.state) {
    case kUp:
    case kReleased:
      if (down) {
        k.pressTime = now;
        k.state = kDown;
        return true;
      }
      k.state = kUp;
      return false;
    case kDown:
      if (down) {
        // With a press at 1000, a step at 1399 leaves the key in kDown and one at 1400 starts
        // repeating.
        if (Elapsed(now, k.pressTime) >= Z_Input::kRepeatDelay) {
          k.state = kRepeating;
          // Zero makes the last firing look long past, so FireKeyState normally sends the first
          // repeat in this same step.
          k.lastFireTime = 0;
        }
      } else {
        k.state = kReleased;
        k.pressTime = 0;
      }
      return false;
    default:
      if (!down) {
        k.state = kReleased;
        k.pressTime = 0;
        k.lastFireTime = 0;
      }
      return false;
  }
}

// Expects the record just stepped by UpdateKeyState. A key that stays in kDown without a new press
// is silent, which makes the pause between the first press and the repeats.
void FireKeyState(uint32_t key, uint32_t now, bool newPress) {
  KeyState& k = Input().keys[key];
  if (k.state == kReleased) {
    FireKeyHandler(key, false);
  } else if (k.state == kDown && newPress) {
    k.lastFireTime = now;
    FireKeyHandler(key, true);
  } else if (k.state == kRepeating && Elapsed(now, k.lastFireTime) > Z_Input::kRepeatInterval) {
    k.lastFireTime = now;
    FireKeyHandler(key, true);
  }
}

// Steps the key once per record, in order, so a tap that began and ended between two polls still
// fires both its press and its release.
void ReadBufferedKeys() {
  InputState& s = Input();
  if (!s.keyboardReady || !s.acquired) return;
  platform::KeyRecord records[kReadBatch];
  const uint32_t n = platform::Keyboard::Read(records, kReadBatch);
  const uint32_t now = InputNow();
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t key = records[i].key;
    const bool down = records[i].down;
    // The mask changes before the key fires, so a modifier key's own press already counts itself
    // as held and its release no longer does.
    for (uint32_t bit = 0; bit < 6; ++bit)
      if (kModifierKeys[bit] == key) s.modifierFlags = down ? s.modifierFlags | 1u << bit : s.modifierFlags & ~(1u << bit);
    FireKeyState(key, now, UpdateKeyState(key, down, now));
    s.seen.Set(key, true);
  }
}

// Drives whatever has no new record: repeats of held keys, the move from kReleased to kUp, and
// changes that never reached the buffer.
void UpdateHeldKeys() {
  InputState& s = Input();
  if (!s.keyboardReady || !s.acquired) return;
  uint8_t state[256];
  platform::Keyboard::ReadState(state);
  // Replaces the mask built up from the records with the keys' present state; mouse messages
  // arriving before the next poll are stamped with it.
  s.modifierFlags = FlagsFromKeyState();
  const uint32_t now = InputNow();
  for (uint32_t key = 0; key < 256; ++key) {
    if (s.seen.Test(key)) continue;
    // The high bit of a state byte marks the key as down.
    FireKeyState(key, now, UpdateKeyState(key, (state[key] & 0x80) != 0, now));
  }
}

uint32_t LanguageCodePage() { return platform::TextInput::InputLanguageIsKorean() ? 949 : 65001; }

// Stores the mask as last refreshed by a poll or Acquire, so a click keeps its modifiers even if
// they change before the handler runs.
void QueueButton(int32_t button, int32_t action, int32_t x, int32_t y) {
  Input().buttons.AddTail(MouseButtonEvent{button, action, x, y, Input().modifierFlags});
}

}  // namespace

bool Z_Input::Init(void* window, uint32_t bufferSize) {
  InputState& s = Input();
  // A second Init leaves the running state and its bindings untouched.
  if (s.initialised) return false;
  ResetState();
  s.window = window;
  // The keyboard: the ring the window fills and the records it feeds.
  if (!platform::Keyboard::Open(bufferSize)) return false;
  s.codePage = LanguageCodePage();
  s.seen.Resize(256, false);
  s.keyboardReady = true;
  s.initialised = true;
  // Held while the game runs; nothing reads them.
  s.controllers = platform::GameControllers::Open(kMaxControllers);
  // Must follow keyboardReady, without which Acquire refuses and input would start inactive.
  s.active = Acquire(true);
  return true;
}

void Z_Input::Shutdown() {
  if (!Input().initialised) return;
  platform::GameControllers::Close();
  Acquire(false);
  platform::Keyboard::Close();
  ResetState();
}

// Letting go leaves the key records as they are. A key released meanwhile is noticed by the first
// poll after reacquiring, and its release handler fires then.
bool Z_Input::Acquire(bool acquire) {
  InputState& s = Input();
  if (!acquire) {
    s.acquired = false;
    return true;
  }
  if (!s.keyboardReady) return false;
  s.modifierFlags = FlagsFromKeyState();
  s.acquired = true;
  return true;
}

bool Z_Input::Poll() {
  InputState& s = Input();
  if (!s.initialised || !s.active) return false;
  // Cleared before the records are read, since the marks hold for one poll only.
  s.seen.ClearAll();
  if (platform::Keyboard::EventsPending()) ReadBufferedKeys();
  // Runs even when no events are pending; otherwise a held key would not repeat.
  UpdateHeldKeys();
  // Each event leaves its queue before its handler runs: a handler may flush
  // or install other handlers, and later events then follow what it did.
  MouseMoveEvent move;
  while (s.moves.PopFront(move))
    if (s.moveHandler.handler) s.moveHandler.handler(move.x, move.y, move.modifierFlags, s.moveHandler.data);
  MouseButtonEvent b;
  while (s.buttons.PopFront(b)) {
    // Looked up again for each event, so a handler installed by an earlier one takes effect at
    // once.
    const auto& slot = s.buttonHandlers[b.button][b.action];
    if (slot.handler) slot.handler(b.button, b.action, b.x, b.y, b.modifierFlags, slot.data);
  }
  MouseWheelEvent w;
  while (s.wheels.PopFront(w))
    if (s.wheelHandler.handler) s.wheelHandler.handler(w.notches, w.x, w.y, w.modifierFlags, s.wheelHandler.data);
  char16_t c;
  // Characters come last, so a character handler installed by a key handler in this poll also
  // receives text already queued. Without a handler they are dropped.
  while (s.characters.PopFront(c))
    if (s.charHandler.handler) s.charHandler.handler(c, s.charHandler.data);
  return true;
}

// A held key goes on repeating after a flush, because repeats come from its record and not from
// the buffer.
bool Z_Input::Flush() {
  InputState& s = Input();
  if (!s.initialised || !s.active) return false;
  if (s.keyboardReady && s.acquired) platform::Keyboard::Discard();
  s.moves.Clear();
  s.buttons.Clear();
  s.wheels.Clear();
  s.characters.Clear();
  return true;
}

int Z_Input::FilterMessage(const platform::AppMessage& m) {
  using Kind = platform::AppMessageKind;
  InputState& s = Input();
  if (!s.initialised) return 1;
  switch (m.kind) {
    case Kind::Activate: s.active = Acquire(true); return 1;
    case Kind::Deactivate:
      // Events already queued are not cleared here; they wait for the first poll after activation
      // unless Flush drops them.
      s.active = false;
      Acquire(false);
      return 1;
    case Kind::KeymapChanged: s.codePage = LanguageCodePage(); return 1;
    case Kind::Text: {
      if (!s.active) return 0;
      // The window's text is UTF-8 already: every unit is whole, so no lead
      // byte waits for its trail here.
      char16_t units[32];
      // strnlen keeps the read inside the array when the text fills it without a terminator. A
      // character outside the basic plane becomes two units, and the handler is called for each.
      const uint64_t n = Z_Utf8::ToUtf16(units, 32, m.text, strnlen(m.text, sizeof m.text));
      for (uint64_t i = 0; i < n; ++i) s.characters.AddTail(units[i]);
      return 0;
    }
    case Kind::MouseMove:
      // The position is kept even while inactive, so GetCursorClientPos follows the mouse
      // regardless.
      s.cursorX = m.x, s.cursorY = m.y, s.cursorKnown = true;
      if (s.active) s.moves.AddTail(MouseMoveEvent{m.x, m.y, s.modifierFlags});
      return 0;
    case Kind::MouseDown:
    case Kind::MouseUp: {
      s.cursorX = m.x, s.cursorY = m.y, s.cursorKnown = true;
      if (!s.active) return 0;
      // Any button other than left and middle counts as right, which keeps the index within 0..2.
      const int32_t button = m.button == platform::AppMouseButton::Left    ? 0
                             : m.button == platform::AppMouseButton::Middle ? 1
                                                                            : 2;
      if (m.kind == Kind::MouseDown) {
        QueueButton(button, 1, m.x, m.y);
      } else {
        // A release that the window counts as a second click is the release,
        // then the double click.
        QueueButton(button, 0, m.x, m.y);
        // A whole double click therefore arrives as actions 1, 0, 1, 0, 2. Further quick clicks
        // counted as 3 or more each add another 2.
        if (m.clicks >= 2) QueueButton(button, 2, m.x, m.y);
      }
      return 0;
    }
    case Kind::MouseWheel:
      // Where the mouse is, in the same pixels as every other mouse event.
      if (s.active) s.wheels.AddTail(MouseWheelEvent{m.wheel / 120, m.x, m.y, s.modifierFlags});
      return 0;
    default: return 1;
  }
}

bool Z_Input::IsInitialized() { return Input().initialised; }
bool Z_Input::IsActive() { return Input().active; }

// On failure x and y keep the caller's values, unlike IsKeyDown, which clears its outputs first.
bool Z_Input::GetCursorClientPos(int32_t& x, int32_t& y) {
  const InputState& s = Input();
  if (!s.initialised || !s.cursorKnown) return false;
  x = s.cursorX;
  y = s.cursorY;
  return true;
}

bool Z_Input::IsKeyDown(uint32_t key, bool& down, uint32_t& modifierFlags) {
  down = false;
  modifierFlags = 0;
  const InputState& s = Input();
  if (!s.keyboardReady || !s.active || key >= 256) return false;
  // Asks the keyboard directly, not the key records, so the answer can be ahead of what handlers
  // have been told.
  down = platform::Keyboard::IsDown(key);
  modifierFlags = FlagsFromKeyState();
  return true;
}

uint32_t Z_Input::GetModifierFlags() {
  const InputState& s = Input();
  return s.keyboardReady && s.active ? FlagsFromKeyState() : 0;
}

bool Z_Input::GetCodePage(uint32_t& out) {
  // Written even when the call returns false; before Init it is 0.
  out = Input().codePage;
  return Input().initialised;
}

uint32_t Z_Input::ControllerCount() { return Input().controllers; }

// BindKey and FireKeyHandler both index through this, so left and right keys share a slot: 0x06
// gives control and shift, without alt.
void Z_Input::DecodeModifierMask(uint32_t mask, bool& control, bool& alt, bool& shift) {
  control = (mask & kControl) != 0;
  alt = (mask & kAlt) != 0;
  shift = (mask & kShift) != 0;
}

bool Z_Input::BindKey(uint32_t key, KeyHandler handler, void* data, bool onPress, uint32_t mask) {
  InputState& s = Input();
  if (!s.initialised || !s.keyboardReady || key >= 256) return false;
  bool control, alt, shift;
  DecodeModifierMask(mask, control, alt, shift);
  // Masks 0x01 and 0x03 land in the same slot, where the later binding wins. A null handler
  // unbinds.
  s.keyHandlers[key][control][alt][shift][onPress] = {handler, data};
  return true;
}

// Only key handlers go; character and mouse handlers stay installed.
bool Z_Input::ClearKeyBindings() {
  InputState& s = Input();
  if (!s.initialised || !s.keyboardReady) return false;
  std::memset(static_cast<void*>(s.keyHandlers), 0, sizeof s.keyHandlers);
  return true;
}

bool Z_Input::SetCharHandler(CharHandler handler, void* data) {
  if (!Input().initialised) return false;
  Input().charHandler = {handler, data};
  return true;
}
bool Z_Input::ClearCharHandler() { return SetCharHandler(nullptr, nullptr); }

bool Z_Input::SetMouseMoveHandler(MouseMoveHandler handler, void* data) {
  if (!Input().initialised) return false;
  Input().moveHandler = {handler, data};
  return true;
}
bool Z_Input::ClearMouseMoveHandler() { return SetMouseMoveHandler(nullptr, nullptr); }

bool Z_Input::SetMouseButtonHandler(int32_t button, MouseButtonHandler handler, void* data, int32_t action) {
  if (!Input().initialised || button < 0 || button > 2) return false;
  // An action out of range is ignored, yet the call still returns true.
  if (action >= 0 && action <= 2) Input().buttonHandlers[button][action] = {handler, data};
  return true;
}

bool Z_Input::ClearMouseButtonHandlers() {
  if (!Input().initialised) return false;
  for (auto& row : Input().buttonHandlers)
    for (auto& h : row) h = {};
  return true;
}

bool Z_Input::SetMouseWheelHandler(MouseWheelHandler handler, void* data) {
  if (!Input().initialised) return false;
  Input().wheelHandler = {handler, data};
  return true;
}
bool Z_Input::ClearMouseWheelHandler() { return SetMouseWheelHandler(nullptr, nullptr); }

// Works before Init. Press and firing times already recorded are compared with the new clock, so
// switching while keys are held disturbs their repeat timing.
void Z_Input::SetClock(Clock clock) { g_clock = clock; }
