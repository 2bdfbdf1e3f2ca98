#include "game/VideoSettings.h"

#include <cstdio>

#include "audio/MoviePlayer.h"
#include "foundation/Z_TextTable.h"
#include "game/Application.h"
#include "game/BattleLoader.h"
#include "game/GameRenderContexts.h"
#include "game/World.h"
#include "game/Trace.h"
#include "game/VisualObjectManager.h"
#include "platform/IniFile.h"
#include "platform/MessageBox.h"
#include "render/Z_DisplaySettings.h"
#include "render/Z_ClothSystem.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_TextureManager.h"
#include "terrain/LightPool.h"
#include "terrain/TimeOfDay.h"
#include "terrain/Z_Terrain.h"
#include "platform/AppWindow.h"
#include "terrain/SkyOperations.h"
#include "terrain/Weather.h"
#include "hud/InGameInterface.h"

std::string VideoSettings::iniPath;
uint8_t VideoSettings::deviceRestoredPending = 0;
uint32_t VideoSettings::deviceRestoredCount = 0;

namespace {

// Mouse positions arrive in the back buffer's pixels, whatever the window's size.
void TellWindowTheRenderSize() {
  int width = 0, height = 0;
  Z_Rasterizer::GetScreenSize(width, height);
  platform::AppWindow::SetRenderSize(width, height);
}

void AfterReset(uint32_t) { VideoSettings::Instance().OnDeviceRestored(); }
void DeviceError(uint32_t, int code, int32_t result) { VideoSettings::OnDeviceError(code, result); }

}  // namespace

VideoSettings& VideoSettings::Instance() {
  static VideoSettings settings;
  return settings;
}

void VideoSettings::ReadIni(const std::string& path, int32_t& mode, uint32_t& format) {
  int32_t width = platform::IniGetInt(path, "VideoState", "Width", 1024);
  int32_t height = platform::IniGetInt(path, "VideoState", "Height", 768);
  int32_t depth = platform::IniGetInt(path, "VideoState", "Depth", 16);
  fullScreen = 1;
  mode = Z_Rasterizer::DisplayModeIndexFromSize(width, height);
  if (mode < 0) mode = 4;
  format = depth == 32 ? 22u : 23u;
}

bool VideoSettings::Init(void* window) {
  // Every report goes to our handler, which shows its own message.
  Z_Rasterizer::SetShowErrorMessages(false);
  Z_Rasterizer::SetErrorCallback(&DeviceError, 0);
  Z_DisplaySettings display;
  int32_t mode = 3;
  uint32_t format = 23;
  ReadIni(iniPath, mode, format);
  display.modeIndex = mode;
  display.backBufferFormat = format;
  // D24S8: the shadow volumes count in the stencil.
  display.depthStencilFormat = 75;
  display.windowed = fullScreen ? 0 : 1;
  if (!Z_Rasterizer::Init(display, window)) {
    Shutdown();
    return false;
  }
  Z_Rasterizer::SetAfterResetCallback(&AfterReset, 0);
  TellWindowTheRenderSize();
  // The game's lights replace the light manager's own.
  LightPool::Init();
  deviceRestoredPending = 0;
  Application::Instance().ReclipCursor();
  return true;
}

void VideoSettings::Shutdown() {
  LightPool::Free();
  if (Z_Rasterizer::IsInitialized()) Z_Rasterizer::Kill();
  trace::Line("shutdown", "TextureIndexCache");
  Z_TextureManager::ClearIndexCache();
}

void VideoSettings::WriteIni() {
  int width, height;
  GetScreenResolution(width, height);
  int depth = Z_Rasterizer::IsInitialized() ? Z_Rasterizer::GetColorDepth() : 0;
  char text[16];
  std::snprintf(text, sizeof text, "%d", width);
  platform::IniWriteString(iniPath, "VideoState", "Width", text);
  std::snprintf(text, sizeof text, "%d", height);
  platform::IniWriteString(iniPath, "VideoState", "Height", text);
  std::snprintf(text, sizeof text, "%d", depth);
  platform::IniWriteString(iniPath, "VideoState", "Depth", text);
}

void VideoSettings::OnDeviceRestored() {
  if (BattleLoader::loading.load()) {
    deviceRestoredPending = 1;
    return;
  }
  deviceRestoredPending = 0;
  ++deviceRestoredCount;
  // The rasterizer has already restored the textures of its pools; what the
  // models and cloths wrote into their own buffers is written again.
  GameRenderContexts::RefreshMeshBuffers();
  Z_ClothSystem::RefreshAll();
  MoviePlayer::RefreshAll();
  Weather::Instance().RefreshFadeTexture();
  TimeOfDay::RefreshAfterDeviceReset();
  // Poses fixed onto the ground lived in the lost buffers: the visuals fit
  // them again in their next drawn frame.
  VisualObjectManager::Instance().UndoTerrainFitAll();
  // The terrain's patch buffers lost their contents with the device.
  if (Z_Terrain* terrain = World::Battle().GetTerrain()) {
    terrain->RefillAllPatches();
    terrain->RefreshAllTiles();
  }
  RestoreSkyAfterDeviceLoss();
  World::Battle().RefillReflectionMap();
  // The interface's meshes, then its screens laid out for the render size.
  TellWindowTheRenderSize();
  InGameInterface::OnScreenResize();
  Application::Instance().ReclipCursor();
}

void VideoSettings::GetScreenResolution(int& width, int& height) {
  if (Z_Rasterizer::IsInitialized()) {
    Z_Rasterizer::GetScreenSize(width, height);
  } else {
    width = 1024;
    height = 768;
  }
}

void VideoSettings::DeviceErrorText(int code, int32_t result, char* out, unsigned size) {
  const bool outOfMemory = static_cast<uint32_t>(result) == 0x8007000Eu || static_cast<uint32_t>(result) == 0x8876017Cu;
  std::snprintf(out, size, "The graphics device failed (error %d).\n\n%s", code,
                outOfMemory ? "There is not enough video memory."
                            : "Please make sure you have the most recent drivers installed for your video card.");
}

void VideoSettings::OnDeviceError(int code, int32_t result) {
  // The message comes from text table 23; while that table cannot be had the
  // built-in message stands in. Either way the game ends: a failed device must
  // not run on.
  char text[1024];
  std::string caption = "Graphics Device Error";
  if (Z_TextTable* table = Z_TextTable::Acquire(23)) {
    const bool outOfMemory = static_cast<uint32_t>(result) == 0x8007000Eu || static_cast<uint32_t>(result) == 0x8876017Cu;
    Z_String first, second, title;
    Z_TextTable::GetText(table, 1304, first);
    Z_TextTable::GetText(table, outOfMemory ? 1306 : 1305, second);
    Z_TextTable::GetText(table, 1307, title);
    std::snprintf(text, sizeof text, "%s%d\n\n%s", first.GetNarrow(), code, second.GetNarrow());
    if (!title.IsEmpty()) caption = title.GetNarrow();
    Z_TextTable::Release(table);
  } else {
    DeviceErrorText(code, result, text, sizeof text);
  }
  platform::ShowErrorBox(caption.c_str(), text);
  Application::Instance().SetState(15);
}
