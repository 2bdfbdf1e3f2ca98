#pragma once
#include <cstdint>

#include "scene/ObjectHandle.h"

class MainHud;

// The HUD's mouse over the minimap control (29) and the group grid: a left
// press or drag on the minimap moves the camera there; a release or a right
// click gives the selection's order at the mapped world point (move, mark,
// guard, patrol, attack, gear, spell, catapult, ally signals), in the
// default button layout and in the alternate one; a right click on a grid
// slot guards or targets its unit. Positions are screen fractions. Orders
// go out through the game mouse's builder hooks. Main thread only.
class MinimapOrders {
 public:
  struct Services {
    // The minimap's fraction (0..1 of its control) to the world; false
    // when it maps to nothing.
    bool (*minimapToWorld)(float fx, float fy, float& x, float& y) = nullptr;
    float (*terrainHeight)(float x, float y) = nullptr;
    // The height of the walkable object surface under a point, when one is.
    bool (*walkableSurfaceUnder)(float x, float y, float& z) = nullptr;
    // The profile's alternate button layout.
    bool (*alternateButtons)() = nullptr;
    uint32_t (*modifiers)() = nullptr;  // the keys held now
    uint32_t (*tickCount)() = nullptr;  // the system clock (double clicks)
    void (*allySignal5)(float x, float y) = nullptr;
    void (*allySignal6)(float x, float y) = nullptr;
    void (*cameraTarget)(float x, float y) = nullptr;  // the camera moves there
  };
  static Services services;

  static void Reset();
  // The HUD's mouse operations after the screen's own handling; true when
  // the HUD took the event here.
  static void OnLeftButtonDown(MainHud& hud, float x, float y);
  static void OnMouseMove(MainHud& hud, float x, float y);
  static void OnLeftButtonUp(MainHud& hud, float x, float y);
  static void OnRightButtonUp(MainHud& hud, float x, float y);

  // The alternate layout: whether the left release will be an order.
  static bool OrderAtPress(MainHud& hud, float x, float y);
  static void OrderAtRelease(MainHud& hud, float x, float y);
  static void OrderRight(MainHud& hud, float x, float y);
  // The default layout.
  static void GridOrderClassic(MainHud& hud, float x, float y);
  static void MinimapOrderClassic(MainHud& hud, float x, float y);

  // The grid slot under a point (-1 none) and its unit.
  static int32_t GridSlotAt(MainHud& hud, float x, float y, ObjectHandle& unit);
  // Whether a shown, enabled grid slot lies under the point, with its unit
  // (none for an empty slot).
  static bool GridSlotHit(MainHud& hud, float x, float y, ObjectHandle& unit);
  // Whether the point lies on the minimap (control 29).
  static bool OnMinimap(MainHud& hud, float x, float y);
  // The point on control 29 mapped to the world; false off the minimap or
  // when it maps to nothing.
  static bool MapPoint(MainHud& hud, float x, float y, float& wx, float& wy, float& wz);

  static uint8_t minimapDrag;
  static float lastMinimapPoint[3];
  // The remembered click for double clicks.
  static uint32_t lastClickTime;
  static float lastClickX, lastClickY;
  static bool haveLastClick;
};
