/*
 * Answers the weather's questions and carries out its orders by passing them on to the battle
 * world, the effect manager, the cameras, the fog of war and the audio. Effects travel as untyped
 * pointers: CreateEffect hands one out, the effect calls cast it back, and ReleaseEffect ends its
 * use. The emitter calls look through that pointer to the effect behind it and give false, zero or
 * no action while it is absent. Little is kept between calls: the flash's vertex buffer, one
 * particle buffer and the last rain effect traced.
 */
#include "game/GameWeatherHooks.h"

#include <cstdio>
#include <cstring>

#include "audio/GameAudio.h"
#include "buildings/PlayerManager.h"
#include "control/GameCamera.h"
#include "control/ScriptCamera.h"
#include "effects/Effect.h"
#include "effects/EffectManager.h"
#include "effects/EffectInstance.h"
#include "game/FogOfWar.h"
#include "game/RainEmitters.h"
#include "game/Trace.h"
#include "game/World.h"
#include "render/Z_Material.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_VertexBuffer.h"
#include "render/Z_VertexBufferManager.h"
#include "terrain/Z_Terrain.h"

namespace {

constexpr uint32_t kFlashFormat = 0x004 | 0x040;  // pre-transformed position, diffuse colour
// Four position floats (16 bytes) and a four-byte colour. DrawScreenFlash copies to these offsets,
// so format, stride and copies must change together.
constexpr uint32_t kFlashStride = 20;
constexpr uint32_t kLockDiscard = 0x2000;
constexpr float kScriptCameraRainWidth = 30.0f;
// A radius of 30 units, squared so that IsNearView needs no square root.
constexpr float kNearTargetSquared = 900.0f;

// The cast is unchecked, so only pointers that came from CreateEffect may be passed. The finished,
// stop and position calls use the result at once and need it non-null.
EffectInstance* AsEffect(void* effect) { return static_cast<EffectInstance*>(effect); }

}  // namespace

// Built on the first call and kept until the program ends. No destructor here frees the flash's
// buffer, so Free has to be called.
GameWeatherHooks& GameWeatherHooks::Instance() {
  static GameWeatherHooks hooks;
  return hooks;
}

void GameWeatherHooks::Free() {
  if (flashQuad_) Z_VertexBufferManager::DeleteVertexBuffer(flashQuad_);
  // Zero marks the buffer as absent: a second Free does nothing, and a later flash creates a new
  // one.
  flashQuad_ = 0;
}

void GameWeatherHooks::SetWorldOverlay(HZTEXTURE texture) { World::Battle().SetWeatherOverlay(texture); }

bool GameWeatherHooks::OverlayAllowed() {
  const World& world = World::Battle();
  return world.weatherFlagA != 0 && world.weatherFlagB != 0;
}

int32_t GameWeatherHooks::TerrainSetIndex() {
  const Z_Terrain* terrain = World::Battle().GetTerrain();
  return terrain ? terrain->TerrainSetEntry() : -1;
}

// Without a terrain the outputs stay untouched, so the caller must look at the result first.
bool GameWeatherHooks::TerrainExtent(float& width, float& depth) {
  const Z_Terrain* terrain = World::Battle().GetTerrain();
  if (!terrain) return false;
  width = terrain->Width();
  depth = terrain->Depth();
  return true;
}

void GameWeatherHooks::PublishWind(const Z_Vector& wind) { EffectManager::SetWind(wind); }

void* GameWeatherHooks::CreateEffect(int32_t type) { return EffectManager::CreateEffect(type); }
bool GameWeatherHooks::IsEffectFinished(void* effect) { return AsEffect(effect)->IsIdle(); }
void GameWeatherHooks::StopEffect(void* effect) { AsEffect(effect)->Stop(); }
void GameWeatherHooks::ReleaseEffect(void* effect) { EffectManager::ReleaseEffect(AsEffect(effect)); }
void GameWeatherHooks::SetEffectPosition(void* effect, const Z_Vector& position) {
  AsEffect(effect)->SetPosition(position);
}

// The rain's effect without its effect (still being set up) has no emitters.
bool GameWeatherHooks::SetFirstEmitter(void* effect, uint32_t limit, float interval, float value, float extentX,
                                       float extentY) {
  Effect* e = effect ? AsEffect(effect)->GetEffect() : nullptr;
  if (!e || !RainEmitters::TuneFirst(*e, limit, interval, value, extentX, extentY)) return false;
  // The settings are traced once per rain effect: they follow the humidity every frame.
  if (effect != tracedRain_ && trace::Enabled()) {
    // Kept only to compare pointers, never to reach the effect. It is set only while tracing is
    // on, so an effect already running is still traced once when tracing starts later.
    tracedRain_ = effect;
    char text[160];
    std::snprintf(text, sizeof(text), "emitter limit %u, interval %.0f ms, speed %.1f, area %.0f x %.0f", limit,
                  double(interval), double(value), double(extentX), double(extentY));
    trace::Line("rain", text);
  }
  return true;
}
uint32_t GameWeatherHooks::EmitterCount(void* effect) {
  Effect* e = effect ? AsEffect(effect)->GetEffect() : nullptr;
  return e ? RainEmitters::Count(*e) : 0;
}
bool GameWeatherHooks::GetEmitterArea(void* effect, uint32_t emitter, EmitterArea& area) {
  Effect* e = effect ? AsEffect(effect)->GetEffect() : nullptr;
  // The same particle buffer is passed for each call, so finish with one emitter's area and put it
  // back before asking for the next.
  return e && RainEmitters::Area(*e, emitter, area, particles_);
}
void GameWeatherHooks::PutEmitterArea(void* effect, uint32_t emitter, const EmitterArea& area) {
  if (Effect* e = effect ? AsEffect(effect)->GetEffect() : nullptr) RainEmitters::TakeBack(*e, emitter, area);
}

bool GameWeatherHooks::GetRainView(Z_Vector& eye, Z_Vector& target, Z_Vector& direction, float& extentX) {
  const ScriptCamera& script = ScriptCamera::Instance();
  // The script camera comes first while enabled and has a fixed rain width; otherwise the width
  // follows the game camera's view.
  if (script.enabled) {
    Z_Vector up;
    eye = script.eye;
    target = script.target;
    script.GetListenerAxes(up, direction);
    extentX = kScriptCameraRainWidth;
    return true;
  }
  const GameCamera& camera = GameCamera::Instance();
  Z_Vector up;
  camera.GetEyeAndTarget(eye, target);
  camera.GetListenerAxes(direction, up);
  extentX = camera.ViewWidth();
  return true;
}

bool GameWeatherHooks::IsNearView(const Z_Vector& point) {
  const GameCamera& camera = GameCamera::Instance();
  const float dx = point.x - camera.TargetX(), dy = point.y - camera.TargetY();
  // Height is left out. An offset of 18 by 20 gives 724 and counts as near even when off screen;
  // 18 by 24 gives exactly 900 and goes on to the screen test.
  if (dx * dx + dy * dy < kNearTargetSquared) return true;
  int x = 0, y = 0, width = 0, height = 0;
  Z_Rasterizer::WorldToScreen(point, x, y);
  Z_Rasterizer::GetScreenSize(width, height);
  return x >= 0 && y >= 0 && x < width && y < height;
}

// A strike shows where the local player sees its position (everywhere while
// the fog is off).
bool GameWeatherHooks::IsVisibleToLocalPlayer(const Z_Vector& at) {
  return FogOfWar::Instance().IsPositionInLOS(PlayerManager::GetLocalPlayerIndex(), at.x, at.y);
}

uint32_t GameWeatherHooks::PlaySound(int32_t id, float volume) { return GameAudio::PlaySound(id, volume, 0.0f); }
// The rain and wind loops are looping samples of the sound-effect archive
// (priority 100, centred, a 3 s fade-in) whose volume follows the weather;
// only they are faded out and asked about.
uint32_t GameWeatherHooks::PlaySoundLooped(int32_t id, float volume) {
  const uint32_t handle = GameAudio::PlaySample(id, 100, 1, volume, 0.0f, 3.0f);
  if (trace::Enabled()) {
    char text[96];
    std::snprintf(text, sizeof(text), "sample %d at volume %.2f%s", int(id), double(volume), handle ? "" : " (not playing)");
    trace::Line("weather loop", text);
  }
  return handle;
}
void GameWeatherHooks::SetSoundVolume(uint32_t handle, float volume) { GameAudio::SetVoiceVolume(handle, volume); }
void GameWeatherHooks::FadeOutSound(uint32_t handle, float seconds) { GameAudio::StopVoice(handle, seconds); }
bool GameWeatherHooks::IsSoundPlaying(uint32_t handle) { return GameAudio::IsVoicePlaying(handle); }

// The flash adds its grey to the whole frame, so every pixel brightens.
void GameWeatherHooks::DrawScreenFlash(float level, float alpha) {
  if (!Z_Rasterizer::IsInitialized()) return;
  if (!flashQuad_) flashQuad_ = Z_VertexBufferManager::CreateDynamic(kFlashFormat, kFlashStride, 4, true);
  Z_VertexBuffer* buffer = Z_VertexBufferManager::Get(flashQuad_);
  if (!buffer) return;
  int width = 0, height = 0;
  Z_Rasterizer::GetScreenSize(width, height);
  // The discard drops the old contents, so all four vertices are written again below. A failed
  // lock returns before any render state has changed, so there is nothing to restore.
  auto* bytes = static_cast<uint8_t*>(buffer->Lock(kLockDiscard, 0, 4));
  if (!bytes) return;
  // Level and alpha are expected in 0 to 1, since the mask keeps the low eight bits and does not
  // clamp. Level 0.5 gives 127 (0x7F); with alpha 1 the colour is 0xFF7F7F7F.
  const uint32_t grey = uint32_t(level * 255.0f) & 0xFF;
  const uint32_t colour = (uint32_t(alpha * 255.0f) & 0xFF) << 24 | grey << 16 | grey << 8 | grey;
  const float corners[4][2] = {{0, 0}, {float(width), 0}, {0, float(height)}, {float(width), float(height)}};
  for (int i = 0; i < 4; ++i) {
    // Half a pixel up and left puts the edges between pixel centres: a width of 800 spans -0.5 to
    // 799.5.
    const float v[4] = {corners[i][0] - 0.5f, corners[i][1] - 0.5f, 0.0f, 1.0f};
    std::memcpy(bytes + i * kFlashStride, v, sizeof v);
    std::memcpy(bytes + i * kFlashStride + 16, &colour, 4);
  }
  buffer->Unlock();
  static Z_Material plain;  // stage 0 off: the vertex colour as it stands
  plain.SetAsCurrentMaterial();
  // Each setter returns the former value, kept so that the frame's later drawing finds its states
  // unchanged.
  const bool depth = Z_Rasterizer::EnableZBuffer(false);
  const bool lighting = Z_Rasterizer::EnableLighting(false);
  const bool blend = Z_Rasterizer::EnableAlphaBlend(true);
  const uint32_t cull = Z_Rasterizer::SetCullMode(1);
  const uint32_t source = Z_Rasterizer::SetSourceBlend(5);          // source alpha
  const uint32_t destination = Z_Rasterizer::SetDestinationBlend(2);  // one
  // Two triangles cover the screen. Grey 127 at alpha 127 adds about 63 to each colour channel,
  // and sums past white stay white.
  Z_Rasterizer::DrawTriangleStrip(flashQuad_, 0, 2);
  Z_Rasterizer::SetDestinationBlend(destination);
  Z_Rasterizer::SetSourceBlend(source);
  Z_Rasterizer::SetCullMode(cull);
  Z_Rasterizer::EnableAlphaBlend(blend);
  Z_Rasterizer::EnableLighting(lighting);
  Z_Rasterizer::EnableZBuffer(depth);
  Z_Material::ForgetCurrent();
}
