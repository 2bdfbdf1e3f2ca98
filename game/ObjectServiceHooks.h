#pragma once

// Installs the battle's answers to what map objects ask (ObjectServices):
// line of sight and the sight-giver lists from the fog of war, and the
// objects' display copies from the visual object manager; and what the
// vegetation push grid asks (camera focus, the local player's view of units
// and buildings, the game time).
class ObjectServiceHooks {
 public:
  static void Install();
};
