#pragma once
#include <cstdint>

#include "scene/ObjectHandle.h"

struct Z_Quaternion;
struct Z_Vector;

// The world cursor's mode (0 normal; 2 and 3 the two targeting modes that a
// move command ends). The cursor itself comes with the player-control code.
//
// Until then a stand-in keeps the building placement mode: the flag set while
// the local player places a building and the type being placed (1 is the war
// post). Entering it shows the territory circles and puts site ghosts on the
// free sites of a building that needs one; leaving it takes them away. A
// construct command the local player issued leaves a flashing ghost on its
// spot. What the game does for each step is installed as hooks.
class GameMouse {
 public:
  static int32_t Mode() { return mode; }
  static void SetMode(int32_t m) { mode = m; }
  static void ResetMode() { mode = 0; }

  struct PlacementHooks {
    void (*showTerritoryCircles)(bool show) = nullptr;
    // Site ghosts of the type on every free site object of siteObjectType,
    // turned like the building being placed.
    void (*placeSiteGhosts)(int32_t type, int32_t siteObjectType, const Z_Quaternion& rotation) = nullptr;
    void (*removeSiteGhosts)() = nullptr;
    // The local player's construct command for the type at the spot went out.
    void (*constructionOrdered)(int32_t type, const Z_Vector& at, const Z_Quaternion& rotation) = nullptr;
    // The placement test a construct command passes before it is sent: may
    // move the pose to the nearest acceptable one; false refuses it.
    bool (*testPlacement)(int32_t type, Z_Vector& at, float& angle, const Z_Vector& from) = nullptr;
  };
  static PlacementHooks placementHooks;

  // siteObjectType -1: the type stands anywhere.
  static void BeginPlacement(int32_t type, int32_t siteObjectType, const Z_Quaternion& rotation);
  static void EndPlacement();
  static bool IsPlacing() { return placing != 0; }
  static int32_t PlacementType() { return placementType; }
  // A placement that succeeded: the command is the caller's; the ghost and
  // the end of the mode are the cursor's.
  static void PlacementCommanded(const Z_Vector& at, const Z_Quaternion& rotation);
  // Before the command: whether the building being placed may stand at the
  // spot (heading in radians), moved there when the test moves it; false
  // outside the mode or without a test.
  static bool TestPlacement(Z_Vector& at, float& angle, const Z_Vector& from);

  static int32_t mode;
  static uint8_t placing;
  static int32_t placementType;

  // The ground point under the mouse as the cursor last found it (the aimed
  // gear's range indicator follows it); false before one was found.
  static bool GroundPoint(Z_Vector& out);
  static void SetGroundPoint(const Z_Vector& at);
  static void ClearGroundPoint();

  // ---- the mouse over the battle ----
  // Until player control lands, a least world cursor: the mouse position in
  // render pixels from every mouse message, the left button's click or box
  // (a press the interface did not take, and its release), and what the
  // frame's pick ray found: the unit under the cursor and whether a screen
  // of the interface covers the cursor.
  static constexpr int32_t kDragPixels = 4;  // a press moved further is a box
  static void MouseMoved(int32_t x, int32_t y);
  // overInterface: a screen of the interface lies under the press (the
  // world gets no click).
  static void LeftButton(bool down, int32_t x, int32_t y, uint32_t modifiers, bool overInterface);
  static bool MousePosition(int32_t& x, int32_t& y);  // false before the first message
  // The box of the held left button (corners as pressed and now), once it
  // moved more than kDragPixels either way.
  static bool DragBox(float& x0, float& y0, float& x1, float& y1);
  // A click or a box the left button finished in the world; taken once.
  struct Release {
    bool box = false;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // a click: the point twice
    uint32_t modifiers = 0;
  };
  static bool TakeRelease(Release& out);
  static ObjectHandle UnitUnderCursor() { return unitUnderCursor; }
  static ObjectHandle unitUnderCursor;
  static uint8_t cursorBlocked;
  // Forgets the mouse, the button, the release, the unit and the ground
  // point (a battle's start); the next mouse message makes it known again.
  static void ResetWorldCursor();
};
