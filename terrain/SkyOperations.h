#pragma once
// What the level set-up and the mission scripts do with the two skies. Plain
// functions over SkyBox and SkyDome; the script interface calls them.
#include <cstdint>

struct SkySettings {
  bool useSkyBox = true;
  uint32_t colour = 0xFFFFFFFFu;
  float wrapU = 16.0f, wrapV = 16.0f;
  int32_t record = -1;  // database index of the sky-box or sky-dome record; -1 none
};

// Creates both skies and enables the one the settings choose; without a
// record the dome stays enabled with its default textures. False when the
// dome cannot be created.
bool SetUpSky(const SkySettings& settings);

void EnableSky();
void DisableSky();
void SetSkyTexture(int32_t texture);
void SetSkyTexture(int32_t sides, int32_t top);
void SetSkyColor(float r, float g, float b);
void SetSkyDomeCloudyTexture(int32_t texture);
void SetSkyDomeTextureWrap(float u, float v);
// After the device came back: the buffers of both skies that exist are filled
// again, the hidden one too, so that switching to it later shows it.
void RestoreSkyAfterDeviceLoss();
