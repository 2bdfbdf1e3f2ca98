#pragma once

struct GameParametersRecord;

// The game parameters record the run uses (record 0 of its table once start-up
// has read the database; tests put their own). Kept this low so every layer
// that reads a parameter reaches the same record; null until it is set.
struct GameParameters {
  static const GameParametersRecord* current;
};
