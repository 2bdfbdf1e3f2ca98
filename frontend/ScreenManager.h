#pragma once
#include <cstdint>

class UIScreen;

// The front end's screens by screen kind 0..64: the kind the front-end flow
// is in and the registry entry are the same number. Fifty kinds have a
// screen, one object each for the whole program; the others (0-6, 11, 21-26,
// 29) stay empty. A screen is built the first time it is shown or fetched and
// stays built until Release tears the front end down; the next use builds it
// again from the same definition.
class ScreenManager {
 public:
  static constexpr int32_t kKindCount = 65;
  static constexpr int32_t kScreenCount = 50;

  struct Entry {
    int32_t kind;
    int32_t definition;
    const char* className;
    // The kind's one screen object, made on the first call (a screen whose
    // class is not written yet is a PlainScreen under that class's name).
    UIScreen& (*instance)();
  };
  // The fifty screens in kind order.
  static const Entry kEntries[kScreenCount];

  // Writes every screen's definition index into it and fills the table;
  // every later call does nothing (built screens stay as they are).
  static void RegisterScreens();
  static bool IsRegistered();
  // Null outside 0..64 and for an empty kind; a screen not built yet is
  // built first (the pointer comes back even when that fails).
  static UIScreen* GetScreen(int32_t kind);
  // The screen of the kind without building it (null as GetScreen).
  static UIScreen* PeekScreen(int32_t kind);
  static void EnsureScreenBuilt(int32_t kind);
  // The screens the front end starts with when it opens with its intro:
  // the main menu, the backdrop, the single-player and multiplayer menus.
  static void PrebuildFrontEndScreens();
  // x and y in fractions of the screen: true at the first registry screen
  // that is on the interface's stack, takes input, is not hidden and holds
  // the point.
  static bool IsPointOverScreen(float x, float y);
  static void EnableAllInput();
  static void DisableAllInput();
  // Every registry screen leaves the interface's stack and gives its
  // controls and definition back. Runs before the interface shuts down (the
  // screens outlive it), and whenever the front end is torn down.
  static void ReleaseAll();
  // The class name of the kind's screen ("" for an empty kind).
  static const char* ClassName(int32_t kind);
};
