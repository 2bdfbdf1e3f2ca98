#pragma once

// Connects the notices of the layers below (unit damage, orders, limbo,
// garrisons, animation events, owners leaving the battle) to the battle gear
// instance pool. The game installs them at start-up, after the services
// those layers already have; tests install them around their fixtures.
class BattleGearNoticeHooks {
 public:
  static void Install();
  static void Uninstall();
};
