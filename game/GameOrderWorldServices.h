#pragma once

// The world's answers to the unit orders' questions about the ground under a
// thrown, falling or dying unit: the map's lowest terrain, water and its
// depth, walkable object surfaces and the unit's passability. Run once at
// start-up, after the unit services.
class GameOrderWorldServices {
 public:
  static void Install();
};
