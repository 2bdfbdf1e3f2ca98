#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kit {

// A player profile file ("PLRP") of any layout version 1.0 .. 1.8 (other
// versions are written as 1.8's fields under the given number, for fixtures).
// Each field is written only by the versions that store it.
struct ProfileDesc {
  float version = 1.8f;
  uint32_t id = 1;
  std::u16string name = u"Demo", onlineName, firstLogin, secondLogin, thirdLogin, fileName = u"Demo";
  int32_t gamePrefs[4] = {1, 0, 0, 1};
  uint8_t options[6] = {1, 1, 1, 1, 0, 0};
  uint8_t orderQueueOption = 0, extraOption = 1, cameraOption = 0;
  int32_t setupValues[4] = {1, 1, 1, 1};
  float sliders[2] = {0.5f, 0.5f};
  uint8_t setupBytes[3] = {1, 1, 0};
  std::u16string lastLevel;
  // Up to 32 themes each, padded with zeros; counts are written as given.
  std::vector<uint8_t> themes[2] = {{12, 13, 14, 15, 16, 23, 21, 17, 18, 19}, {0, 1, 4, 9, 2, 22, 20, 10, 3, 11}};
  uint32_t counts[2] = {10, 10};
  uint8_t shuffle = 0;
  uint16_t width = 1024, height = 768;
  uint8_t displayBytes[13] = {32, 2, 8, 50, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  uint8_t audio[8] = {0, 0, 0, 0, 255, 192, 192, 255};
  // {key, modifiers, fire on press}; the count written is keys.size() unless overridden.
  std::vector<std::array<uint32_t, 3>> keys;
  int64_t keyCountOverride = -1;
  uint32_t missionBitCount = 25;
  std::vector<uint32_t> missionWords = {0};
  uint32_t carriedBitCount = 0;
  std::vector<uint32_t> carriedWords;
  std::vector<std::array<uint32_t, 8>> carriedRecords;
  uint32_t carriedRecordVersion = 1;
  int64_t carriedCountOverride = -1;
  uint8_t profileScreenByte = 0;
  uint8_t guid[16] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0x4E, 0x80, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
  uint8_t unlocks[2] = {0, 0};
};

std::vector<uint8_t> BuildProfile(const ProfileDesc& desc);
// "profiles.dat": the current profile's display name as one engine string.
std::vector<uint8_t> BuildCurrentProfileFile(const std::u16string& name);
// The demo's "PlayerProfiles": "profileDemo.kvf", a second player's "profileGuest.kvf" and
// "profiles.dat" naming "Demo".
bool WriteDemoProfiles(const std::string& folder, std::string& error);

}  // namespace kit
