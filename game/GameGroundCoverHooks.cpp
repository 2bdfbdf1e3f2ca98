/*
 * Connects the grass to the running game. When the grass asks for its view, clock or fog, the
 * answers come straight from the camera, game clock and fog of war singletons, with no state kept
 * here. The level setup copies the world's ground cover fields into one settings block, sets the
 * player's grass option and then initialises the grass on the world's terrain. A fallback atlas is
 * registered when the animation cache has none under the default identifier.
 */
#include "game/GameGroundCoverHooks.h"

#include "control/GameCamera.h"
#include "game/FogOfWar.h"
#include "game/GameClock.h"
#include "game/GameSettings.h"
#include "game/World.h"
#include "render/UVAnimation.h"
#include "render/UVAnimationCache.h"
#include "render/Z_TextureManager.h"
#include "terrain/GroundCover.h"

GameGroundCoverHooks& GameGroundCoverHooks::Instance() {
  static GameGroundCoverHooks hooks;
  return hooks;
}

bool GameGroundCoverHooks::Camera(Z_Vector& eye, Z_Vector& right, float& focusX, float& focusY) {
  const GameCamera& camera = GameCamera::Instance();
  camera.GetEyePosition(eye);
  // Only the forward axis goes into the result. A heading of (0, 1) gives the right axis (1, 0).
  Z_Vector forward, up;
  camera.GetListenerAxes(forward, up);
  // The camera never rolls: its right axis is the heading turned a quarter clockwise.
  right = Z_Vector{forward.y, -forward.x, 0.0f, 0.0f};
  focusX = camera.TargetX();
  focusY = camera.TargetY();
  return true;
}

bool GameGroundCoverHooks::FogBrightnessAt(float x, float y, float& brightness) {
  const FogOfWar& fog = FogOfWar::Instance();
  // False leaves brightness unwritten, so the caller must not read it then.
  if (!fog.IsSetUp() || !fog.IsEnabled()) return false;
  brightness = fog.GetBrightnessAt(x, y);
  return true;
}

uint32_t GameGroundCoverHooks::GameTime() { return GameClock::Instance().renderTime.current; }

void GameGroundCoverHooks::RegisterGrassAtlas() {
  UVAnimationCache& cache = UVAnimationCache::Instance();
  // Acquire serves as a presence test here, and its reference is given back at once.
  if (const uint32_t loaded = cache.Acquire(GroundCover::kDefaultAnimation)) {
    cache.Release(loaded);
    return;
  }
  UVAnimation atlas;
  // Four frames, two to a row, each half the texture wide and high; at 250 a frame the loop lasts
  // 1000.
  atlas.frameCount = 4;
  atlas.framesPerRow = 2;
  atlas.frameWidth = atlas.frameHeight = 0.5f;
  atlas.playMode = UVAnimation::kLoop;
  atlas.frameTime = 250;
  atlas.SetTexture(Z_TextureManager::GetIndexedTexture(0));
  // If the cache refuses the atlas, the texture fetched for it is released here.
  if (!cache.Register(GroundCover::kDefaultAnimation, atlas)) Z_TextureManager::ReleaseTexture(atlas.texture);
}

void GameGroundCoverHooks::SetUpForLevel(World& world) {
  GroundCover::Settings s;
  s.uvAnimation = static_cast<int32_t>(world.groundCoverUvAnimation);
  s.gridSize = world.groundCoverGridSize;
  s.stiffness = world.groundCoverValues[0];
  s.damping = world.groundCoverValues[1];
  s.windResponse = world.groundCoverValues[2];
  s.pushStrength = world.groundCoverValues[3];
  s.height = world.groundCoverValues[4];
  s.tint = world.groundCoverColour;
  s.enabled = world.groundCoverByte;
  GroundCover& cover = GroundCover::Instance();
  cover.SetGrassOption(GameSettings::Instance().lod[GameSettings::kLodGrass] != 0);
  cover.LevelInit(world.GetTerrain(), s);
}
