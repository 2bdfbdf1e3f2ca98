/*
 * Answers what the script camera asks about the battle with small functions that Install stores in
 * ScriptCamera::services. They look up the clock, object, terrain or path list at the time of the
 * call and keep nothing between calls.
 */
#include "game/ScriptCameraHooks.h"

#include "control/ScriptCamera.h"
#include "foundation/Z_LineSegment.h"
#include "game/GameClock.h"
#include "game/World.h"
#include "net/GamePause.h"
#include "script/CameraPathList.h"
#include "scene/HandleLookups.h"
#include "scene/SceneObject.h"
#include "terrain/Z_Terrain.h"
#include "units/Unit.h"

namespace {

uint32_t GameTime() { return GameClock::Instance().gameTime; }

bool Paused() { return GamePause::IsPaused(); }

// A live unit where it is drawn, any other live object where it stands.
// Nothing in the world keeps a velocity to lead with yet: the lead stays 0.
bool ObjectPlacement(uint32_t handle, ScriptCameraObject& out) {
  const ObjectHandle h = ObjectHandle(handle);
  if (object_handle::KindOf(h) == object_handle::kUnit) {
    const Unit* unit = GetUnitByHandle(h);
    // A handle that finds nothing answers false and leaves out untouched, here and for other
    // objects below.
    if (!unit) return false;
    out.position = unit->renderPosition;
    out.isUnit = true;
    return true;
  }
  const SceneObject* object = FindObjectByHandle(h);
  if (!object) return false;
  out.position = object->position;
  out.isUnit = false;
  return true;
}

bool IntersectGround(const Z_Vector& start, const Z_Vector& end, Z_Vector& hit) {
  const Z_Terrain* terrain = World::Battle().GetTerrain();
  // A battle without terrain counts as no hit.
  return terrain && terrain->IntersectSegment(Z_LineSegment(start, end), hit, nullptr);
}

// The reverse of PathAt: turns a path's pointer into its place in the list. Addresses are
// compared, not contents, so a copy of a listed path gives -1.
int32_t PathIndex(const CameraPath* path) {
  const CameraPathList& list = CameraPathList::Instance();
  for (uint32_t i = 0; i < list.Count(); ++i)
    if (list.At(i) == path) return int32_t(i);
  return -1;
}

const CameraPath* PathAt(uint32_t index) { return CameraPathList::Instance().At(index); }

}  // namespace

namespace ScriptCameraHooks {

void Install() {
  ScriptCameraServices& s = ScriptCamera::services;
  s.gameTime = &GameTime;
  s.paused = &Paused;
  s.object = &ObjectPlacement;
  s.groundHeight = World::BattleGroundHeight;
  s.intersectGround = &IntersectGround;
  s.pathIndex = &PathIndex;
  s.pathAt = &PathAt;
}

}  // namespace ScriptCameraHooks
