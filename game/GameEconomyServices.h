#pragma once

// Installs what the workers' orders ask of buildings, map objects and
// players (units/UnitEconomyServices) and the object work slots of the
// order services.
class GameEconomyServices {
 public:
  static void Install();
};
