#pragma once
// What the rasterizer needs of the application shell, held here until the
// shell exists: the pool capacities it sets before Z_Rasterizer::Init, and
// stand-ins for the error and after-reset callbacks it registers. The shell
// fills poolCapacities and registers its own callbacks with
// Z_Rasterizer::SetErrorCallback / SetAfterResetCallback in their place.
#include <atomic>
#include <cstdint>

class Z_RasterizerServices {
 public:
  struct PoolCapacities {
    uint32_t materials = 512;
    uint32_t indexedMaterials = 23;
    uint32_t lights = 32;
    uint32_t textures = 2048;
    uint32_t vertexBuffers = 8192;
    uint32_t indexBuffers = 2048;
    uint32_t vertexDeclarations = 32;
    uint32_t swapChains = 0;
  };
  static PoolCapacities poolCapacities;

  // Stand-in error callback: writes the message to stderr and asks the
  // program to quit (quitRequested), as the shell's callback ends the game.
  static void ErrorCallback(uint32_t user, int code, int32_t result);
  // Stand-in after-reset callback: while a battle loads it only marks the
  // rebuild as pending; otherwise it counts a rebuild of render resources.
  static void AfterResetCallback(uint32_t user);
  // Turns message boxes off and registers both stand-ins, as the shell does at video start-up.
  static void InstallStandIns();

  static std::atomic<bool> quitRequested;
  static std::atomic<bool> battleLoading;
  static std::atomic<bool> rebuildPending;
  static std::atomic<int> rebuildCount;
};
