#pragma once

// The local-network screens' view of the game's setup: the reader and writer
// of the hosted or joined game's fields and the slots' reset, over the one
// game setup.
class NetworkScreenHooks {
 public:
  static void Install();
};
