/*
 * Turns a time of day between 0 and 1 into a sun position, direction and light colour, and darkens
 * the screen where shadow volumes marked the stencil. The methods share one static state, with the
 * terrain and fog source kept beside it. Setting the time recomputes the sun from the keys, while
 * scripted light replaces the stored colours at once or step by step through Tick. Terrain, day
 * length, sunrise, sunset and keys should be in place before Start or SetTime, which read them.
 * Drawing needs the resources that Start creates.
 */
#include "terrain/TimeOfDay.h"

#include <cmath>
#include <cstring>

#include "effects/EffectManager.h"
#include "foundation/Z_Color.h"
#include "foundation/Z_Rect.h"
#include "render/ShadowVolumes.h"
#include "render/Z_IndexBuffer.h"
#include "render/Z_IndexBufferManager.h"
#include "render/Z_Light.h"
#include "render/Z_LightManager.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_ShadowLight.h"
#include "render/Z_VertexBuffer.h"
#include "render/Z_VertexBufferManager.h"
#include "terrain/Z_Terrain.h"

namespace {

// Seven by four vertices make 28. Three bands of 14 strip indices plus 4 joining ones make 54,
// within the capacity of 96.
constexpr uint32_t kShadeColumns = 7, kShadeRows = 4, kShadeVertices = 28, kShadeIndexCapacity = 96,
                   kShadeIndices = 54;
constexpr uint32_t kShadeFormat = 0x44;  // pre-transformed position and a diffuse colour
constexpr uint32_t kShadeStride = 20;
// Half of a 30-second window, as seconds.
constexpr float kWindowSeconds = 30.0f;

// Borrowed, not owned. It lies outside State, as the fog source does, so Reset leaves both in
// place; SetTerrain must replace it before the terrain goes away.
const Z_Terrain* g_terrain = nullptr;
TimeOfDay::FogSource g_fog;

// Brings a time past the end of the day back to its start: 1.004 becomes 0.004.
float Wrap(float v) { return std::fmod(v, 1.0f); }

}  // namespace

TimeOfDay::State& TimeOfDay::S() {
  static State state;
  return state;
}

void TimeOfDay::SetTerrain(const Z_Terrain* terrain) { g_terrain = terrain; }
void TimeOfDay::SetFogSource(const FogSource& source) { g_fog = source; }

void TimeOfDay::FreeResources() {
  State& s = S();
  // The shadow light was made from the light, so it goes first.
  if (s.shadowLight) ShadowVolumes::ReleaseShadowLight(s.shadowLight);
  if (s.light) Z_LightManager::DeleteLight(s.light);
  if (s.vertexBuffer) Z_VertexBufferManager::DeleteVertexBuffer(s.vertexBuffer);
  if (s.indexBuffer) Z_IndexBufferManager::DeleteIndexBuffer(s.indexBuffer);
  // Cleared handles let this run again without a second delete, which CreateResources and Reset
  // rely on.
  s.shadowLight = nullptr;
  s.light = s.vertexBuffer = s.indexBuffer = 0;
}

void TimeOfDay::Reset() {
  // Must come first: the fresh state overwrites the handles that the release needs.
  FreeResources();
  S() = State{};
}

void TimeOfDay::CreateResources() {
  FreeResources();
  State& s = S();
  s.light = Z_LightManager::CreateLight(Z_Light::kDirectional);
  if (s.light) {
    s.shadowLight = ShadowVolumes::CreateShadowLight(s.light, 500);
    if (s.shadowLight) s.shadowLight->clearVisibleAfterDrawing = 1;
  }
  s.vertexBuffer = Z_VertexBufferManager::CreateDynamic(kShadeFormat, kShadeStride, kShadeVertices, true);
  s.indexBuffer = Z_IndexBufferManager::CreateIndexBuffer(kShadeIndexCapacity, true);
}

bool TimeOfDay::Start(uint32_t gameTime, uint32_t ambientColour, float ambientScale) {
  State& s = S();
  s.started = 1;
  s.lastStep = gameTime;
  CreateResources();
  s.ambientIntensity = ambientScale;
  s.ambientColour = ambientColour;
  // Only the ambient part is set here; UpdateSun below adds the diffuse part from the keys.
  if (Z_Light* l = Z_LightManager::GetLight(s.light)) {
    l->tag = kSunLightTag;
    l->ambient = Z_ColorFloat(ambientColour) * ambientScale;
    Z_LightManager::UpdateLight(s.light);
  }
  FillShade();
  UpdateSun();
  SwitchDayNightEffects();
  return true;
}

void TimeOfDay::SetSunrise(float time) {
  State& s = S();
  // Half the window as a fraction of the day: 30 / 3600 * 0.5 is about 0.00417, so a sunrise at
  // 0.25 runs from 0.2458 to 0.2542. The day length is read now, so SetDayLength has to come
  // before; changing it later does not move the window.
  const float h = kWindowSeconds / s.dayLength * 0.5f;
  s.sunrise[0] = Wrap(time - h);
  s.sunrise[1] = Wrap(time);
  s.sunrise[2] = Wrap(time + h);
}

void TimeOfDay::SetSunset(float time) {
  State& s = S();
  const float h = kWindowSeconds / s.dayLength * 0.5f;
  s.sunset[0] = Wrap(time - h);
  s.sunset[1] = Wrap(time);
  s.sunset[2] = Wrap(time + h);
}

// The windows divide by the day length: a map's zero or negative length
// keeps the previous one.
void TimeOfDay::SetDayLength(float seconds) {
  if (seconds > 0.0f) S().dayLength = seconds;
}

void TimeOfDay::SetTime(float t) {
  State& s = S();
  s.time = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
  // Has to be cleared before SwitchDayNightEffects, which does nothing while a change runs. A
  // scripted change is dropped, and UpdateSun takes the diffuse light from the keys again.
  s.changeRunning = 0;
  UpdateSun();
  SwitchDayNightEffects();
}

// The keys must be sorted by ascending time, because Bracket stops at the first one later than the
// time asked for. The light takes them up at the next UpdateSun.
void TimeOfDay::CopyKeys(const std::vector<Key>& keys) { S().keys = keys; }

bool TimeOfDay::IsDay() { return S().sunrise[1] <= S().time && S().time < S().sunset[1]; }
bool TimeOfDay::IsNight() { return S().time < S().sunrise[1] || S().time >= S().sunset[1]; }
bool TimeOfDay::IsNearSunset() {
  return std::fabs(S().time - S().sunset[1]) < kWindowSeconds / S().dayLength * 0.5f;
}

float TimeOfDay::GetDayProgress() {
  const State& s = S();
  if (!IsDay()) return 0.0f;
  const float span = s.sunset[1] - s.sunrise[1];
  return span > 0.0f ? (s.time - s.sunrise[1]) / span : 0.0f;
}

float TimeOfDay::GetNightProgress() {
  const State& s = S();
  if (!IsNight()) return 0.0f;
  // The night runs across the end of the day, so times before sunrise count as one day on. With
  // sunset 0.75 and sunrise 0.25, time 0 is 0.25 into a night 0.5 long: halfway.
  const float into = s.time >= s.sunset[1] ? s.time - s.sunset[1] : s.time + 1.0f - s.sunset[1];
  const float span = 1.0f - s.sunset[1] + s.sunrise[1];
  // A night of no length has made no progress.
  return span > 0.0f ? into / span : 0.0f;
}

namespace {

// The lower and upper key around x and the fraction between them.
bool Bracket(const std::vector<TimeOfDay::Key>& keys, float x, const TimeOfDay::Key*& lower,
             const TimeOfDay::Key*& upper, float& fraction) {
  fraction = 0.0f;
  if (keys.empty()) return false;
  // Before the first key both pointers stay on it and the fraction stays 0.
  lower = upper = &keys.front();
  if (keys.size() == 1) return true;
  const TimeOfDay::Key* above = nullptr;
  for (const TimeOfDay::Key& k : keys) {
    if (k.keyTime > x) {
      above = &k;
      break;
    }
    lower = &k;
  }
  // After the last key both pointers are that key, so its values hold until the end of the day;
  // there is no blend round to the first key.
  upper = above ? above : &keys.back();
  const float upperTime = above ? above->keyTime : 1.0f;
  // Keys at nearly the same time would divide by almost zero, so the fraction stays 0 and the
  // lower key counts. Otherwise keys at 0.2 and 0.6 give a time of 0.3 the fraction 0.25.
  if (std::fabs(upperTime - lower->keyTime) > 0.0001f) fraction = (x - lower->keyTime) / (upperTime - lower->keyTime);
  return true;
}

}  // namespace

uint32_t TimeOfDay::GetColourAt(float time) {
  const Key *lower = nullptr, *upper = nullptr;
  float f = 0.0f;
  if (!Bracket(S().keys, time, lower, upper, f)) return 0xFFFFFFFFu;
  if (lower == upper) return lower->colour;
  Z_Color out;
  Z_Color::Lerp(Z_Color(lower->colour), Z_Color(upper->colour), out, f);
  return out.argb;
}

float TimeOfDay::GetIntensityAt(float time) {
  const Key *lower = nullptr, *upper = nullptr;
  float f = 0.0f;
  if (!Bracket(S().keys, time, lower, upper, f)) return 1.0f;
  return lower->intensity + (upper->intensity - lower->intensity) * f;
}

void TimeOfDay::UpdateSun() {
  State& s = S();
  const float W = g_terrain ? g_terrain->Width() : 0.0f;
  const float D = g_terrain ? g_terrain->Depth() : 0.0f;
  // By day x runs from the map's width down to 0 and by night back up again, so the sun does not
  // jump at sunset or sunrise.
  const float e = IsDay() ? W - W * GetDayProgress() : W * GetNightProgress();
  s.sunPosition = Z_Vector{e, 0, D, 1};
  // Points from the sun to the middle of the map at height 0. On a 100 by 100 map at half day, e
  // is 50 and the vector (0, 50, -100), about (0, 0.447, -0.894) once normalised.
  Z_Vector dir{W * 0.5f - e, D * 0.5f, -D, 0};
  const float len = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
  // With no terrain the vector has no length, and the sun shines straight down.
  s.sunDirection = len > 0.0f ? Z_Vector{dir.x / len, dir.y / len, dir.z / len, 0} : Z_Vector{0, 0, -1, 0};
  // Replaces the stored diffuse pair, even one a script set; the ambient pair is left alone.
  s.diffuseColour = GetColourAt(s.time);
  s.diffuseIntensity = GetIntensityAt(s.time);
  if (Z_Light* l = Z_LightManager::GetLight(s.light)) {
    l->SetPosition(s.sunPosition);
    l->SetDirection(s.sunDirection);
    l->diffuse = Z_ColorFloat(s.diffuseColour) * s.diffuseIntensity;
    Z_LightManager::UpdateLight(s.light);
  }
}

// The map's placed effects show their day form by day and near sunset, their
// night form otherwise; a running change of light switches nothing.
void TimeOfDay::SwitchDayNightEffects() {
  if (S().changeRunning) return;
  EffectManager::SwitchPlacements(IsDay() || IsNearSunset());
}

// Touches only the light object; the callers keep the stored colours and intensities in step.
void TimeOfDay::ApplyLight(const Z_ColorFloat& ambient, float ambientIntensity, const Z_ColorFloat& diffuse,
                           float diffuseIntensity) {
  State& s = S();
  if (Z_Light* l = Z_LightManager::GetLight(s.light)) {
    l->ambient = ambient * ambientIntensity;
    l->diffuse = diffuse * diffuseIntensity;
    Z_LightManager::UpdateLight(s.light);
  }
}

void TimeOfDay::SetSunLight(float ambientIntensity, uint32_t ambientColour, float diffuseIntensity,
                            uint32_t diffuseColour) {
  State& s = S();
  // Stops a running change, whose next Tick would otherwise overwrite these values.
  s.changeRunning = 0;
  s.ambientColour = ambientColour;
  s.diffuseColour = diffuseColour;
  s.ambientIntensity = ambientIntensity;
  s.diffuseIntensity = diffuseIntensity;
  ApplyLight(Z_ColorFloat(ambientColour), ambientIntensity, Z_ColorFloat(diffuseColour), diffuseIntensity);
}

void TimeOfDay::ChangeSunLightOverTime(float ambientIntensity, uint32_t ambientColour, float diffuseIntensity,
                                       uint32_t diffuseColour, uint32_t durationMs, uint32_t gameTime) {
  State& s = S();
  // Starts from the present values, which Tick keeps current, so a change begun during another
  // carries on from where that one had got to.
  s.startAmbientIntensity = s.ambientIntensity;
  s.startDiffuseIntensity = s.diffuseIntensity;
  s.startAmbient = Z_ColorFloat(s.ambientColour);
  s.startDiffuse = Z_ColorFloat(s.diffuseColour);
  s.targetAmbientIntensity = ambientIntensity;
  s.targetDiffuseIntensity = diffuseIntensity;
  s.targetAmbient = Z_ColorFloat(ambientColour);
  s.targetDiffuse = Z_ColorFloat(diffuseColour);
  s.duration = s.remaining = durationMs;
  // Tick measures its first step from here, so gameTime must come from the same clock as Tick's
  // argument, in the unit of the duration.
  s.changeStart = s.lastStep = gameTime;
  s.changeRunning = 1;
}

void TimeOfDay::Tick(uint32_t now) {
  State& s = S();
  if (!s.changeRunning) return;
  // Unsigned subtraction stays right when the clock wraps past its largest value.
  const uint32_t elapsed = now - s.lastStep;
  if (s.duration == 0) {
    // A change of no length would divide by zero: it takes its target at once.
    SetSunLight(s.targetAmbientIntensity, s.targetAmbient.ToColor(), s.targetDiffuseIntensity,
                s.targetDiffuse.ToColor());
    s.lastStep = now;
    return;
  }
  // A duration of 1000 in steps of 300 leaves 700, 400 and 100, blending to 0.3, 0.6 and 0.9; the
  // fourth step exceeds the 100 left and changes no colour. Steps of 250 land on 0 left and do
  // reach the target.
  if (s.remaining < elapsed) {
    // Ends on the last step taken, not on the exact target.
    s.duration = 0;
    s.changeRunning = 0;
  } else {
    s.remaining -= elapsed;
    float p = 1.0f - float(s.remaining) / float(s.duration);
    p = p < 0.0f ? 0.0f : (p > 1.0f ? 1.0f : p);
    Z_ColorFloat ambient, diffuse;
    Z_ColorFloat::Lerp(s.startAmbient, s.targetAmbient, ambient, p);
    Z_ColorFloat::Lerp(s.startDiffuse, s.targetDiffuse, diffuse, p);
    s.ambientIntensity = s.startAmbientIntensity + (s.targetAmbientIntensity - s.startAmbientIntensity) * p;
    s.diffuseIntensity = s.startDiffuseIntensity + (s.targetDiffuseIntensity - s.startDiffuseIntensity) * p;
    ApplyLight(ambient, s.ambientIntensity, diffuse, s.diffuseIntensity);
    // Each blend starts from the float start and target colours, so rounding to 32 bits here does
    // not add up over the steps.
    s.ambientColour = ambient.ToColor();
    s.diffuseColour = diffuse.ToColor();
  }
  s.lastStep = now;
}

void TimeOfDay::FillShade() {
  State& s = S();
  Z_VertexBuffer* vb = Z_VertexBufferManager::Get(s.vertexBuffer);
  Z_IndexBuffer* ib = Z_IndexBufferManager::Get(s.indexBuffer);
  if (!vb || !ib) return;
  int width = 0, height = 0;
  Z_Rasterizer::GetScreenSize(width, height);
  const bool fog = g_fog.enabled && g_fog.enabled() && g_fog.brightnessAt && g_terrain;
  auto* v = static_cast<uint8_t*>(vb->Lock(0x2000, 0, kShadeVertices));
  if (v) {
    const Z_Rect screen{0.0f, 0.0f, float(width), float(height)};
    for (uint32_t i = 0; i < kShadeRows; ++i)
      for (uint32_t j = 0; j < kShadeColumns; ++j) {
        // Six column gaps and three row gaps put the outer vertices on the screen's edges: 1200 by
        // 900 gives steps of 200 and 300.
        const float x = float(j) * float(width) / 6.0f, y = float(i) * float(height) / 3.0f;
        uint32_t colour = s.shadowColour;
        if (fog) {
          Z_Vector eye, target, up, direction, hit;
          Z_Rasterizer::GetViewParameters(eye, target, up);
          // The ray through the vertex finds the ground seen there, and the fog brightness at that
          // point moves the colour from the fog's towards the shadow's. A ray that meets no ground
          // counts as 0.3.
          Z_Rasterizer::GetPickRay(screen, int(x), int(y), direction);
          const float b = g_terrain->IntersectRay(eye, direction, hit, nullptr) ? g_fog.brightnessAt(hit.x, hit.y)
                                                                                   : 0.3f;
          Z_Color mixed;
          Z_Color::Lerp(Z_Color(g_fog.colour ? g_fog.colour() : 0u), Z_Color(s.shadowColour), mixed, b);
          colour = mixed.argb;
        }
        const float fields[4] = {x, y, 0.0001f, 1.00000095f};
        uint8_t* out = v + (i * kShadeColumns + j) * kShadeStride;
        std::memcpy(out, fields, 16);
        std::memcpy(out + 16, &colour, 4);
      }
    vb->Unlock();
  }
  if (uint16_t* idx = ib->Lock(0x2000, 0, kShadeIndexCapacity)) {
    uint32_t n = 0;
    for (uint16_t band = 0; band < 3; ++band) {
      const uint16_t a = uint16_t(7 * band);
      for (uint16_t c = 0; c < 7; ++c) {
        // Band 0 gives 0, 7, 1, 8 and so on to 6, 13, then the joins 13, 13, 7, 7 before band 1
        // starts with 7, 14. Four joining indices keep the count even, so the winding stays the
        // same from band to band.
        idx[n++] = uint16_t(a + c);
        idx[n++] = uint16_t(a + 7 + c);
      }
      // Degenerate joins carry the strip into the next band.
      const uint16_t join[4] = {uint16_t(a + 13), uint16_t(a + 13), uint16_t(a + 7), uint16_t(a + 7)};
      for (uint16_t j : join) idx[n++] = j;
    }
    ib->Unlock();
  }
}

void TimeOfDay::DrawShade() {
  State& s = S();
  if (!s.vertexBuffer || !s.indexBuffer) return;
  // The darkness follows the fog of war, which changes as units move.
  if (g_fog.enabled && g_fog.enabled()) FillShade();
  Z_Rasterizer::ClearMaterial();
  // A strip has two triangles fewer than indices: 54 give 52.
  Z_Rasterizer::DrawTriangleStrip(s.vertexBuffer, s.indexBuffer, 0, kShadeIndices - 2);
}

void TimeOfDay::DrawShadows() {
  State& s = S();
  if (!s.shadowLight || !s.started || !s.shadows) return;
  // The setters return the former values, which the end of the method puts back in reverse order.
  // A return added in between would leave these states set for later drawing.
  const bool stencilWas = Z_Rasterizer::EnableStencilBuffer(true);
  const uint32_t passWas = Z_Rasterizer::SetOnStencilPassMode(1);  // keep
  const uint32_t failWas = Z_Rasterizer::SetOnStencilFailMode(1);
  const uint32_t refWas = Z_Rasterizer::SetStencilRef(0);
  // The volumes go before the shade, whose stencil test reads the counts they leave.
  ShadowVolumes::UpdateShadowLight(s.shadowLight);
  ShadowVolumes::DrawShadowLight(s.shadowLight);
  const uint32_t compareWas = Z_Rasterizer::SetStencilCompare(6);  // not equal
  const uint32_t zFailWas = Z_Rasterizer::SetOnStencilZFailMode(1);
  // The shade is a flat sheet over the screen, so scene depth must neither hide it nor be changed
  // by it.
  const bool zWas = Z_Rasterizer::EnableZBuffer(false);
  const bool writesWas = Z_Rasterizer::EnableZWrites(false);
  const bool lightingWas = Z_Rasterizer::EnableLighting(false);
  const bool blendWas = Z_Rasterizer::EnableAlphaBlend(true);
  // The shade's alpha sets the darkness: the default 0x88 is 136 of 255, so black covers about 53
  // per cent and 47 per cent of the picture remains.
  const uint32_t sourceWas = Z_Rasterizer::SetSourceBlend(5);            // source alpha
  const uint32_t destinationWas = Z_Rasterizer::SetDestinationBlend(6);  // its inverse
  DrawShade();
  Z_Rasterizer::SetDestinationBlend(destinationWas);
  Z_Rasterizer::SetSourceBlend(sourceWas);
  Z_Rasterizer::EnableAlphaBlend(blendWas);
  Z_Rasterizer::EnableLighting(lightingWas);
  Z_Rasterizer::EnableZWrites(writesWas);
  Z_Rasterizer::EnableZBuffer(zWas);
  Z_Rasterizer::SetOnStencilZFailMode(zFailWas);
  Z_Rasterizer::SetStencilCompare(compareWas);
  Z_Rasterizer::SetStencilRef(refWas);
  Z_Rasterizer::SetOnStencilFailMode(failWas);
  Z_Rasterizer::SetOnStencilPassMode(passWas);
  Z_Rasterizer::EnableStencilBuffer(stencilWas);
}

void TimeOfDay::EnableSunLight() {
  if (Z_Light* l = Z_LightManager::GetLight(S().light)) l->enabled = 1;
}

// Reads the screen size again, so the grid fits a changed resolution; without buffers it does
// nothing.
void TimeOfDay::RefreshAfterDeviceReset() { FillShade(); }

void TimeOfDay::ExtendBoundsByShadow(const Z_Vector& p, Z_Vector& min, Z_Vector& max) {
  const State& s = S();
  const Z_Vector& d = s.sunDirection;
  // Kept so that the limit at the end cannot shrink the box the caller passed in.
  const Z_Vector before0 = min, before1 = max;
  Z_Vector hit;
  if (g_terrain && g_terrain->IntersectRay(p, d, hit, nullptr)) {
    min.x = std::fmin(min.x, hit.x);
    min.y = std::fmin(min.y, hit.y);
    max.x = std::fmax(max.x, hit.x);
    max.y = std::fmax(max.y, hit.y);
    min.z = std::fmin(min.z, hit.z);
    max.z = std::fmax(max.z, hit.z);
  } else if (d.z < 0.0f && g_terrain) {
    // The light falls but meets no ground, so the box grows to the map's edge on the side the
    // shadow points to.
    if (d.x > 0) max.x = std::fmax(max.x, g_terrain->Width());
    if (d.x < 0) min.x = std::fmin(min.x, 0.0f);
    if (d.y > 0) max.y = std::fmax(max.y, g_terrain->Depth());
    if (d.y < 0) min.y = std::fmin(min.y, 0.0f);
  }
  // A low sun would stretch the box across the map: 30 units at most.
  if (d.x > 0 && max.x > before1.x) max.x = std::fmin(max.x, std::fmax(before1.x, p.x + 30.0f));
  // The limit counts from p but does not cut into the former box: with p.x 10, a former min.x of 5
  // and a hit at -80, min.x becomes -20, while a former -40 stays -40.
  if (d.x < 0 && min.x < before0.x) min.x = std::fmax(min.x, std::fmin(before0.x, p.x - 30.0f));
  if (d.y > 0 && max.y > before1.y) max.y = std::fmin(max.y, std::fmax(before1.y, p.y + 30.0f));
  if (d.y < 0 && min.y < before0.y) min.y = std::fmax(min.y, std::fmin(before0.y, p.y - 30.0f));
}
