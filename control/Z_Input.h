#pragma once
#include <cstdint>

namespace platform {
struct AppMessage;
}

// The game's one input object: the keyboard's 256 key records with the
// engine's own press, repeat (400 ms, then more than 40 ms apart) and release
// timing, the key handlers of the live input context, and the window's mouse
// and character messages held in queues until the frame's Poll hands
// everything over: keyboard first, then mouse (moves, buttons, wheel), then
// characters. Handlers see the six-bit modifier mask (0x01 left and 0x02
// right Control, 0x04 left and 0x08 right Shift, 0x10 left and 0x20 right
// Alt). Main thread only.
class Z_Input {
 public:
  // Handlers and their user data. pressed is true for a first press and for
  // every repeat, false for the release. Buttons: 0 left, 1 middle, 2 right;
  // actions: 0 up, 1 down, 2 double click.
  using KeyHandler = void (*)(uint32_t key, bool pressed, uint32_t modifierFlags, void* data);
  using CharHandler = void (*)(char16_t character, void* data);
  using MouseMoveHandler = void (*)(int32_t x, int32_t y, uint32_t modifierFlags, void* data);
  using MouseButtonHandler = void (*)(int32_t button, int32_t action, int32_t x, int32_t y,
                                      uint32_t modifierFlags, void* data);
  using MouseWheelHandler = void (*)(int32_t notches, int32_t x, int32_t y, uint32_t modifierFlags, void* data);
  // The 32-bit millisecond tick count repeats are timed by.
  using Clock = uint32_t (*)();

  static constexpr uint32_t kRepeatDelay = 400;
  static constexpr uint32_t kRepeatInterval = 40;
  static constexpr uint32_t kControl = 0x03, kShift = 0x0C, kAlt = 0x30;

  // Fails when already initialised or when the keyboard ring cannot be made;
  // the game controllers are opened and counted (none is fine).
  static bool Init(void* window, uint32_t bufferSize);
  static void Shutdown();
  // Delivers what happened since the last poll; false unless initialised and active.
  static bool Poll();
  // Drops the pending key, mouse and character input unseen (the key records stay).
  static bool Flush();
  // 1 when the window message goes on to the window's own handling, 0 when
  // consumed. Mouse and character messages are consumed, and while input is
  // inactive dropped.
  static int FilterMessage(const platform::AppMessage& message);
  // Acquiring needs the keyboard; it takes the modifier flags from the keys' state.
  static bool Acquire(bool acquire);

  static bool IsInitialized();
  static bool IsActive();
  // The last mouse position the window reported, in render-area pixels.
  static bool GetCursorClientPos(int32_t& x, int32_t& y);
  // The key's state now and the modifier flags; false without a keyboard,
  // while inactive and for a key of 256 or more (down is then false).
  static bool IsKeyDown(uint32_t key, bool& down, uint32_t& modifierFlags);
  // The six modifier bits now (0 without a keyboard or while inactive).
  static uint32_t GetModifierFlags();
  // The input code page: 949 while the input language is Korean, else 65001.
  static bool GetCodePage(uint32_t& out);
  static uint32_t ControllerCount();
  // Splits a mask into its three classes (any bit of a class holds it).
  static void DecodeModifierMask(uint32_t mask, bool& control, bool& alt, bool& shift);

  // Installation: each replaces what its slot held. All fail before Init; the
  // key ones also without the keyboard and for a key of 256 or more. A key
  // handler takes the slot of its mask's classes and its edge; a key fires
  // only the slot of the classes held when it fires (no fallback).
  static bool BindKey(uint32_t key, KeyHandler handler, void* data, bool onPress, uint32_t modifierMask);
  static bool ClearKeyBindings();
  static bool SetCharHandler(CharHandler handler, void* data);
  static bool ClearCharHandler();
  static bool SetMouseMoveHandler(MouseMoveHandler handler, void* data);
  static bool ClearMouseMoveHandler();
  // False for a button above 2; an action above 2 changes nothing.
  static bool SetMouseButtonHandler(int32_t button, MouseButtonHandler handler, void* data, int32_t action);
  static bool ClearMouseButtonHandlers();
  static bool SetMouseWheelHandler(MouseWheelHandler handler, void* data);
  static bool ClearMouseWheelHandler();

  // Null restores the platform's tick count.
  static void SetClock(Clock clock);
};
