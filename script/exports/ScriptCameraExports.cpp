// The exports of the two cameras: the script camera a cinematic takes the
// view with (locks, faces, moves, follows, path flights, shakes, the far
// plane, the letterbox of cinematic mode) and the player's game camera
// (target, scrolls, shakes, rotation, zoom, the boundary it is kept in).
#include <algorithm>
#include <memory>
#include <string>

#include "buildings/Building.h"
#include "control/CameraPath.h"
#include "control/GameCamera.h"
#include "control/KeyBindings.h"
#include "control/ScriptCamera.h"
#include "foundation/TimeUtil.h"
#include "foundation/Z_String.h"
#include "game/GameClock.h"
#include "game/Object.h"
#include "hud/MinimapOrders.h"
#include "render/Z_ProjectionParameters.h"
#include "render/Z_Rasterizer.h"
#include "scene/ObjectHandle.h"
#include "script/BattleScriptInterface.h"
#include "script/ScriptArgumentPacker.h"
#include "script/ScriptEventRecord.h"
#include "script/ScriptManager.h"
#include "script/ScriptScheduler.h"
#include "script/ScriptWorldServices.h"
#include "script/exports/ScriptArgs.h"
#include "script/exports/ScriptExportMethods.h"
#include "units/Unit.h"

namespace {

// The condition that WaitForTransition suspends the script on; the code that tests suspended
// scripts must know it by the same number.
constexpr uint32_t kCinematicTransitionDone = 18;
// An index into the clock's speeds, not a factor. CameraEnable requests it and CameraDisable
// requests the saved index again.
constexpr uint32_t kSpeedWhileFilming = 4;
// Has the same bits as a signed -1, and SetActiveCameraBoundary refuses it as an index out of
// range.
constexpr uint32_t kNoBoundary = 0xFFFFFFFFu;

ScriptCamera& Script() { return ScriptCamera::Instance(); }
GameCamera& Game() { return GameCamera::Instance(); }

// The script waits, with no words of its own, until the last cinematic
// transition is done by the game clock (the condition reads the script
// camera).
void WaitForTransition(ScriptArgs& args) {
  // The packer is shared by everyone who fills a record, so it is emptied first; words left by an
  // earlier user would otherwise go into this one.
  ScriptArgumentPacker& packer = ScriptArgumentPacker::Global();
  packer.Reset();
  auto record = std::make_unique<ScriptEventRecord>();
  record->Fill(kCinematicTransitionDone, packer);
  // The scheduler takes ownership of the record. Suspend returns when the script goes on, so the
  // trace after it marks the resumption, and the exports call this helper as their last step.
  ScriptScheduler::Suspend(std::move(record));
  ScriptWorldServices::Trace("script resumed", args.Name());
}

bool Name(ScriptArgs& args, const char16_t* text, uint32_t length, Z_String& out) {
  std::u16string name;
  if (!args.Text(text, length, "name", name)) return false;
  // Built from a terminated string, so a zero character inside the text ends the name there. When
  // the text is refused, out is left alone.
  out = Z_String(name.c_str());
  return true;
}

// The far plane into the renderer's current projection, and kept.
void ApplyFar(float far) {
  // The value is kept in the game camera too, which is where CameraGetFarClipPlane reads it. The
  // current projection is fetched whole and only its far plane replaced, so its other parameters
  // stay as they are.
  Game().farPlane = far;
  Z_ProjectionParameters projection = Z_Rasterizer::GetProjectionParameters();
  projection.farPlane = far;
  Z_Rasterizer::SetProjectionMatrix(projection);
}

// Where the camera looks at a thing: a unit where it is drawn, a building or
// an object where it stands.
Z_Vector UnitPoint(const Unit& unit) { return unit.renderPosition; }

// The handle of a thing the script camera may hold (it looks the thing up by
// its handle each update); ScriptCamera::kNoObject when refused.
uint32_t Held(ScriptArgs& args, uint32_t handle, uint32_t kind) {
  // Only the check for the given kind runs, and it reports a bad or vanished handle itself, so
  // callers need only compare with kNoObject. A kind other than unit or building is treated as a
  // map object.
  const bool live = kind == object_handle::kUnit       ? args.LiveUnit(handle) != nullptr
                    : kind == object_handle::kBuilding ? args.LiveBuilding(handle) != nullptr
                                                       : args.LiveObject(handle) != nullptr;
  return live ? handle : ScriptCamera::kNoObject;
}

bool PlaceOf(ScriptArgs& args, uint32_t handle, uint32_t kind, Z_Vector& at) {
  // Copies the place once, for cameras that go to or face a point; Held is for those that keep
  // tracking the thing. The output is written only when the answer is true.
  if (kind == object_handle::kUnit) {
    const Unit* u = args.LiveUnit(handle);
    if (u) at = UnitPoint(*u);
    return u != nullptr;
  }
  if (kind == object_handle::kBuilding) {
    const Building* b = args.LiveBuilding(handle);
    if (b) at = b->position;
    return b != nullptr;
  }
  const Object* o = args.LiveObject(handle);
  if (o) at = o->position;
  return o != nullptr;
}

void Lock(const char* name, uint32_t handle, uint32_t thing, uint32_t kind, float seconds) {
  ScriptArgs args(name);
  if (!args.Caller(handle)) return;
  const uint32_t held = Held(args, thing, kind);
  // A refused handle must stop here: kNoObject is the very value CameraUnlock passes to release a
  // lock, so handing it on would drop the current one.
  if (held != ScriptCamera::kNoObject) Script().LockObject(held, seconds);
}

void Face(const char* name, uint32_t handle, uint32_t thing, uint32_t kind, float seconds) {
  ScriptArgs args(name);
  Z_Vector at;
  // The caller is tested before the thing, so a stray call reports nothing. The point is taken
  // once, so the camera does not turn after a unit that walks on.
  if (args.Caller(handle) && PlaceOf(args, thing, kind, at)) Script().FacePosition(at.x, at.y, at.z, seconds);
}

void Follow(const char* name, uint32_t handle, uint32_t thing, uint32_t kind, float seconds) {
  ScriptArgs args(name);
  if (!args.Caller(handle)) return;
  const uint32_t held = Held(args, thing, kind);
  // Guarded like the lock, since CameraUnfollow passes kNoObject to end a follow.
  if (held != ScriptCamera::kNoObject) Script().FollowObject(held, seconds);
}

void FollowRel(const char* name, uint32_t handle, uint32_t thing, uint32_t kind, float dx, float dy, float dz,
               float seconds) {
  ScriptArgs args(name);
  // The offset is checked before the handle, so a call with both wrong reports only the offset.
  if (!args.Caller(handle) || !args.Finite(dx, dy, dz, "offset")) return;
  const uint32_t held = Held(args, thing, kind);
  if (held != ScriptCamera::kNoObject) Script().FollowObjectRelative(held, dx, dy, dz, seconds);
}

// A path flight: the path's own duration unless one is given, the look flag
// the script passes or the path's.
void FlyPath(ScriptArgs& args, const char16_t* text, uint32_t length, const uint32_t* durationMs,
             const bool* lookAlong) {
  // A null durationMs or lookAlong means that the script gave none and the path's own value
  // applies.
  Z_String name;
  if (!Name(args, text, length, name)) return;
  const CameraPath* path = ScriptManager::FindCameraPath(name);
  if (!path) return args.Fault("no camera path named " + std::string(name.GetNarrow()));
  // A negative duration is raised to 0 before the cast; -1 would otherwise become 4294967295
  // milliseconds, a flight of almost fifty days.
  const uint32_t ms = durationMs ? *durationMs : uint32_t(std::max<int32_t>(path->duration, 0));
  Script().FollowPath(path, ms, lookAlong ? (*lookAlong ? 1 : 0) : path->lookAlongPath);
}

void ScriptJitter(const char* name, uint32_t handle, float seconds, int32_t mode, float intensity) {
  ScriptArgs args(name);
  // The mode comes from the wrappers below: 0 for full, 1 for fading in, 2 for fading out and 3
  // for both.
  if (args.Caller(handle) && args.Finite(intensity, "intensity")) Script().StartJitter(seconds, mode, intensity);
}

void GameJitter(const char* name, uint32_t handle, float seconds, int32_t mode, float intensity) {
  ScriptArgs args(name);
  // Uses the same modes as ScriptJitter, but the game camera is also handed the current game time.
  if (args.Caller(handle) && args.Finite(intensity, "intensity"))
    Game().StartJitter(seconds, mode, intensity, ScriptWorldServices::GameTime());
}

// The player's camera looks at the point at once: the terrain's visible set
// and the water follow (ApplyChanges).
void SetGameTarget(float x, float y) {
  GameCamera& game = Game();
  // The follow is ended first, as one left running could pull the target away again.
  game.StopFollowing();
  game.SetTarget(x, y);
  game.ApplyChanges();
}

void ScrollGame(float x, float y, float seconds) {
  GameCamera& game = Game();
  game.StopFollowing();
  // The move is handed over with its duration and ApplyChanges is not called here, unlike in
  // SetGameTarget.
  game.ScrollToLocation(x, y, seconds);
}

void ScrollToThing(const char* name, uint32_t handle, uint32_t thing, uint32_t kind, float seconds) {
  ScriptArgs args(name);
  Z_Vector at;
  // The destination is the thing's place at the time of the call; a unit that moves during the
  // scroll is not chased.
  if (args.Caller(handle) && PlaceOf(args, thing, kind, at)) ScrollGame(at.x, at.y, seconds);
}

}  // namespace

namespace script_exports {

// ---- the script camera ----

void CameraEnable(uint32_t handle) {
  BattleScriptInterface* iface = ScriptArgs("CameraEnable").Caller(handle);
  if (!iface) return;
  GameClock& clock = GameClock::Instance();
  // The flag keeps the saved speed from being overwritten. If the player had speed index 6, the
  // first enable saves 6 and requests 4; without the test a second enable would save 4, and
  // CameraDisable would bring back 4 instead of 6.
  if (!iface->CameraTaken()) {
    iface->SetCameraTaken(true);
    iface->SetSavedCameraValue(clock.speedIndex);
    clock.RequestSpeedIndex(kSpeedWhileFilming);
  }
  Game().enabled = 0;
  // A second enable keeps the shot and the letterbox the first one began.
  if (!Script().enabled) Script().Enable();
}

void CameraDisable(uint32_t handle) {
  BattleScriptInterface* iface = ScriptArgs("CameraDisable").Caller(handle);
  if (!iface) return;
  // The speed is given back only if this script's interface took the camera, so a disable without
  // an enable leaves the clock alone. The cameras are switched back in either case.
  if (iface->CameraTaken()) {
    iface->SetCameraTaken(false);
    // The saved index is capped at 10 before it is requested.
    GameClock::Instance().RequestSpeedIndex(std::min<uint32_t>(iface->SavedCameraValue(), 10));
  }
  Game().Activate();
  Script().Disable();
}

void CameraEnterCinematicMode(uint32_t handle, float seconds, bool wait) {
  ScriptArgs args("CameraEnterCinematicMode");
  BattleScriptInterface* iface = args.Caller(handle);
  if (!iface) return;
  // These four are exports themselves and check the same handle again, so each also appears in the
  // trace under its own name.
  DisableUserControl(handle);
  UnitDeselectAll(handle);
  BuildingDeselectAll(handle);
  ObjectDeselectAll(handle);
  Game().StopFollowing();
  Script().EnterCinematicMode(seconds);
  // Recorded before the wait, because WaitForTransition suspends the script until the transition
  // is over.
  iface->SetCinematicMode(true);
  // Without wait the script goes on at once while the transition is still running.
  if (wait) WaitForTransition(args);
}

void CameraExitCinematicMode(uint32_t handle, float seconds, bool wait) {
  ScriptArgs args("CameraExitCinematicMode");
  BattleScriptInterface* iface = args.Caller(handle);
  if (!iface) return;
  iface->SetCinematicMode(false);
  EnableUserControl(handle);
  Game().StopFollowing();
  Script().ExitCinematicMode(seconds);
  // Zero seconds, so the view is restored without a transition of its own; the given seconds
  // belong to leaving cinematic mode. This also puts the far plane back to its default.
  CameraRestore(handle, 0.0f);
  if (wait) WaitForTransition(args);
}

void CameraRestore(uint32_t handle, float seconds) {
  if (!ScriptArgs("CameraRestore").Caller(handle)) return;
  Script().Restore(seconds);
  // A far plane set by CameraSetFarClipPlane ends here, whatever the length of the restore.
  ApplyFar(GameCamera::kDefaultFar);
}

void CameraLockUnit(uint32_t handle, uint32_t unit, float seconds) {
  // The kind goes along with the handle, so a building's handle given to the unit export is a
  // fault even though the camera can hold buildings. The same holds for the other lock, face and
  // follow wrappers.
  Lock("CameraLockUnit", handle, unit, object_handle::kUnit, seconds);
}
void CameraLockBuilding(uint32_t handle, uint32_t building, float seconds) {
  Lock("CameraLockBuilding", handle, building, object_handle::kBuilding, seconds);
}
void CameraLockObject(uint32_t handle, uint32_t object, float seconds) {
  Lock("CameraLockObject", handle, object, object_handle::kMapObject, seconds);
}

void CameraLockUnitGround(uint32_t handle, uint32_t unit, float seconds, float height) {
  ScriptArgs args("CameraLockUnitGround");
  // The height is checked before the unit, so a bad height is reported even if the unit has died.
  if (!args.Caller(handle) || !args.Finite(height, "height")) return;
  const uint32_t held = Held(args, unit, object_handle::kUnit);
  if (held != ScriptCamera::kNoObject) Script().LockObjectGround(held, seconds, height);
}

void CameraLockPosition(uint32_t handle, float x, float y, float z, float seconds) {
  ScriptArgs args("CameraLockPosition");
  if (args.Caller(handle) && args.Finite(x, y, z, "position")) Script().LockPosition(x, y, z, seconds);
}

void CameraUnlock(uint32_t handle, float seconds) {
  // Releasing a lock is locking onto kNoObject, and it takes a time just as locking does.
  if (ScriptArgs("CameraUnlock").Caller(handle)) Script().LockObject(ScriptCamera::kNoObject, seconds);
}

void CameraFacePosition(uint32_t handle, float x, float y, float z, float seconds) {
  ScriptArgs args("CameraFacePosition");
  if (args.Caller(handle) && args.Finite(x, y, z, "position")) Script().FacePosition(x, y, z, seconds);
}

void CameraFaceUnit(uint32_t handle, uint32_t unit, float seconds) {
  Face("CameraFaceUnit", handle, unit, object_handle::kUnit, seconds);
}
void CameraFaceBuilding(uint32_t handle, uint32_t building, float seconds) {
  Face("CameraFaceBuilding", handle, building, object_handle::kBuilding, seconds);
}
void CameraFaceObject(uint32_t handle, uint32_t object, float seconds) {
  Face("CameraFaceObject", handle, object, object_handle::kMapObject, seconds);
}

void CameraMoveTo(uint32_t handle, float x, float y, float z, float seconds) {
  ScriptArgs args("CameraMoveTo");
  if (!args.Caller(handle) || !args.Finite(x, y, z, "position")) return;
  // A move drops a lock as well as a follow and a flight.
  Script().ClearLock();
  Script().MoveTo(x, y, z, seconds);
}

void CameraMoveRel(uint32_t handle, float dx, float dy, float dz, float seconds) {
  ScriptArgs args("CameraMoveRel");
  if (!args.Caller(handle) || !args.Finite(dx, dy, dz, "offset")) return;
  // As in CameraMoveTo, the lock is dropped before the move begins.
  Script().ClearLock();
  Script().MoveRelative(dx, dy, dz, seconds);
}

void CameraFollowUnit(uint32_t handle, uint32_t unit, float seconds) {
  Follow("CameraFollowUnit", handle, unit, object_handle::kUnit, seconds);
}
void CameraFollowObject(uint32_t handle, uint32_t object, float seconds) {
  Follow("CameraFollowObject", handle, object, object_handle::kMapObject, seconds);
}
void CameraFollowUnitRel(uint32_t handle, uint32_t unit, float dx, float dy, float dz, float seconds) {
  FollowRel("CameraFollowUnitRel", handle, unit, object_handle::kUnit, dx, dy, dz, seconds);
}
void CameraFollowObjectRel(uint32_t handle, uint32_t object, float dx, float dy, float dz, float seconds) {
  FollowRel("CameraFollowObjectRel", handle, object, object_handle::kMapObject, dx, dy, dz, seconds);
}

void CameraFollowUnitGround(uint32_t handle, uint32_t unit, float seconds, float height) {
  ScriptArgs args("CameraFollowUnitGround");
  if (!args.Caller(handle) || !args.Finite(height, "height")) return;
  const uint32_t held = Held(args, unit, object_handle::kUnit);
  // The same guard as in Follow: a dead unit leaves the current follow running instead of ending
  // it.
  if (held != ScriptCamera::kNoObject) Script().FollowObjectGround(held, seconds, height);
}

void CameraUnfollow(uint32_t handle, float seconds) {
  // The follow is ended by following kNoObject, for which the zero offset has no meaning.
  if (ScriptArgs("CameraUnfollow").Caller(handle))
    Script().FollowObjectRelative(ScriptCamera::kNoObject, 0.0f, 0.0f, 0.0f, seconds);
}

void CameraMoveToCamWaypoint(uint32_t handle, const char16_t* name, uint32_t length, float seconds, bool move,
                             bool face) {
  ScriptArgs args("CameraMoveToCamWaypoint");
  Z_String place;
  if (!args.Caller(handle) || !Name(args, name, length, place)) return;
  // A name the level lacks leaves both points at the origin.
  Z_Vector position{0.0f, 0.0f, 0.0f, 1.0f}, target{0.0f, 0.0f, 0.0f, 1.0f};
  // The fault does not end the export: with an unknown name and move or face set, the camera still
  // goes to the origin or looks at it.
  if (!ScriptManager::FindCameraWaypoint(place, position, target))
    args.Fault("no camera waypoint named " + std::string(place.GetNarrow()));
  // The two flags are independent. The move uses the waypoint's position, the look its separate
  // target point, and with both false only the name is checked.
  if (move) {
    Script().ClearLock();
    Script().MoveTo(position.x, position.y, position.z, seconds);
  }
  if (face) Script().FacePosition(target.x, target.y, target.z, seconds);
}

void CameraFollowPath(uint32_t handle, const char16_t* name, uint32_t length) {
  ScriptArgs args("CameraFollowPath");
  // Neither duration nor look flag is given, so both come from the path.
  if (args.Caller(handle)) FlyPath(args, name, length, nullptr, nullptr);
}

void CameraFollowPathLooking(uint32_t handle, const char16_t* name, uint32_t length, bool lookAlong) {
  // All three path exports report under this one name, so the trace does not tell which of them
  // was called.
  ScriptArgs args("CameraFollowPath");
  if (args.Caller(handle)) FlyPath(args, name, length, nullptr, &lookAlong);
}

void CameraFollowPathOver(uint32_t handle, const char16_t* name, uint32_t length, float seconds, bool lookAlong) {
  ScriptArgs args("CameraFollowPath");
  if (!args.Caller(handle)) return;
  const uint32_t ms = SecondsToMilliseconds(seconds);
  // The pointers lead to locals of this call, which is enough because FlyPath reads them before it
  // returns.
  FlyPath(args, name, length, &ms, &lookAlong);
}

void CameraAbortPath(uint32_t handle) {
  if (ScriptArgs("CameraAbortPath").Caller(handle)) Script().ClearPath();
}

void CameraJitterFull(uint32_t handle, float seconds, float intensity) {
  ScriptJitter("CameraJitterFull", handle, seconds, 0, intensity);
}
void CameraJitterFadeIn(uint32_t handle, float seconds, float intensity) {
  ScriptJitter("CameraJitterFadeIn", handle, seconds, 1, intensity);
}
void CameraJitterFadeOut(uint32_t handle, float seconds, float intensity) {
  ScriptJitter("CameraJitterFadeOut", handle, seconds, 2, intensity);
}
void CameraJitterFadeBoth(uint32_t handle, float seconds, float intensity) {
  ScriptJitter("CameraJitterFadeBoth", handle, seconds, 3, intensity);
}

void CameraSetFarClipPlane(uint32_t handle, float distance) {
  ScriptArgs args("CameraSetFarClipPlane");
  // A distance below the minimum is raised to it rather than refused, so a script may read back
  // more than it set.
  if (args.Caller(handle) && args.Finite(distance, "far distance"))
    ApplyFar(std::max(distance, GameCamera::kMinFarDistance));
}

void CameraGetFarClipPlane(uint32_t handle, float* distance) {
  ScriptArgs args("CameraGetFarClipPlane");
  if (!args.Caller(handle)) return;
  if (!distance) return args.Fault("no output");
  *distance = Game().farPlane;
}

// ---- the game camera ----

void GameCameraSetTarget(uint32_t handle, float x, float y) {
  ScriptArgs args("GameCameraSetTarget");
  // The zero only fills the third place of the check; the game camera's target has no height here.
  if (args.Caller(handle) && args.Finite(x, y, 0.0f, "position")) SetGameTarget(x, y);
}

void GameCameraMoveToUnit(uint32_t handle, uint32_t unit) {
  ScriptArgs args("GameCameraMoveToUnit");
  Z_Vector at;
  // Jumps at once to where the unit is drawn. A dead or dying unit is reported as gone and the
  // camera stays where it is.
  if (args.Caller(handle) && PlaceOf(args, unit, object_handle::kUnit, at)) SetGameTarget(at.x, at.y);
}

void GameCameraMoveToBuilding(uint32_t handle, uint32_t building) {
  ScriptArgs args("GameCameraMoveToBuilding");
  Z_Vector at;
  if (args.Caller(handle) && PlaceOf(args, building, object_handle::kBuilding, at)) SetGameTarget(at.x, at.y);
}

void GameCameraScrollToLocation(uint32_t handle, float x, float y, float seconds) {
  ScriptArgs args("GameCameraScrollToLocation");
  // Only the position is checked here; the time goes to the camera as given.
  if (args.Caller(handle) && args.Finite(x, y, 0.0f, "position")) ScrollGame(x, y, seconds);
}

void GameCameraScrollToUnit(uint32_t handle, uint32_t unit, float seconds) {
  ScrollToThing("GameCameraScrollToUnit", handle, unit, object_handle::kUnit, seconds);
}
void GameCameraScrollToBuilding(uint32_t handle, uint32_t building, float seconds) {
  ScrollToThing("GameCameraScrollToBuilding", handle, building, object_handle::kBuilding, seconds);
}

void GameCameraScrollToWayPoint(uint32_t handle, uint32_t waypoint, float seconds) {
  ScriptArgs args("GameCameraScrollToWayPoint");
  BattleScriptInterface* iface = args.Caller(handle);
  if (!iface) return;
  // A numbered waypoint of this script's interface, unlike the named camera waypoints that the
  // next export looks up in the level.
  const Z_Vector at = UnitWaypoint(args, *iface, waypoint);
  ScrollGame(at.x, at.y, seconds);
}

void GameCameraScrollToCamWayPoint(uint32_t handle, const char16_t* name, uint32_t length, float seconds) {
  ScriptArgs args("GameCameraScrollToCamWayPoint");
  Z_String place;
  if (!args.Caller(handle) || !Name(args, name, length, place)) return;
  Z_Vector position{0.0f, 0.0f, 0.0f, 1.0f}, target{0.0f, 0.0f, 0.0f, 1.0f};
  if (!ScriptManager::FindCameraWaypoint(place, position, target))
    args.Fault("no camera waypoint named " + std::string(place.GetNarrow()));
  // Scrolls to the waypoint's target, not to its camera position, because the game camera is
  // steered by the point it looks at. For an unknown name that point is the origin, and the scroll
  // follows the fault.
  ScrollGame(target.x, target.y, seconds);
}

void GameCameraEnableScrolling(uint32_t handle) {
  if (ScriptArgs("GameCameraEnableScrolling").Caller(handle)) Game().scrollingEnabled = 1;
}

void GameCameraDisableScrolling(uint32_t handle) {
  if (ScriptArgs("GameCameraDisableScrolling").Caller(handle)) Game().scrollingEnabled = 0;
}

void GameCameraJitterFull(uint32_t handle, float seconds, float intensity) {
  GameJitter("GameCameraJitterFull", handle, seconds, 0, intensity);
}
void GameCameraJitterFadeIn(uint32_t handle, float seconds, float intensity) {
  GameJitter("GameCameraJitterFadeIn", handle, seconds, 1, intensity);
}
void GameCameraJitterFadeOut(uint32_t handle, float seconds, float intensity) {
  GameJitter("GameCameraJitterFadeOut", handle, seconds, 2, intensity);
}
void GameCameraJitterFadeBoth(uint32_t handle, float seconds, float intensity) {
  GameJitter("GameCameraJitterFadeBoth", handle, seconds, 3, intensity);
}

void GameCameraSetRotation(uint32_t handle, float degrees) {
  ScriptArgs args("GameCameraSetRotation");
  // Only non-finite angles are refused; 450 degrees, for example, reaches the camera as given. The
  // zoom-tilt alpha below is likewise not limited here.
  if (args.Caller(handle) && args.Finite(degrees, "angle")) Game().SetRotation(degrees);
}

void GameCameraSetZoomTiltAlpha(uint32_t handle, float alpha) {
  ScriptArgs args("GameCameraSetZoomTiltAlpha");
  if (args.Caller(handle) && args.Finite(alpha, "zoom-tilt alpha")) Game().SetZoomTiltAlpha(alpha);
}

void GameCameraResetUserScrollWithKeyboardFlag(uint32_t handle) {
  // Clears the mark on the active key bindings only.
  if (ScriptArgs("GameCameraResetUserScrollWithKeyboardFlag").Caller(handle)) KeyBindings::Active().keyboardScroll = 0;
}

// The minimap's last click is its point; the origin means none.
void GameCameraResetUserClickOnMinimapFlag(uint32_t handle) {
  if (!ScriptArgs("GameCameraResetUserClickOnMinimapFlag").Caller(handle)) return;
  for (float& v : MinimapOrders::lastMinimapPoint) v = 0.0f;
}

uint32_t GetCameraBoundaryID(uint32_t handle, const char16_t* name, uint32_t length) {
  ScriptArgs args("GetCameraBoundaryID");
  Z_String boundary;
  if (!args.Caller(handle) || !Name(args, name, length, boundary)) return kNoBoundary;
  // A signed index becomes unsigned here, so a -1 from the manager would equal kNoBoundary, the
  // answer for a refused call.
  return static_cast<uint32_t>(ScriptManager::GetCameraBoundaryID(boundary));
}

void SetActiveCameraBoundary(uint32_t handle, uint32_t index) {
  ScriptArgs args("SetActiveCameraBoundary");
  // Bounded by the level's own count before the cast, so kNoBoundary from a failed name lookup is
  // reported as a bad index and never arrives as -1.
  if (args.Caller(handle) && args.Index(index, ScriptManager::CameraBoundaryCount(), "camera boundary"))
    ScriptManager::SetActiveCameraBoundary(static_cast<int32_t>(index));
}

void ResetCameraBoundary(uint32_t handle) {
  ScriptArgs args("ResetCameraBoundary");
  if (!args.Caller(handle)) return;
  const int32_t index = ScriptManager::DefaultCameraBoundary();
  // A negative index means that the level names no default; the active boundary then stays as it
  // is.
  if (index < 0) return args.Fault("the level has no DEFAULT_CAMERA_BOUNDARY");
  ScriptManager::SetActiveCameraBoundary(index);
}

}  // namespace script_exports
