#pragma once
#include <cstdint>
#include <string>

// The screen size and colour depth from the "VideoState" section of "Vorns.ini",
// the rasterizer's start and stop, and the handlers of a restored or failed device.
class VideoSettings {
 public:
  static VideoSettings& Instance();

  // Reads Width, Height and Depth; sets the full-screen flag. mode: the display
  // mode index (4 for a size outside the list); format 22 for Depth 32, else 23.
  void ReadIni(const std::string& iniPath, int32_t& mode, uint32_t& format);
  bool Init(void* window);
  void Shutdown();
  void WriteIni();
  void OnDeviceRestored();
  // Shows the device-error message and ends the game (state 15).
  static void OnDeviceError(int code, int32_t result);
  // The built-in message used while the text tables are not loaded.
  static void DeviceErrorText(int code, int32_t result, char* out, unsigned size);

  static void GetScreenResolution(int& width, int& height);

  uint8_t fullScreen = 0;
  std::string adapterDescription;

  static std::string iniPath;
  static uint8_t deviceRestoredPending;
  static uint32_t deviceRestoredCount;
};
