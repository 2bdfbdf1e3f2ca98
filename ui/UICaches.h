#pragma once
#include <cstdint>

class Z_Archive;

// The start-up and shutdown steps of the interface's three resource caches,
// for callers that should not see the cached types (the game shell includes
// the renderer's animation headers, whose names clash with the keyframe track).
class UICaches {
 public:
  static void InitCursors(uint32_t indexCount, Z_Archive* archive);
  static void InitFonts(uint32_t indexCount, Z_Archive* archive);
  static void InitScreens(uint32_t indexCount, Z_Archive* archive);
  static void ShutdownCursors();
  static void ShutdownFonts();
  static void ShutdownScreens();
  // The screen definitions' pool alone (the interface's screen stack).
  static void CreateScreenPool();
  static void ClearScreenPool();
  // Every pooled object free (the interface's init).
  static void CreatePools();
  // Every object in use reset (the interface's shutdown, before the device goes).
  static void ClearPools();
};
