#pragma once
// The host-table entries of the two cameras and of the cinematics
// (ScriptHostMethods.h lists them in the table). Times are seconds of game
// time unless a name says otherwise; a name is UTF-16 pointer and length; a
// unit, building or object is its handle.

// The script camera, which a cinematic takes the view with, and the player's
// game camera, which scripts move, shake and confine. The path forms: the
// path's own duration and look-along flag, its duration with the given flag,
// or both given.
#define VORNS_SCRIPT_CAMERA_METHODS(M)                                                                        \
  M(void, CameraEnable, (), ())                                                                               \
  M(void, CameraDisable, (), ())                                                                              \
  M(void, CameraEnterCinematicMode, (float seconds, bool wait), (seconds, wait))                              \
  M(void, CameraExitCinematicMode, (float seconds, bool wait), (seconds, wait))                               \
  M(void, CameraRestore, (float seconds), (seconds))                                                          \
  M(void, CameraLockUnit, (uint32_t unit, float seconds), (unit, seconds))                                    \
  M(void, CameraLockBuilding, (uint32_t building, float seconds), (building, seconds))                        \
  M(void, CameraLockObject, (uint32_t object, float seconds), (object, seconds))                              \
  M(void, CameraLockUnitGround, (uint32_t unit, float seconds, float height), (unit, seconds, height))        \
  M(void, CameraLockPosition, (float x, float y, float z, float seconds), (x, y, z, seconds))                 \
  M(void, CameraUnlock, (float seconds), (seconds))                                                           \
  M(void, CameraFacePosition, (float x, float y, float z, float seconds), (x, y, z, seconds))                 \
  M(void, CameraFaceUnit, (uint32_t unit, float seconds), (unit, seconds))                                    \
  M(void, CameraFaceBuilding, (uint32_t building, float seconds), (building, seconds))                        \
  M(void, CameraFaceObject, (uint32_t object, float seconds), (object, seconds))                              \
  M(void, CameraMoveTo, (float x, float y, float z, float seconds), (x, y, z, seconds))                       \
  M(void, CameraMoveRel, (float dx, float dy, float dz, float seconds), (dx, dy, dz, seconds))                \
  M(void, CameraFollowUnit, (uint32_t unit, float seconds), (unit, seconds))                                  \
  M(void, CameraFollowObject, (uint32_t object, float seconds), (object, seconds))                            \
  M(void, CameraFollowUnitRel, (uint32_t unit, float dx, float dy, float dz, float seconds),                  \
    (unit, dx, dy, dz, seconds))                                                                              \
  M(void, CameraFollowObjectRel, (uint32_t object, float dx, float dy, float dz, float seconds),              \
    (object, dx, dy, dz, seconds))                                                                            \
  M(void, CameraFollowUnitGround, (uint32_t unit, float seconds, float height), (unit, seconds, height))      \
  M(void, CameraUnfollow, (float seconds), (seconds))                                                         \
  M(void, CameraMoveToCamWaypoint, (const char16_t* name, uint32_t length, float seconds, bool move, bool face), \
    (name, length, seconds, move, face))                                                                      \
  M(void, CameraFollowPath, (const char16_t* name, uint32_t length), (name, length))                          \
  M(void, CameraFollowPathLooking, (const char16_t* name, uint32_t length, bool lookAlong),                   \
    (name, length, lookAlong))                                                                                \
  M(void, CameraFollowPathOver, (const char16_t* name, uint32_t length, float seconds, bool lookAlong),       \
    (name, length, seconds, lookAlong))                                                                       \
  M(void, CameraAbortPath, (), ())                                                                            \
  M(void, CameraJitterFull, (float seconds, float intensity), (seconds, intensity))                           \
  M(void, CameraJitterFadeIn, (float seconds, float intensity), (seconds, intensity))                         \
  M(void, CameraJitterFadeOut, (float seconds, float intensity), (seconds, intensity))                        \
  M(void, CameraJitterFadeBoth, (float seconds, float intensity), (seconds, intensity))                       \
  M(void, CameraSetFarClipPlane, (float distance), (distance))                                                \
  M(void, CameraGetFarClipPlane, (float* distance), (distance))                                               \
  M(void, GameCameraSetTarget, (float x, float y), (x, y))                                                    \
  M(void, GameCameraMoveToUnit, (uint32_t unit), (unit))                                                      \
  M(void, GameCameraMoveToBuilding, (uint32_t building), (building))                                          \
  M(void, GameCameraScrollToLocation, (float x, float y, float seconds), (x, y, seconds))                     \
  M(void, GameCameraScrollToUnit, (uint32_t unit, float seconds), (unit, seconds))                            \
  M(void, GameCameraScrollToBuilding, (uint32_t building, float seconds), (building, seconds))                \
  M(void, GameCameraScrollToWayPoint, (uint32_t waypoint, float seconds), (waypoint, seconds))                \
  M(void, GameCameraScrollToCamWayPoint, (const char16_t* name, uint32_t length, float seconds),              \
    (name, length, seconds))                                                                                  \
  M(void, GameCameraEnableScrolling, (), ())                                                                  \
  M(void, GameCameraDisableScrolling, (), ())                                                                 \
  M(void, GameCameraJitterFull, (float seconds, float intensity), (seconds, intensity))                       \
  M(void, GameCameraJitterFadeIn, (float seconds, float intensity), (seconds, intensity))                     \
  M(void, GameCameraJitterFadeOut, (float seconds, float intensity), (seconds, intensity))                    \
  M(void, GameCameraJitterFadeBoth, (float seconds, float intensity), (seconds, intensity))                   \
  M(void, GameCameraSetRotation, (float degrees), (degrees))                                                  \
  M(void, GameCameraSetZoomTiltAlpha, (float alpha), (alpha))                                                 \
  M(void, GameCameraResetUserScrollWithKeyboardFlag, (), ())                                                  \
  M(void, GameCameraResetUserClickOnMinimapFlag, (), ())                                                      \
  M(uint32_t, GetCameraBoundaryID, (const char16_t* name, uint32_t length), (name, length))                  \
  M(void, SetActiveCameraBoundary, (uint32_t index), (index))                                                 \
  M(void, ResetCameraBoundary, (), ())

// A cinematic's begin and end in one call each, its text and title lines (a
// line's time and the fades are milliseconds) and the sound mix it plays
// under.
#define VORNS_SCRIPT_CINEMATIC_METHODS(M)                                                                     \
  M(void, CinematicFadeOutBeforeCinematic, (float seconds), (seconds))                                        \
  M(void, CinematicFadeInAfterCinematic, (float seconds), (seconds))                                          \
  M(void, CinematicBegin, (float seconds, bool disableFog), (seconds, disableFog))                            \
  M(void, CinematicEnd, (float seconds), (seconds))                                                           \
  M(void, CinematicBeginWithoutFade, (bool disableFog), (disableFog))                                         \
  M(void, CinematicEndWithoutFade, (), ())                                                                    \
  M(void, CinematicPrepareSound,                                                                              \
    (float* master, float* effects, float* dialogue, float* music, float seconds, float dialogueFactor,       \
     float musicFactor, float effectsFactor, float dialogueLimit, float musicLimit, float effectsLimit),       \
    (master, effects, dialogue, music, seconds, dialogueFactor, musicFactor, effectsFactor, dialogueLimit,    \
     musicLimit, effectsLimit))                                                                               \
  M(void, CinematicRestoreSound, (float master, float effects, float dialogue, float music, float seconds),   \
    (master, effects, dialogue, music, seconds))                                                              \
  M(void, CinematicTextClear, (), ())                                                                         \
  M(void, CinematicTextAddLine, (const char16_t* text, uint32_t length, uint32_t ms), (text, length, ms))     \
  M(void, CinematicTextSetAutoClear, (bool on), (on))                                                         \
  M(void, CinematicTextSetColor, (float r, float g, float b, float a), (r, g, b, a))                          \
  M(void, CinematicTextSetFade, (uint32_t fadeInMs, uint32_t fadeOutMs), (fadeInMs, fadeOutMs))               \
  M(void, CinematicTitleClear, (), ())                                                                        \
  M(void, CinematicTitleAddLine, (const char16_t* text, uint32_t length, uint32_t ms), (text, length, ms))    \
  M(void, CinematicTitleSetAutoClear, (bool on), (on))                                                        \
  M(void, CinematicTitleSetColor, (float r, float g, float b, float a), (r, g, b, a))                         \
  M(void, CinematicTitleSetFade, (uint32_t fadeInMs, uint32_t fadeOutMs), (fadeInMs, fadeOutMs))
