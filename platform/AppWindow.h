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
  KeyDown,     // key holds the engine key code (0..255)
  KeyUp,
  Other,       // anything else SDL reported (mouse, text, window changes)
};

struct AppMessage {
  AppMessageKind kind = AppMessageKind::Other;
  uint32_t key = 0;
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
};

}  // namespace platform
