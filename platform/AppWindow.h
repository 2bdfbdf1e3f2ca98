#pragma once
#include <cstdint>

// The game's one window and its messages, over SDL. The window is a borderless
// popup centred on the screen (SDL's offscreen driver when headless). SDL events
// become the few window messages the game handles; SIGTERM and SIGINT arrive as a
// close request, so a stopped process shuts down in order.
namespace platform {

enum class AppMessageKind : uint8_t {
  Close,       // the user or a signal asked the program to end
  Activate,    // the window gained the input focus
  Deactivate,  // ... lost it
  KeyDown,     // key holds the engine key code (0..255); repeat for the system's
               // repeats of held keys (the keyboard ring never gets those)
  KeyUp,
  MouseDown,   // button, x, y, clicks (SDL's count: 2 for a double click)
  MouseUp,
  MouseMove,   // x, y
  MouseWheel,  // wheel: 120 per notch away from the user; x, y where the mouse is
  Text,        // text: UTF-8 typed text (an input method's commit too)
  TextEditing, // text: the input method's composition so far (empty when it ends)
  KeymapChanged, // the keyboard layout or input language changed
  Other,       // anything else SDL reported (window changes)
};

// Mouse buttons of MouseDown and MouseUp.
enum class AppMouseButton : uint8_t { Left, Right, Middle };

// Bits of the modifier mask: both sides of each key kept apart.
enum AppModifier : uint32_t {
  kModLeftControl = 0x1,
  kModRightControl = 0x2,
  kModLeftShift = 0x4,
  kModRightShift = 0x8,
  kModLeftAlt = 0x10,
  kModRightAlt = 0x20,
};

struct AppMessage {
  AppMessageKind kind = AppMessageKind::Other;
  uint32_t key = 0;
  bool repeat = false;
  AppMouseButton button = AppMouseButton::Left;
  // Pixels of the render area (negative or beyond it outside the window).
  int32_t x = 0, y = 0;
  uint32_t clicks = 0;
  int32_t wheel = 0;
  // The modifier mask when the event happened.
  uint32_t modifiers = 0;
  char text[32] = {};
};

class AppWindow {
 public:
  // Creates the window, width x height, centred; null when no video is available.
  static void* Create(const char* title, int width, int height);
  static void Destroy();
  static void* Handle();

  // One message without waiting; false when none is queued.
  static bool PeekMessage(AppMessage& out);
  // Waits for one message (a close request ends the wait at once).
  static bool WaitMessage(AppMessage& out);

  // SIGTERM and SIGINT queue a close request (once per signal).
  static void InstallCloseSignals();
  // Queues a close request as the signals do.
  static void RequestClose();

  static void SetScreenSaverEnabled(bool enabled);
  static void ShowCursor(bool shown);
  // Confines the mouse to the window, or lets it go.
  static void ConfineCursor(bool confined);
  // The desktop size (1024 x 768 when unknown).
  static void GetScreenSize(int& width, int& height);

  // The engine key code of an SDL scancode (0 when the engine has none).
  static uint32_t KeyCodeFromScancode(int scancode);
  // The modifier mask of SDL's key modifier state.
  static uint32_t ModifierMask(uint32_t sdlModifiers);
  // The size of the back buffer that mouse positions are given in; 0 x 0
  // (the default) gives the window's own pixels.
  static void SetRenderSize(int width, int height);
};

}  // namespace platform
