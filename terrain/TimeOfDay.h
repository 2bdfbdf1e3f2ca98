#pragma once
// The battlefield's sun: one directional light whose colour and brightness
// follow the level's time-of-day keys, the stencil-shadow light for it, and
// the screen-wide pass that darkens the pixels the shadow volumes marked.
// The time of day does not run by itself: it is set when a level starts, and
// scripts change the light at once or over a period carried forward by the
// simulation tick, so a change proceeds identically on every machine.
#include <cstdint>
#include <vector>

#include "foundation/Z_ColorFloat.h"
#include "foundation/Z_Vector.h"

class Z_ByteReader;
class Z_ByteWriter;
class Z_Terrain;
struct Z_ShadowLight;
using HZLIGHT = uint32_t;

class TimeOfDay {
 public:
  // A time-of-day key, as the map stores it; map lights use the same record.
  struct Key {
    float keyTime = 0;
    uint32_t colour = 0xFFFFFFFF;
    float intensity = 1.0f;
    float range = 8.0f;
    uint8_t keyFlag = 1;
    float attenuation0 = 0, attenuation1 = 1.0f, attenuation2 = 0;
    uint8_t lightFlag = 0;
  };
  // What the shade pass asks of the fog of war; left unset, every vertex
  // takes the shadow colour.
  struct FogSource {
    bool (*enabled)() = nullptr;
    float (*brightnessAt)(float x, float y) = nullptr;
    uint32_t (*colour)() = nullptr;
  };
  static constexpr uint32_t kDefaultShadowColour = 0x88000000u;
  static constexpr float kDefaultDayLength = 3600.0f;
  // Kept with the sun's light (the light's tag) when the sun starts.
  static constexpr uint32_t kSunLightTag = 100;

  static void Reset();
  // Marks started, creates the light, shadow light and shade buffers and
  // sets the ambient light from the world's colour and scale.
  static bool Start(uint32_t gameTime, uint32_t ambientColour, float ambientScale);
  static void CreateResources();
  static void FreeResources();
  static void SetTerrain(const Z_Terrain* terrain);
  static void SetFogSource(const FogSource& source);

  static void SetSunrise(float time);
  static void SetSunset(float time);
  static void SetDayLength(float seconds);
  static void SetTime(float t);
  static void SetEnabled(bool on) { S().enabled = on; }
  static void SetFifthSetting(float v) { S().fifthSetting = v; }
  static void CopyKeys(const std::vector<Key>& keys);

  static bool IsDay();
  static bool IsNight();
  static bool IsNearSunset();
  static float GetDayProgress();
  static float GetNightProgress();
  static uint32_t GetColourAt(float time);
  static float GetIntensityAt(float time);

  // ---- saved games: the time-of-day record ----
  // Version 2 adds the running change's start and target values and its
  // remaining time; version 1 is 123 bytes, version 2 207.
  static constexpr uint32_t kSavedVersion = 2;
  static constexpr uint32_t kSavedSize = 207;
  static constexpr uint32_t kSavedSizeVersion1 = 123;
  static constexpr uint32_t kSavedWords = 14;
  struct Saved {
    uint32_t shadowColour = kDefaultShadowColour;
    uint8_t shadows = 1;
    Z_Vector sunPosition{0, 0, 0, 1}, sunDirection{0, 0, -1, 0};
    uint32_t diffuseColour = 0xFFFFFFFF;
    float diffuseIntensity = 1.0f;
    uint8_t enabled = 0, changeRunning = 0;
    // The time, the fifth setting, the sunset and sunrise windows, the day
    // length (f32 bits), then words kept as they are.
    uint32_t words[kSavedWords] = {};
    uint32_t duration = 0;
    float ambientIntensity = 1.0f;
    uint32_t ambientColour = 0xFFFFFFFF;
    uint32_t changeStart = 0, lastStep = 0;
    float startAmbientIntensity = 0, startDiffuseIntensity = 0;
    Z_ColorFloat startAmbient, startDiffuse;
    float targetAmbientIntensity = 0, targetDiffuseIntensity = 0;
    Z_ColorFloat targetAmbient, targetDiffuse;
    uint32_t remaining = 0;
  };
  static void Save(Z_ByteWriter& out);
  // The record of that version (1 or 2) into saved; false on a short read or
  // a value that is not finite.
  static bool Parse(Z_ByteReader& in, uint32_t version, Saved& saved);
  // Starts the sun first when the level has not (with its current light),
  // takes the record (the change's start and target values and remaining
  // time only from version 2; older files keep the level's), then puts the
  // light back: its tag, its ambient and diffuse from the stored pairs, the
  // sun's place, the shade and the day or night effects.
  static void Restore(const Saved& saved, uint32_t version, uint32_t gameTime);
  // The running change's values (what the simulation carries forward).
  static uint32_t ChangeDuration() { return S().duration; }
  static uint32_t ChangeRemaining() { return S().remaining; }
  static uint32_t ChangeStart() { return S().changeStart; }
  static uint32_t ChangeLastStep() { return S().lastStep; }

  static void UpdateSun();
  static void SwitchDayNightEffects();
  static void SetSunLight(float ambientIntensity, uint32_t ambientColour, float diffuseIntensity,
                          uint32_t diffuseColour);
  static void ChangeSunLightOverTime(float ambientIntensity, uint32_t ambientColour, float diffuseIntensity,
                                     uint32_t diffuseColour, uint32_t durationMs, uint32_t gameTime);
  static void Tick(uint32_t gameTime);
  static void DrawShade();
  // The sun's shadow volumes into the stencil, then the shade over every
  // pixel whose count is not zero; nothing without a started sun or with
  // shadows switched off.
  static void DrawShadows();
  static void EnableSunLight();
  static void RefreshAfterDeviceReset();
  static void ExtendBoundsByShadow(const Z_Vector& position, Z_Vector& min, Z_Vector& max);

  // ---- state the frame and other systems read ----
  static bool IsStarted() { return S().started != 0; }
  static bool IsEnabled() { return S().enabled != 0; }
  static bool IsChangeRunning() { return S().changeRunning != 0; }
  static bool ShadowsWanted() { return S().shadows != 0; }
  static void SetShadowsWanted(bool on) { S().shadows = on; }
  static float GetTime() { return S().time; }
  static float GetDayLength() { return S().dayLength; }
  static const float* GetSunriseWindow() { return S().sunrise; }
  static const float* GetSunsetWindow() { return S().sunset; }
  static uint32_t GetAmbientColour() { return S().ambientColour; }
  static float GetAmbientIntensity() { return S().ambientIntensity; }
  static uint32_t GetDiffuseColour() { return S().diffuseColour; }
  static float GetDiffuseIntensity() { return S().diffuseIntensity; }
  static uint32_t GetShadowColour() { return S().shadowColour; }
  static const Z_Vector& GetSunPosition() { return S().sunPosition; }
  static const Z_Vector& GetSunDirection() { return S().sunDirection; }
  static HZLIGHT GetSunLight() { return S().light; }
  static Z_ShadowLight* GetShadowLight() { return S().shadowLight; }

 private:
  struct State {
    Z_Vector sunPosition{0, 0, 0, 1}, sunDirection{0, 0, -1, 0};
    HZLIGHT light = 0;
    Z_ShadowLight* shadowLight = nullptr;
    uint32_t vertexBuffer = 0, indexBuffer = 0;
    uint32_t shadowColour = kDefaultShadowColour;
    uint8_t shadows = 1, started = 0, enabled = 0, changeRunning = 0;
    float ambientIntensity = 1.0f;
    uint32_t ambientColour = 0xFFFFFFFF, diffuseColour = 0xFFFFFFFF;
    float diffuseIntensity = 1.0f;
    float time = 0.5f;
    float fifthSetting = 0;
    float sunset[3] = {0.74583334f, 0.75f, 0.75416666f};
    float sunrise[3] = {0.24583334f, 0.25f, 0.25416666f};
    float dayLength = kDefaultDayLength;
    uint32_t duration = 0, remaining = 0, changeStart = 0, lastStep = 0;
    std::vector<Key> keys;
    Z_ColorFloat startAmbient, startDiffuse, targetAmbient, targetDiffuse;
    float startAmbientIntensity = 0, startDiffuseIntensity = 0, targetAmbientIntensity = 0,
          targetDiffuseIntensity = 0;
    // Words of the saved record this program gives no meaning, kept as read.
    uint32_t spareWords[5] = {};
  };
  static State& S();
  static void FillShade();
  static void ApplyLight(const Z_ColorFloat& ambient, float ambientIntensity, const Z_ColorFloat& diffuse,
                         float diffuseIntensity);
};
