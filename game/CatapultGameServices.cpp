#include "game/CatapultGameServices.h"

#include <cstdio>

#include "buildings/Building.h"
#include "buildings/Catapult.h"
#include "buildings/CatapultManager.h"
#include "buildings/CatapultServices.h"
#include "buildings/PlaceOfPowerManager.h"
#include "audio/GameAudio.h"
#include "effects/AnimationEventHooks.h"
#include "effects/AnimationEventTarget.h"
#include "effects/ProjectileEngine.h"
#include "effects/ProjectileInstance.h"
#include "effects/ProjectileManager.h"
#include "game/DeferredEventQueue.h"
#include "game/GroundDecal.h"
#include "game/GroundDecalPool.h"
#include "game/Trace.h"
#include "hud/MainHud.h"
#include "scene/HandleLookups.h"
#include "game/GameClock.h"
#include "game/GameSetup.h"
#include "game/World.h"
#include "net/MultiplayerSession.h"
#include "powers/GrowingMagicRadius.h"
#include "powers/GrowingMagicRadiusManager.h"
#include "render/Z_ModelInstance.h"
#include "terrain/Z_Terrain.h"
#include "scene/ObjectIntervalIndex.h"
#include "scene/SpatialIndexes.h"

namespace {

void CreateCatapultBand(const CatapultBand& b) {
  GrowingMagicRadius* band =
      GrowingMagicRadiusManager::Create(b.kind, b.player, b.centre, 0.0f, 0.0f, 0.0f, b.outer, b.duration);
  if (!band) return;
  band->affectsUnits = b.units ? 1 : 0;
  band->affectsBuildings = b.units ? 0 : 1;
  band->damageAmount = b.amount;
  band->knockBackAngle = b.angle;
  band->knockBackForce = b.force;
  band->fade = b.fade ? 1 : 0;
  band->noGibbing = b.noGibbing ? 1 : 0;
}

// A building drawn without a model has no animation to wait for.
bool CatapultAnimationEnded(const Building& b) { return !b.IsModelCreated() || b.GetModel().IsAnimationStopping(); }

// The catapult's shots are real projectiles launched from the building on
// behalf of the shooting player, with no target object: their own hit deals
// nothing, their impact events bring the bands.
void LaunchCatapultShot(Catapult& c, int32_t weapon, const Z_Vector& from, const Z_Vector& aim, float damage) {
  ProjectileManager::LaunchProjectile(GetBuildingByHandle(c.building), weapon, aim, from, c.shootingPlayer, damage,
                                      0.0f, 1000, false, false);
}

uint32_t LaunchCatapultVisibleShot(Catapult& c, const Z_Vector& from, const Z_Vector& to) {
  const ProjectileRecord* r =
      ProjectileManager::LaunchProjectile(GetBuildingByHandle(c.building), Catapult::kVisibleShotWeapon, to, from,
                                          c.shootingPlayer, 0.0f, 0.0f, 1000, false, false);
  return r && r->engine ? r->engine->id : Catapult::kNoShot;
}

// A projectile id names one launch: a reused instance carries a new id.
bool CatapultShotHeight(uint32_t shot, float& z) {
  const ProjectileInstance* p = ProjectileEngine::FindById(shot);
  if (!p) return false;
  z = p->position.z;
  return true;
}

void RemoveCatapultShot(uint32_t shot) {
  if (const ProjectileInstance* p = ProjectileEngine::FindById(shot))
    ProjectileManager::ReleaseProjectile(ProjectileManager::OwnerOf(*p));
}

bool CatapultAttachment(const Building& b, int32_t attachment, Z_Vector& out) {
  return attachment >= 0 && AnimationEventTarget::BonePosition(b.GetHandle(), uint32_t(attachment), out);
}

GroundDecal* CatapultDecal(uint32_t handle) {
  GroundDecalPool& pool = GroundDecalPool::Global();
  const Z_DecalPool::Handle h = pool.FindByObjectHandle(ObjectHandle(handle));
  return h ? static_cast<GroundDecal*>(h->value) : nullptr;
}

void SizeCatapultDecal(GroundDecal& d, float alpha, float scale) {
  d.SetAlpha(alpha, 0.0f);
  d.SetFixedScale(scale, scale);
  d.SetFadeInDelay(0, 0);
  d.SetFadeInTime(0, 0);
  d.SetGrowDelay(0, 0);
  d.SetGrowTime(0, 0);
}

// The target marker lives as long as its catapult and is hidden (alpha 0)
// while no firing shows it.
uint32_t CreateCatapultMarker() {
  GroundDecalPool& pool = GroundDecalPool::Global();
  const Z_DecalPool::Handle h = pool.CreateByType(GameClock::Instance().gameTime, Catapult::kMarkerDecal);
  GroundDecal* d = h ? static_cast<GroundDecal*>(h->value) : nullptr;
  if (!d) return 0;
  SizeCatapultDecal(*d, 0.0f, 4.0f);
  d->SetLifetime(-1, 0);  // for as long as its catapult
  return uint32_t(d->scene.GetHandle());
}

void ShowCatapultMarker(uint32_t marker, const Z_Vector& at, float alpha, float scale, float turn) {
  GroundDecal* d = CatapultDecal(marker);
  if (!d) return;
  d->SetPosition(at);
  d->SetRotation(turn);
  SizeCatapultDecal(*d, alpha, scale);
}

void HideCatapultMarker(uint32_t marker) {
  if (GroundDecal* d = CatapultDecal(marker)) d->SetAlpha(0.0f, 0.0f);
}

void ReleaseCatapultMarker(uint32_t marker) {
  GroundDecalPool& pool = GroundDecalPool::Global();
  if (const Z_DecalPool::Handle h = pool.FindByObjectHandle(ObjectHandle(marker))) pool.Release(h);
}

void PlaceCatapultScorch(int32_t type, const Z_Vector& at, float alpha, float scale, float turn, uint32_t lifetime,
                         uint32_t fadeOut) {
  GroundDecalPool& pool = GroundDecalPool::Global();
  const Z_DecalPool::Handle h = pool.CreateByType(GameClock::Instance().gameTime, type);
  GroundDecal* d = h ? static_cast<GroundDecal*>(h->value) : nullptr;
  if (!d) return;
  d->SetPosition(at);
  d->SetRotation(turn);
  SizeCatapultDecal(*d, alpha, scale);
  d->SetLifetime(int32_t(lifetime), 0);
  d->SetFadeOutTime(int32_t(fadeOut), 0);
}

}  // namespace

void CatapultGameServices::Install() {
  CatapultServices& s = CatapultServices::Installed();
  s.createBand = CreateCatapultBand;
  s.animationDone = CatapultAnimationEnded;
  s.gameType = [] { return int32_t(GameSetup::Instance().gameType); };
  s.networked = [] { return MultiplayerSession::gameMode != 0; };
  // The indexes are sized for the battle's map.
  s.mapWidth = [] { return SpatialIndexes::Get(SpatialIndexes::kUnits).Width(); };
  s.mapHeight = [] { return SpatialIndexes::Get(SpatialIndexes::kUnits).Height(); };
  // The catapult game's places of power: a locked catapult cannot be taken,
  // and a change of owner starts its reload again.
  PlaceOfPowerServices& p = PlaceOfPowerServices::Get();
  p.catapultLocked = [](const Building& b) {
    const Catapult* c = CatapultManager::ForBuilding(b.GetHandle());
    return c && c->readiness == Catapult::kLocked;
  };
  p.resetCatapult = [](Building& b) {
    if (Catapult* c = CatapultManager::ForBuilding(b.GetHandle())) c->ResetReadiness(GameClock::Instance().gameTime);
  };
  s.terrainHeight = [](float x, float y) {
    const Z_Terrain* ground = World::Battle().GetTerrain();
    return ground ? ground->GetHeight(x, y) : 0.0f;
  };
  s.launchShot = LaunchCatapultShot;
  s.launchVisibleShot = LaunchCatapultVisibleShot;
  s.shotHeight = CatapultShotHeight;
  s.removeShot = RemoveCatapultShot;
  s.attachmentPoint = CatapultAttachment;
  // Slow motion runs in the tick on every machine alike: a longer tick
  // interval for the same game time.
  s.setGameSpeed = [](int32_t percent) {
    if (percent > 0) GameClock::Instance().speedMultiplier = 100.0f / float(percent);
  };
  s.playSound = [](int32_t sound, const Z_Vector& at) {
    return GameAudio::PlaySoundAtPosition(sound, at, 0.0f, -1.0f, 20.0f, 40.0f);
  };
  s.stopSound = GameAudio::StopSound;
  s.pauseSound = GameAudio::PauseSound;
  s.resumeSound = GameAudio::ResumeSound;
  s.soundPlaying = GameAudio::IsSoundPlaying;
  s.createMarker = CreateCatapultMarker;
  s.showMarker = ShowCatapultMarker;
  s.hideMarker = HideCatapultMarker;
  s.releaseMarker = ReleaseCatapultMarker;
  s.scorch = PlaceCatapultScorch;
  // The local view: the animation events' answers (installed before this).
  s.inLocalSight = [](const Z_Vector& at) {
    const AnimationEventHooks& h = AnimationEventHooks::Current();
    return !h.inLocalSight || h.inLocalSight(at);
  };
  s.onScreen = [](const Z_Vector& at) {
    const AnimationEventHooks& h = AnimationEventHooks::Current();
    return !h.onScreen || h.onScreen(at);
  };
  s.cameraTarget = [](Z_Vector& out) {
    const AnimationEventHooks& h = AnimationEventHooks::Current();
    return h.cameraTarget && h.cameraTarget(out);
  };
  s.shakeCamera = [](float strength, float duration) {
    const AnimationEventHooks& h = AnimationEventHooks::Current();
    if (h.shakeCamera) h.shakeCamera(duration, 0, strength);
  };
  // The catapult game's countdown and notice (the panels draw them); the
  // trace follows the countdown by the ten seconds.
  s.setCountdown = [](int32_t ms) {
    static int32_t traced = -2;
    const int32_t tens = ms < 0 ? -1 : ms / 10000;
    if (tens != traced && trace::Enabled()) {
      char what[64];
      std::snprintf(what, sizeof what, "countdown %d s", ms < 0 ? -1 : ms / 1000);
      trace::Line("catapult", what);
    }
    traced = tens;
    if (MainHud* hud = MainHud::Current()) hud->SetCatapultCountdown(ms);
  };
  s.clearReadyNotice = [] {
    if (MainHud* hud = MainHud::Current()) hud->ClearCatapultReadyNotice();
  };
  // A catapult's building held by nature again takes the notice down; one
  // that changes hands shows its new owner's command buttons.
  PlaceOfPowerServices::Get().clearCatapultNotice = s.clearReadyNotice;
  PlaceOfPowerServices::Get().refreshCatapultPanel = [] {
    if (MainHud* hud = MainHud::Current()) hud->RefreshCommandButtons();
  };
  // The heavy shot's impact arrives through the deferred world events.
  DeferredEventQueue::InstalledHandlers().catapultImpact = Catapult::OnHeavyImpact;
}

void CatapultGameServices::Uninstall() {
  CatapultServices::Clear();
  DeferredEventQueue::InstalledHandlers().catapultImpact = nullptr;
  PlaceOfPowerServices::Get().catapultLocked = nullptr;
  PlaceOfPowerServices::Get().resetCatapult = nullptr;
  PlaceOfPowerServices::Get().clearCatapultNotice = nullptr;
  PlaceOfPowerServices::Get().refreshCatapultPanel = nullptr;
}
