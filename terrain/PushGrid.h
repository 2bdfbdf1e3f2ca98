#pragma once
#include <cstdint>

class Building;
class Unit;

// Where visible units and buildings press on the vegetation near the camera:
// a fixed 40 x 40 grid of 2 x 2 world-unit cells, rebuilt once per drawn
// battle frame, that the ground cover and the swaying trees read instead of
// searching the object lists. The grid starts 20 units before the camera's
// focus in x and y. Presentation only: nothing simulated reads it.
class PushGrid {
 public:
  static constexpr int32_t kSide = 40;
  static constexpr int32_t kEntries = 10;
  static constexpr float kCellSize = 2.0f;

  enum Kind : uint32_t { kUnit = 0, kBuilding = 1 };

  struct Entry {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float radius = 0.0f;
    float strength = 0.0f;
    uint32_t kind = kUnit;
    uint8_t used = 0;
  };

  // What the grid asks of the battle: the camera's focus, whether the local
  // player sees a pusher (line of sight and view), the game time, and a
  // building's growth box (attachment set 2 point 0 of its model) and its
  // construction state. The game installs it; without one Build leaves the
  // grid empty.
  struct Source {
    void (*focus)(float& x, float& y) = nullptr;
    bool (*unitSeen)(const Unit& unit) = nullptr;
    bool (*buildingSeen)(const Building& building) = nullptr;
    uint32_t (*gameTime)() = nullptr;
  };
  static void SetSource(const Source& source);

  // Empties the grid and walks every player's units and buildings.
  static void Build();

  // The steps of Build, for callers and tests that bring their own pushers.
  static void Clear(float focusX, float focusY);
  // velocity: the unit's movement in world axes.
  static void AddUnit(float x, float y, float z, float velocityX, float velocityY, float unitRadius);
  // e: the building's growth 0..1; the box is the building's, in world units.
  static void AddBuilding(float x, float y, float boxCentreX, float boxCentreY, float boxCentreZ, float halfX,
                          float halfY, float halfZ, float e);
  // Growth of a building in a construction state after elapsed ms in it:
  // state 0 grows over 10 s, states 2 and 3 shrink over 10 s, others 1.
  static float Growth(int32_t state, uint32_t elapsedMs);

  // The cell of a world point under the current focus; false (out untouched)
  // outside the grid.
  static bool CellOf(float x, float y, int32_t& i, int32_t& j);
  // The cells c - (trunc(radius) + 1) .. c + (trunc(radius) + 1), clamped to
  // the grid; a huge or non-finite radius spans the whole grid.
  static void CellSpan(int32_t c, float radius, int32_t& lo, int32_t& hi);
  // The entries of cell (i, j) up to the first unused one; 0 outside the grid.
  static int32_t CountAt(int32_t i, int32_t j);
  static const Entry* EntriesAt(int32_t i, int32_t j);
  static float FocusX();
  static float FocusY();
};
