#pragma once
#include <atomic>
#include <cstdint>

#include "foundation/Z_FixedString.h"
#include "game/ApplicationState.h"

// The one application object: the window, the folders, cursor confinement, the
// active flag that decides whether the message loop peeks or waits, and the
// application state word.
class Application {
 public:
  static Application& Instance();

  Application();
  ~Application();

  bool Init(void* window);
  void Reset();
  void OnActivate(bool activated);
  void ClipCursorToWindow();
  void ReleaseCursorClip();
  void ReclipCursor();
  // Stores the state word (no checks); the trace notes each change.
  void SetState(int32_t newState);

  void* window = nullptr;
  Z_FixedString<260> baseFolder;
  Z_FixedString<260> secondFolder;
  Z_FixedString<260> thirdFolder;
  uint8_t cursorClipped = 0;
  uint8_t active = 0;
  uint8_t hasFocus = 0;
  uint8_t pausedBeforeDeactivation = 0;
  uint8_t foreground = 0;
  // Read by the battle loader's waits on the worker thread.
  std::atomic<int32_t> state{kStateStartUp};

  // Set on every activation change; the battle frames read and clear it.
  static uint8_t activationChanged;

  // Play returned from the network screens to local play: the flag and the
  // tick count of that moment.
  void StampRestart(uint32_t now) {
    restarted = 1;
    restartTick = now;
  }
  uint8_t restarted = 0;
  uint32_t restartTick = 0;

  // A level a mission script asked for (LoadMap): the reload state (9)
  // unloads the battle and loads this level with this script. Bare names,
  // the level found in the map folders; empty: the reload keeps the setup's.
  Z_FixedString<260> pendingLevel;
  Z_FixedString<260> pendingScript;
};
