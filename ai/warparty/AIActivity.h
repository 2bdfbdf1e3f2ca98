#pragma once

class Unit;

// What a unit of the computer player is busy with, read from the front of its
// order and suborder queues. A dead, dying or inactive unit is busy with
// nothing.
class AIActivity {
 public:
  // Its front order attacks (5, 7, 8, 9, 10, 17, 32), or its front suborder
  // is one of the fighting steps (5..12, 14, 18, 24, 28).
  static bool IsUnitFighting(const Unit& unit);
  // Its front order garrisons or uses battle gear (11, 22..27), or its front
  // suborder is 20.
  static bool IsUnitBusyWithSpecial(const Unit& unit);
  // A mission script gave its front order or suborder, or its deployed war
  // party's front order.
  static bool IsUnitScripted(const Unit& unit);
};
